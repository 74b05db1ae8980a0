// Helpers of the picture-file tests: streams over byte vectors, loading through a
// reader into a held picture, pictures with known pixels and attachments.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/buffer.h"
#include "core/ref_ptr.h"
#include "image/bg.h"
#include "image/bg_loader.h"
#include "storage/stream.h"

namespace pftest {

inline ref_ptr<QLibMemStream> StreamOf(const std::vector<uint8_t>& bytes, uint32_t position = 0) {
    auto s = MakeRef<QLibMemStream>();
    if (!bytes.empty()) s->Write(bytes.data(), uint32_t(bytes.size()));
    s->Seek(position);
    return s;
}

inline std::vector<uint8_t> BytesOf(IQStream* s) {
    std::vector<uint8_t> v(s->GetSize());
    const uint32_t p = s->Tell();
    s->Seek(0);
    if (!v.empty()) s->Read(v.data(), uint32_t(v.size()));
    s->Seek(p);
    return v;
}

struct Loaded {
    HRESULT hr = 0;
    ref_ptr<IQBg> bg;
};

inline Loaded Load(IQBgLoader* loader, IQStream* s) {
    IQBg* out = nullptr;
    Loaded r;
    r.hr = loader->Load(s, &out, false);
    if (out) {
        r.bg.Reset(out);
        out->Release();
    }
    return r;
}

inline ref_ptr<IQBuffer> BufferOf(const std::string& bytes) {
    ref_ptr<IQBuffer> b = MakeRef<QLibBuffer>();
    b->Allocate(uint32_t(bytes.size()));
    if (!bytes.empty()) std::memcpy(b->GetData(), bytes.data(), bytes.size());
    return b;
}

inline std::string Attachment(IQBg* bg, const char* name) {
    IQBuffer* data = nullptr;
    if (QLibFailed(bg->GetAttachment(name, &data)) || !data) return "<missing>";
    std::string s(reinterpret_cast<const char*>(data->GetData()), data->GetSize());
    data->Release();
    return s;
}

inline int32_t AttachmentCount(IQBg* bg) {
    int32_t n = 0;
    bg->GetAttachmentCount(&n);
    return n;
}

// A picture whose pixel (x, y) is a mix of x, y and a seed; alpha bytes 0 without alpha.
inline ref_ptr<IQBg> Pattern(int32_t w, int32_t h, bool alpha, uint32_t seed = 1) {
    ref_ptr<IQBg> bg = MakeRef<QLibBg>();
    EXPECT_EQ(bg->Create(w, h, alpha, false), QLIB_S_OK);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t v = (uint32_t(x) * 2654435761u) ^ (uint32_t(y) * 40503u) ^ (seed * 0x9E3779B9u);
            v ^= v >> 13;
            bg->GetRows()[y][x] = alpha ? v : (v & 0x00FFFFFFu);
        }
    return bg;
}

// A smooth picture (gradients) that JPEG keeps within a few levels.
inline ref_ptr<IQBg> Gradient(int32_t w, int32_t h) {
    ref_ptr<IQBg> bg = MakeRef<QLibBg>();
    EXPECT_EQ(bg->Create(w, h, false, false), QLIB_S_OK);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t b = uint32_t(x * 255 / (w > 1 ? w - 1 : 1));
            uint32_t g = uint32_t(y * 255 / (h > 1 ? h - 1 : 1));
            uint32_t r = 128;
            bg->GetRows()[y][x] = b | g << 8 | r << 16;
        }
    return bg;
}

inline std::vector<uint32_t> PixelsOf(IQBg* bg) {
    int32_t w = 0, h = 0;
    bg->GetSize(&w, &h);
    return std::vector<uint32_t>(bg->GetPixels(), bg->GetPixels() + size_t(w) * size_t(h));
}

// The colour bytes in R, G, B order, pixel by pixel (as libjpeg takes them).
inline std::vector<uint8_t> RgbOf(IQBg* bg) {
    std::vector<uint8_t> v;
    for (uint32_t p : PixelsOf(bg)) {
        v.push_back(uint8_t(p >> 16));
        v.push_back(uint8_t(p >> 8));
        v.push_back(uint8_t(p));
    }
    return v;
}

// The largest difference of any colour channel (alpha ignored).
inline int MaxColourDiff(IQBg* a, IQBg* b) {
    auto pa = PixelsOf(a), pb = PixelsOf(b);
    int worst = 0;
    for (size_t i = 0; i < pa.size() && i < pb.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            int d = int((pa[i] >> (8 * c)) & 255) - int((pb[i] >> (8 * c)) & 255);
            if (d < 0) d = -d;
            if (d > worst) worst = d;
        }
    return worst;
}

// A memory stream that accepts only `limit` bytes in all: later writes are cut
// short, as on a full disk.
class LimitedStream : public QLibMemStream {
public:
    explicit LimitedStream(uint32_t limit) : m_limit(limit) {}
    uint32_t Write(const void* b, uint32_t n) override {
        const uint32_t take = n < m_limit ? n : m_limit;
        m_limit -= take;
        return QLibMemStream::Write(b, take);
    }

private:
    uint32_t m_limit;
};

}  // namespace pftest
