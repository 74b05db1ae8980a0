// Helpers shared by the picture tests: pictures with known pixels, a seeded random
// source and scalar models of the blit arithmetic written straight from the
// formulas (plain divisions, no tables).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

#include "core/engine_factories.h"
#include "core/interface_mng.h"
#include "core/ref_ptr.h"
#include "image/bg.h"
#include "image/image_factories.h"
#include "storage/cdb_node.h"

namespace imagetest {

inline ref_ptr<IQBg> NewBg(int32_t w, int32_t h, bool alpha, bool dib = false) {
    ref_ptr<IQBg> bg = MakeRef<QLibBg>();
    EXPECT_EQ(bg->Create(w, h, alpha, dib), QLIB_S_OK);
    return bg;
}

// Gives bg an information tree built by fill (through the "info" attachment, as a
// picture file carries it). Needs the interface manager (the tree's buffer).
template <class Fill>
void SetInfo(IQBg* bg, Fill fill) {
    ref_ptr<IQCDBNode> tree = MakeRef<QLibCDBNode>();
    fill(tree.Get());
    IUnknown* raw = nullptr;
    ASSERT_GT(tree->SaveToBuffer(&raw), 0u);
    ref_ptr<IQBuffer> saved;
    saved.Reset(static_cast<IQBuffer*>(raw));
    raw->Release();
    bg->SetAttachment("info", saved.Get());
    ASSERT_NE(bg->GetInfoNode(), nullptr);
}

// The integer array at path: the values given, from index 0.
inline void SetRect(IQCDBNode* tree, const char* path, std::initializer_list<int32_t> v) {
    IQCDBDataLongArray* a = tree->CreateLongArray(path);
    int32_t i = 0;
    for (int32_t x : v) a->Set(x, i++);
}

inline uint32_t& Px(IQBg* bg, int32_t x, int32_t y) { return bg->GetRows()[y][x]; }

inline uint32_t Pixel(uint32_t b, uint32_t g, uint32_t r, uint32_t a) { return b | g << 8 | r << 16 | a << 24; }
inline uint32_t Ch(uint32_t p, int i) { return (p >> (8 * i)) & 255; }

inline void FillRandom(IQBg* bg, std::mt19937& rng, bool extremes = true) {
    int32_t w = 0, h = 0;
    bg->GetSize(&w, &h);
    std::uniform_int_distribution<uint32_t> any(0, 0xFFFFFFFFu);
    std::uniform_int_distribution<int> pick(0, 7);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t p = any(rng);
            if (extremes) {
                // Alpha 0 and 255 are the special cases of most loops: make them common.
                int k = pick(rng);
                if (k == 0) p &= 0x00FFFFFFu;
                if (k == 1) p |= 0xFF000000u;
            }
            Px(bg, x, y) = p;
        }
}

inline std::vector<uint32_t> Snapshot(IQBg* bg) {
    int32_t w = 0, h = 0;
    bg->GetSize(&w, &h);
    return std::vector<uint32_t>(bg->GetPixels(), bg->GetPixels() + size_t(w) * size_t(h));
}

inline int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
inline uint32_t Clamp(int64_t v) { return uint32_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// floor(a * b / 255) and floor(b * (255 - a) / 255).
inline uint32_t P(uint32_t a, uint32_t b) { return a * b / 255; }
inline uint32_t IP(uint32_t a, uint32_t b) { return b * (255 - a) / 255; }

// Straight-alpha over written from the formula.
inline uint32_t ModelOver(uint32_t d, uint32_t s, uint32_t a) {
    uint32_t k = (d >> 24) * (255 - a) / 255;
    uint32_t outA = a + k;
    if (outA == 0) return d;
    uint32_t ws = a * 255 / outA, wd = k * 255 / outA;
    uint32_t out = outA << 24;
    for (int i = 0; i < 3; ++i) out |= (P(ws, Ch(s, i)) + P(wd, Ch(d, i))) << (8 * i);
    return out;
}

// d + 2 floor((s - d) * w / 512), clamped, per byte (four bytes).
inline uint32_t ModelLanes(uint32_t d, uint32_t s, int64_t w) {
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        int64_t dc = Ch(d, i), sc = Ch(s, i);
        out |= Clamp(dc + 2 * FloorDiv((sc - dc) * w * 128, 65536)) << (8 * i);
    }
    return out;
}

// A fixture for the tests of a picture's information tree: the tree and picture
// classes registered, and the interface manager that the tree's buffers need.
class InfoTreeTest : public ::testing::Test {
protected:
    static int Register() {
        RegisterCDBFactoryRows();
        QLibAddImageFactoryRows();
        return 0;
    }

    int m_registered = Register();
    QLibInterfaceMng m_mng;
};

}  // namespace imagetest
