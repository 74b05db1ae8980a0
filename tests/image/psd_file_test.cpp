#include "image/psd_file.h"

#include <gtest/gtest.h>

#include "picture_file_test_util.h"

using namespace pftest;

namespace {

struct Be {
    std::vector<uint8_t> b;
    Be& u8(uint32_t v) {
        b.push_back(uint8_t(v));
        return *this;
    }
    Be& u16(uint32_t v) { return u8(v >> 8).u8(v); }
    Be& u32(uint32_t v) { return u16(v >> 16).u16(v); }
    Be& str(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Be& bytes(const std::vector<uint8_t>& v) {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
};

struct ChannelDesc {
    uint32_t id;
    std::vector<uint8_t> data;  // from the compression field on
};

std::vector<uint8_t> Raw(const std::vector<uint8_t>& plane) {
    Be e;
    e.u16(0).bytes(plane);
    return e.b;
}

// PackBits rows: each row given as its packed bytes.
std::vector<uint8_t> Packed(const std::vector<std::vector<uint8_t>>& rows) {
    Be e;
    e.u16(1);
    for (const auto& r : rows) e.u16(uint32_t(r.size()));
    for (const auto& r : rows) e.bytes(r);
    return e.b;
}

struct LayerDesc {
    int32_t top, left, bottom, right;
    std::vector<ChannelDesc> channels;
    std::string name;
    uint32_t extraAdditional = 0;
    int32_t extraLengthDelta = 0;
};

std::vector<uint8_t> MakePsd(uint32_t mode, const std::vector<LayerDesc>& layers, bool withNames = true,
                             uint16_t layerCountField = 0) {
    Be e;
    e.str("8BPS").u16(1).u32(0).u16(0).u16(3).u32(2).u32(3).u16(8).u16(mode);
    e.u32(0);  // colour mode data
    Be res;
    res.str("8BIM").u16(1005).u8(2).str("ab").u8(0).u32(3).bytes({7, 8, 9}).u8(0);  // pads after the name and data
    if (withNames) {
        std::vector<uint8_t> names = {1, 'A', 0, 1, 'B'};
        res.str("8BIM").u16(1006).u8(0).u8(0).u32(uint32_t(names.size())).bytes(names).u8(0);
    }
    e.u32(uint32_t(res.b.size())).bytes(res.b);
    Be sec;
    sec.u32(0);  // layer information length (not used)
    sec.u16(layerCountField ? layerCountField : uint16_t(65536 - layers.size()));
    for (const auto& l : layers) {
        sec.u32(uint32_t(l.top)).u32(uint32_t(l.left)).u32(uint32_t(l.bottom)).u32(uint32_t(l.right));
        sec.u16(uint32_t(l.channels.size()));
        for (const auto& c : l.channels) sec.u16(c.id).u32(uint32_t(c.data.size()));
        sec.str("8BIM").str("norm").u8(200).u8(1).u8(2).u8(0);
        const uint32_t n = uint32_t(l.name.size());
        const uint32_t pad = (1 + n) % 4 == 0 ? 0 : 4 - (1 + n) % 4;
        sec.u32(uint32_t(int32_t(8 + 1 + n + pad + l.extraAdditional) + l.extraLengthDelta));
        sec.u32(0).u32(0).u8(n).str(l.name);
        for (uint32_t i = 0; i < pad; ++i) sec.u8(0);
        for (uint32_t i = 0; i < l.extraAdditional; ++i) sec.u8(0xEE);
    }
    for (const auto& l : layers)
        for (const auto& c : l.channels) sec.bytes(c.data);
    sec.u32(0);  // global layer mask
    e.u32(uint32_t(sec.b.size())).bytes(sec.b);
    e.u16(0);
    for (int i = 0; i < 2 * 3 * 3; ++i) e.u8(uint32_t(i));
    return e.b;
}

std::vector<LayerDesc> TwoLayers() {
    LayerDesc a{0, 0, 2, 3, {}, "ab", 4, 0};
    a.channels = {
        {0, Raw({10, 11, 12, 13, 14, 15})},
        {1, Raw({20, 21, 22, 23, 24, 25})},
        {2, Packed({{0xFE, 0x41}, {0x80, 0x01, 0x30, 0x31}})},  // 41 41 41 / 30 31 0
        {65535, Raw({255, 255, 0, 255, 255, 255})},
        {65534, Raw({255, 128, 255, 0, 255, 255})},
    };
    LayerDesc b{1, 1, 2, 2, {}, "", 0, 0};
    b.channels = {{0, Raw({1})}, {0, Raw({2})}};
    return {a, b};
}

TEST(PsdFile, ReadsTheStructure) {
    const auto bytes = MakePsd(3, TwoLayers());
    auto s = StreamOf(bytes);
    CPsdFile psd;
    ASSERT_EQ(psd.Open(s.Get()), 1u);
    EXPECT_EQ(psd.width, 3);
    EXPECT_EQ(psd.height, 2);
    EXPECT_EQ(psd.channels, 3u);
    EXPECT_EQ(psd.colourMode, 3);
    ASSERT_EQ(psd.resources.size(), 2u);
    EXPECT_EQ(psd.resources[0]->id, 1005u);
    EXPECT_EQ(psd.resources[0]->name, "ab");
    const uint8_t* d = psd.resources[0]->GetData();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(psd.resources[0]->GetSize(), 3u);
    EXPECT_EQ(d[2], 9);
    EXPECT_EQ(psd.resources[0]->GetData(), d);  // read once
    EXPECT_EQ(psd.channelNames, (std::vector<std::string>{"red", "green", "blue", "A", "", "B"}));
    EXPECT_EQ(psd.GetChannelIndex("B"), 5);
    EXPECT_EQ(psd.GetChannelIndex("red"), 0);

    ASSERT_EQ(psd.layers.size(), 2u);
    CLayer& a = *psd.layers[0];
    EXPECT_EQ(a.name, "ab");
    EXPECT_STREQ(a.blendModeKey, "norm");
    EXPECT_EQ(a.opacity, 200);
    EXPECT_EQ(a.right, 3);
    ASSERT_EQ(a.channels.size(), 5u);
    EXPECT_EQ(psd.layers[1]->name, "");
    CChannel* dup = psd.layers[1]->FindChannel(0);
    ASSERT_NE(dup, nullptr);
    ASSERT_NE(dup->Load(), nullptr);
    EXPECT_EQ(dup->plane, std::vector<uint8_t>{2});  // the later one in the file

    CChannel* blue = a.FindChannel(2);
    ASSERT_NE(blue->Load(), nullptr);
    EXPECT_EQ(blue->plane, (std::vector<uint8_t>{0x41, 0x41, 0x41, 0x30, 0x31, 0}));

    CRGBLayer rgb(&a);
    ASSERT_EQ(rgb.MakeRGB(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(rgb.rgb.begin(), rgb.rgb.begin() + 6),
              (std::vector<uint8_t>{0x41, 20, 10, 0x41, 21, 11}));
    ASSERT_EQ(rgb.MakeAlpha(), 1u);
    EXPECT_EQ(rgb.alpha, (std::vector<uint8_t>{255, 128, 0, 0, 255, 255}));

    ASSERT_NE(psd.merged, nullptr);
    EXPECT_EQ(psd.merged->height, 6);
    ASSERT_NE(psd.merged->Load(), nullptr);
    EXPECT_EQ(psd.merged->plane[17], 17);
}

TEST(PsdFile, PackBitsStaysInsideTheRow) {
    Be e;
    e.u16(2).u16(4);
    e.u8(0xF0).u8(0x55);           // a run of 17 into a row of 4
    e.u8(0x05).u8(1).u8(2).u8(3);  // a literal of 6 that ends early
    auto s = StreamOf(e.b);
    std::vector<uint8_t> plane(8, 0);
    ASSERT_TRUE(PsdUnpackRows(s.Get(), plane.data(), 4, 2));
    EXPECT_EQ(plane, (std::vector<uint8_t>{0x55, 0x55, 0x55, 0x55, 1, 2, 3, 0}));
    auto cut = StreamOf(std::vector<uint8_t>{0, 5, 1});
    EXPECT_FALSE(PsdUnpackRows(cut.Get(), plane.data(), 4, 1));
}

TEST(PsdFile, SpecialCases) {
    // A greyscale document has no RGB layer; no alpha-names resource, no channel names.
    auto grey = StreamOf(MakePsd(1, TwoLayers(), false));
    CPsdFile psd;
    ASSERT_EQ(psd.Open(grey.Get()), 1u);
    CRGBLayer rgb(psd.layers[0].get());
    EXPECT_EQ(rgb.MakeRGB(), 0u);
    EXPECT_EQ(psd.GetChannelIndex("red"), -1);
    // No layers: the merged image is there all the same.
    auto none = StreamOf(MakePsd(3, {}, true, 0x0000));
    ASSERT_EQ(psd.Open(none.Get()), 1u);
    EXPECT_TRUE(psd.layers.empty());
    EXPECT_EQ(psd.resources.size(), 2u);  // the earlier document is gone
    EXPECT_NE(psd.merged, nullptr);
}

TEST(PsdFile, DamagedFilesAreRefused) {
    CPsdFile psd;
    auto notPsd = StreamOf(std::vector<uint8_t>{'8', 'B', 'P', 'X', 0, 1});
    EXPECT_EQ(psd.Open(notPsd.Get()), 0u);
    auto layers = TwoLayers();
    layers[0].extraLengthDelta = -5;  // extra data shorter than what it holds
    auto negative = StreamOf(MakePsd(3, layers));
    EXPECT_EQ(psd.Open(negative.Get()), 0u);
    auto many = StreamOf(MakePsd(3, TwoLayers(), true, 0x8001));  // 32767 layers in a tiny file
    EXPECT_EQ(psd.Open(many.Get()), 0u);
    // Every cut of a good file: Open never reads outside the data, planes load or fail.
    const auto good = MakePsd(3, TwoLayers());
    for (size_t n = 0; n < good.size(); ++n) {
        auto s = StreamOf(std::vector<uint8_t>(good.begin(), good.begin() + long(n)));
        CPsdFile cut;
        if (cut.Open(s.Get()) == 1) {
            for (auto& l : cut.layers)
                for (auto& c : l->channels) c->Load();
            if (cut.merged) cut.merged->Load();
        }
    }
    // A layer rectangle without a sane size gives no plane.
    auto big = TwoLayers();
    big[1].bottom = 0x7FFFFFFF;
    auto s = StreamOf(MakePsd(3, big));
    ASSERT_EQ(psd.Open(s.Get()), 1u);
    EXPECT_EQ(psd.layers[1]->channels[0]->Load(), nullptr);
}

// Run-length planes are allocated only as far as their packed rows can fill them:
// 16384 rows of count 0 (32 KiB of file) do not make a 256 MiB plane, nor do rows of
// two bytes each (a run of 128 at most) a plane of 16384-byte rows. A small plane with
// empty rows still loads, zero-filled, and so does a packed plane that its rows fill.
TEST(PsdFile, PackedPlanesAreBoundedByTheirData) {
    const uint32_t side = 16384;
    struct Case {
        const char* what;
        uint32_t width, height;
        uint32_t count;  // bytes of every row: {0x81, 0x07} repeated
        bool loads;
    };
    const Case cases[] = {
        {"zero counts, huge plane", side, side, 0, false},
        {"two bytes a row, huge plane", side, side, 2, false},
        {"zero counts, small plane", 64, 64, 0, true},
        {"rows fill the plane", 1024, 64, 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Be e;
        e.u16(1);
        for (uint32_t r = 0; r < c.height; ++r) e.u16(c.count);
        for (uint32_t r = 0; r < c.height; ++r)
            for (uint32_t k = 0; k < c.count; k += 2) e.u8(0x81).u8(0x07);  // a run of 128 sevens
        LayerDesc l{0, 0, int32_t(c.height), int32_t(c.width), {{0, e.b}}, "", 0, 0};
        auto s = StreamOf(MakePsd(3, {l}));
        CPsdFile psd;
        ASSERT_EQ(psd.Open(s.Get()), 1u);
        CChannel* ch = psd.layers[0]->FindChannel(0);
        ASSERT_NE(ch, nullptr);
        const uint8_t* plane = ch->Load();
        EXPECT_EQ(plane != nullptr, c.loads);
        if (!plane) {
            EXPECT_EQ(ch->plane.capacity(), 0u);
            continue;
        }
        EXPECT_EQ(ch->plane.size(), size_t(c.width) * c.height);
        EXPECT_EQ(ch->plane.back(), c.count ? 7 : 0);
    }
}

}  // namespace
