// A character stand file built in memory for tests: body 8x8 at (10, 20); face 0 has
// one layer, face 1 three (the first with the option "eye"), face 2 a layer without a
// picture entry, face 3 a layer without a node, face 4 none.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/string_util.h"
#include "image/png_saver.h"
#include "image/stx_file.h"
#include "picture_file_test_util.h"
#include "storage/archive_creator.h"

namespace stxtest {

using pftest::BytesOf;

// The helper returns a value, so it can only use EXPECT: a failed Create is recorded and the code
// carries on to Fill.
inline ref_ptr<IQBg> Solid(int w, int h, uint32_t colour, bool alpha = true) {
    ref_ptr<IQBg> bg = MakeRef<QLibBg>();
    EXPECT_EQ(bg->Create(w, h, alpha, false), QLIB_S_OK);
    bg->Fill(colour, nullptr);
    return bg;
}

inline std::vector<uint8_t> PngOf(IQBg* bg) {
    auto s = MakeRef<QLibMemStream>();
    EXPECT_EQ(MakeRef<QLibPNGSaver>()->Save(s.Get(), bg, nullptr), QLIB_S_OK);
    return BytesOf(s.Get());
}

// One row describes a layer in both places it appears: its node under LayerInfo and its picture
// entry in the archive. Rectangles are in stand coordinates.
struct Layer {
    const char* name;
    const char* file;  // null: no filename item
    RECT rect;
    // May be empty only when file is null, because every layer with a file gets its picture
    // encoded.
    ref_ptr<IQBg> picture;
    const char* option;
};

// eyeBRect (when not null) replaces the rectangle of face 1's second layer.
inline ref_ptr<QLibMemStream> BuildStx(bool withStxInfo = true, bool setOverride = false,
                                       const RECT* eyeBRect = nullptr) {
    ref_ptr<IQCDBNode> tree = MakeRef<QLibCDBNode>();
    if (withStxInfo) {
        auto* r = tree->CreateLongArray("StxInfo/rect");
        for (int i = 0; i < 4; ++i) r->Set(std::array<int, 4>{0, 0, 100, 200}[size_t(i)], i);
        // All five faces are declared here, so the faces that fail do so because of their layers
        // and not because they are unknown.
        for (int f = 0; f < 5; ++f) tree->CreateLong(QLibFormatString("StxInfo/face/%d", f).c_str())->Set(0);
        tree->CreateStringArray("StxInfo/base/0/cloth/casual")->Set("body", 0);
        tree->CreateStringArray("StxInfo/base/0/face/0")->Set("smile", 0);
        auto* three = tree->CreateStringArray("StxInfo/base/0/face/1");
        three->Set("eyeA", 0);
        three->Set("eyeB", 1);
        three->Set("eyeC", 2);
        tree->CreateStringArray("StxInfo/base/0/face/2")->Set("nofile", 0);
        // This name is absent from the layer table below, so no LayerInfo node is ever written for
        // it.
        tree->CreateStringArray("StxInfo/base/0/face/3")->Set("nonode", 0);
        // Creating the array without setting an element makes the face exist with an empty layer
        // list.
        tree->CreateStringArray("StxInfo/base/0/face/4");
    } else {
        // An unrelated value gives a tree that can be saved and read but has no StxInfo.
        tree->CreateLong("Other/x")->Set(1);
    }
    if (setOverride) {
        auto* r = tree->CreateLongArray("LayerInfo/%set/0/rect");
        for (int i = 0; i < 4; ++i) r->Set(std::array<int, 4>{1, 2, 3, 4}[size_t(i)], i);
    }
    // The body spans (10, 20) to (18, 28). eyeC starts at (9, 19), so one row and one column of it
    // lie outside the body, while smile, eyeA and the default eyeB lie fully within it.
    const Layer layers[] = {
        {"body", "body.png", {10, 20, 18, 28}, Solid(8, 8, 0xFF404040), nullptr},
        {"smile", "smile.png", {12, 22, 14, 24}, Solid(2, 2, 0xFFFF0000), "eye"},
        {"eyeA", "a.png", {12, 22, 14, 24}, Solid(2, 2, 0xFF00FF00), "eye"},
        {"eyeB", "b.png", eyeBRect ? *eyeBRect : RECT{14, 22, 17, 25}, Solid(3, 3, 0x800000FF), nullptr},
        {"eyeC", "c.png", {9, 19, 11, 21}, Solid(2, 2, 0xFFFFFFFF), nullptr},
        {"nofile", nullptr, {0, 0, 1, 1}, ref_ptr<IQBg>(), nullptr},
    };
    for (const Layer& l : layers) {
        const std::string base = QLibFormatString("LayerInfo/%s/0/", l.name);
        if (l.file) tree->CreateString((base + "filename").c_str())->Set(l.file);
        auto* r = tree->CreateLongArray((base + "rect").c_str());
        r->Set(l.rect.left, 0);
        r->Set(l.rect.top, 1);
        r->Set(l.rect.right, 2);
        r->Set(l.rect.bottom, 3);
        if (l.option) tree->CreateString((base + "option").c_str())->Set(l.option);
    }
    // The tree is turned into bytes here, so every node has to be set before this point.
    auto infoStream = MakeRef<QLibMemStream>();
    tree->Save(infoStream.Get());
    const auto info = BytesOf(infoStream.Get());

    auto out = MakeRef<QLibMemStream>();
    auto c = MakeRef<QLibArchiveCreator110>();
    EXPECT_EQ(c->Begin(out.Get(), nullptr, 7), 0);
    EXPECT_EQ(c->AddMemory("info", info.data(), uint32_t(info.size()), 0), 0);
    for (const Layer& l : layers) {
        // The entry is left out together with the filename item, so the info never names a picture
        // that the archive lacks.
        if (!l.file) continue;
        const auto png = PngOf(l.picture.Get());
        EXPECT_EQ(c->AddMemory(l.file, png.data(), uint32_t(png.size()), 0), 0);
    }
    EXPECT_EQ(c->Finish(nullptr), 0);
    // Writing moved the position, and callers hand the stream straight to Open.
    out->Seek(0);
    return out;
}

}  // namespace stxtest
