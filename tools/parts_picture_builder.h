// Builds parts pictures as the game's widgets read them: pixels from a colour
// function, an optional pattern strip ("PgxInfo": frames side by side) and named
// layers ("LayerInfo/<name>/<n>/rect" and "option") in the picture's "info" tree.
// Shared by the demo builder and the widget tests.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/ref_ptr.h"
#include "image/bg.h"
#include "image/geometry.h"
#include "storage/cdb_node.h"

namespace partspic {

// Attaches tree to the picture as its "info" (as a picture file carries it); false
// when it could not be saved or read back.
inline bool AttachInfo(IQBg* picture, IQCDBNode* tree) {
    IUnknown* raw = nullptr;
    if (!picture || !tree || tree->SaveToBuffer(&raw) == 0 || !raw) return false;
    ref_ptr<IQBuffer> saved;
    saved.Reset(static_cast<IQBuffer*>(raw));
    raw->Release();
    return QLibSucceeded(picture->SetAttachment("info", saved.Get())) && picture->GetInfoNode();
}

class PartsPicture {
public:
    PartsPicture(int32_t width, int32_t height) : m_width(width), m_height(height) {}
    // frames of frameWidth x frameHeight side by side.
    PartsPicture& Strip(int32_t frameWidth, int32_t frameHeight, int32_t frames) {
        m_strip[0] = frameWidth, m_strip[1] = frameHeight, m_strip[2] = frames;
        return *this;
    }
    // Instance n of a layer is the n-th call with that name.
    PartsPicture& Layer(const std::string& name, RECT rect, const char* option = nullptr) {
        m_layers.push_back({name, rect, option ? std::string(option) : std::string(), option != nullptr});
        return *this;
    }
    // Pixel colour by position (opaque grey by default).
    PartsPicture& Colour(std::function<uint32_t(int32_t, int32_t)> f) {
        m_colour = std::move(f);
        return *this;
    }
    // Null when the picture or its information could not be made.
    ref_ptr<IQBg> Build() const {
        ref_ptr<IQBg> bg = CreateBg(m_width, m_height, true, false);
        if (!bg) return bg;
        for (int32_t y = 0; y < m_height; ++y)
            for (int32_t x = 0; x < m_width; ++x) bg->GetRows()[y][x] = m_colour ? m_colour(x, y) : 0xFF808080u;
        ref_ptr<IQCDBNode> tree = MakeRef<QLibCDBNode>();
        if (m_strip[2] > 0) {
            tree->CreateLong("PgxInfo/width")->Set(m_strip[0]);
            tree->CreateLong("PgxInfo/height")->Set(m_strip[1]);
            tree->CreateLong("PgxInfo/num")->Set(m_strip[2]);
        }
        std::map<std::string, int> next;
        for (const LayerSpec& l : m_layers) {
            const std::string base = "LayerInfo/" + l.name + "/" + std::to_string(next[l.name]++);
            IQCDBDataLongArray* a = tree->CreateLongArray((base + "/rect").c_str());
            a->Set(l.rect.left, 0), a->Set(l.rect.top, 1), a->Set(l.rect.right, 2), a->Set(l.rect.bottom, 3);
            if (l.hasOption) tree->CreateString((base + "/option").c_str())->Set(l.option.c_str());
        }
        if (!AttachInfo(bg.Get(), tree.Get())) return ref_ptr<IQBg>();
        return bg;
    }

private:
    struct LayerSpec {
        std::string name;
        RECT rect;
        std::string option;
        bool hasOption;
    };
    int32_t m_width, m_height;
    int32_t m_strip[3] = {0, 0, 0};
    std::vector<LayerSpec> m_layers;
    std::function<uint32_t(int32_t, int32_t)> m_colour;
};

}  // namespace partspic
