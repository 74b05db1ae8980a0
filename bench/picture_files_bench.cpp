// Throughput of the picture readers and writers on an 800 x 600 picture with smooth
// content (gradients and a little noise, like a background), in megapixels per second
// (the "Mpix/s" counter):
//   - PNG save and load (RGB and RGBA), next to libpng's own simplified reader as the
//     reference for the load;
//   - JPEG save (quality 90) and load, next to libjpeg decoding from memory;
//   - JGX save and load (a PGX stream in APP3 segments plus a preview);
//   - PGX save and load alone (LZSS);
//   - the defocus blur at radius 7 on a 400 x 300 picture (the stage's use);
//   - BM_JpegLoadSideBySide: our loader and libjpeg alone decoding the same
//     1600 x 1200 file into a full 32-bit picture, interleaved; "vs_libjpeg" is our
//     median time over libjpeg's median (1 = no overhead). A third decoder, libjpeg
//     followed by the pass our pictures need (libjpeg's filler byte is 255, our alpha
//     byte 0: the kernel table's SetAlphaRow over each batch of 16 rows as it comes,
//     as our loader does), is timed beside them: "vs_libjpeg_alpha" is our median over
//     its median, the overhead of the loader beyond what its picture format requires.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "bench/bench_util.h"

#include "image/bg.h"
#include "image/defocus.h"
#include "image/jgx_saver.h"
#include "image/jpeg_loader.h"
#include "image/jpeg_saver.h"
#include "image/pgx.h"
#include "image/png_loader.h"
#include "image/png_saver.h"
#include "pixel/kernel_table.h"

namespace {

constexpr int32_t kW = 800, kH = 600;

ref_ptr<IQBg> Smooth(int32_t w, int32_t h, bool alpha) {
    ref_ptr<IQBg> bg = MakeRef<QLibBg>();
    bg->Create(w, h, alpha, false);
    std::mt19937 rng(5);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t n = rng() & 7;
            const uint32_t b = (x * 255 / w + n) & 255, g = (y * 255 / h + n) & 255, r = ((x + y) / 5 + n) & 255;
            const uint32_t a = alpha ? (x < w / 2 ? 255u : (y * 255 / h)) : 0u;
            bg->GetRows()[y][x] = b | g << 8 | r << 16 | a << 24;
        }
    return bg;
}

std::vector<uint8_t> Saved(IQBgSaver* saver, IQBg* bg, const char* options) {
    auto s = MakeRef<QLibMemStream>();
    saver->Save(s.Get(), bg, options);
    std::vector<uint8_t> v(s->GetSize());
    s->Seek(0);
    s->Read(v.data(), uint32_t(v.size()));
    return v;
}

void Count(benchmark::State& state, int64_t pixels) {
    state.counters["Mpix/s"] =
        benchmark::Counter(double(pixels) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

template <class Saver>
void SaveBench(benchmark::State& state, bool alpha, const char* options) {
    ref_ptr<IQBg> bg = Smooth(kW, kH, alpha);
    auto saver = MakeRef<Saver>();
    for (auto _ : state) {
        auto s = MakeRef<QLibMemStream>();
        benchmark::DoNotOptimize(saver->Save(s.Get(), bg.Get(), options));
    }
    Count(state, int64_t(kW) * kH);
}

template <class Saver, class Loader>
void LoadBench(benchmark::State& state, bool alpha, const char* options) {
    ref_ptr<IQBg> bg = Smooth(kW, kH, alpha);
    const auto bytes = Saved(MakeRef<Saver>().Get(), bg.Get(), options);
    auto loader = MakeRef<Loader>();
    for (auto _ : state) {
        auto s = MakeRef<QLibMemStream>(bytes.data(), uint32_t(bytes.size()));
        IQBg* out = nullptr;
        loader->Load(s.Get(), &out, false);
        if (out) out->Release();
    }
    state.counters["bytes"] = double(bytes.size());
    Count(state, int64_t(kW) * kH);
}

void BM_PngSaveRgb(benchmark::State& s) { SaveBench<QLibPNGSaver>(s, false, nullptr); }
void BM_PngSaveRgba(benchmark::State& s) { SaveBench<QLibPNGSaver>(s, true, nullptr); }
void BM_PngLoadRgb(benchmark::State& s) { LoadBench<QLibPNGSaver, QLibPNGLoader>(s, false, nullptr); }
void BM_PngLoadRgba(benchmark::State& s) { LoadBench<QLibPNGSaver, QLibPNGLoader>(s, true, nullptr); }

// Reference: libpng's simplified reader decoding the same RGBA file to BGRA.
void BM_PngLoadRgbaLibpngReference(benchmark::State& state) {
    ref_ptr<IQBg> bg = Smooth(kW, kH, true);
    const auto bytes = Saved(MakeRef<QLibPNGSaver>().Get(), bg.Get(), nullptr);
    std::vector<uint8_t> out(size_t(kW) * kH * 4);
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
        image.format = PNG_FORMAT_BGRA;
        png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
        png_image_free(&image);
    }
    Count(state, int64_t(kW) * kH);
}

void BM_JpegSave(benchmark::State& s) { SaveBench<QLibJPEGSaver>(s, false, nullptr); }
void BM_JpegLoad(benchmark::State& s) { LoadBench<QLibJPEGSaver, QLibJPEGLoader>(s, false, nullptr); }

// Reference: libjpeg decoding the same file from memory to RGB rows.
void BM_JpegLoadLibjpegReference(benchmark::State& state) {
    ref_ptr<IQBg> bg = Smooth(kW, kH, false);
    const auto bytes = Saved(MakeRef<QLibJPEGSaver>().Get(), bg.Get(), nullptr);
    std::vector<uint8_t> row(size_t(kW) * 3);
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, bytes.data(), (unsigned long)bytes.size());
        jpeg_read_header(&cinfo, TRUE);
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW r = row.data();
            jpeg_read_scanlines(&cinfo, &r, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
    }
    Count(state, int64_t(kW) * kH);
}

// libjpeg alone: the file from memory into a new, uncleared 32-bit picture in our
// byte order (B, G, R, filler), in calls of up to 16 rows; with clearAlpha each call's
// rows get the alpha byte 0 right after (the kernel table's SetAlphaRow).
uint32_t* LibjpegDecode(const std::vector<uint8_t>& bytes, int32_t* w, int32_t* h, bool clearAlpha = false) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    *w = int32_t(cinfo.output_width);
    *h = int32_t(cinfo.output_height);
    auto* px = static_cast<uint32_t*>(::operator new(size_t(*w) * size_t(*h) * 4, std::align_val_t(64)));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[16];
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION n = std::min<JDIMENSION>(16, cinfo.output_height - first);
        for (JDIMENSION k = 0; k < n; ++k) rows[k] = reinterpret_cast<JSAMPROW>(px + size_t(first + k) * size_t(*w));
        const JDIMENSION got = jpeg_read_scanlines(&cinfo, rows, n);
        if (clearAlpha)
            for (JDIMENSION k = 0; k < got; ++k)
                GetPixelKernelTable().SetAlphaRow(px + size_t(first + k) * size_t(*w), *w, 0);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return px;
}

void BM_JpegLoadSideBySide(benchmark::State& state) {
    const int32_t w = 1600, h = 1200;
    ref_ptr<IQBg> bg = Smooth(w, h, false);
    const auto bytes = Saved(MakeRef<QLibJPEGSaver>().Get(), bg.Get(), nullptr);
    auto loader = MakeRef<QLibJPEGLoader>();
    auto load = [&]() {
        auto s = MakeRef<QLibMemStream>(bytes.data(), uint32_t(bytes.size()));
        IQBg* out = nullptr;
        loader->Load(s.Get(), &out, false);
        return out;
    };
    // Both decoders must give the same colour bytes (our alpha byte is 0).
    {
        IQBg* ours = load();
        int32_t rw = 0, rh = 0;
        uint32_t* ref = LibjpegDecode(bytes, &rw, &rh);
        bool same = ours && rw == w && rh == h;
        for (int32_t y = 0; same && y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (ours->GetRows()[y][x] != (ref[size_t(y) * size_t(w) + size_t(x)] & 0x00FFFFFFu)) {
                    same = false;
                    break;
                }
        ::operator delete(ref, std::align_val_t(64));
        // libjpeg with the alpha pass gives our picture byte for byte.
        ref = LibjpegDecode(bytes, &rw, &rh, true);
        for (int32_t y = 0; same && y < h; ++y)
            same = std::memcmp(ours->GetRows()[y], ref + size_t(y) * size_t(w), size_t(w) * 4) == 0;
        ::operator delete(ref, std::align_val_t(64));
        if (ours) ours->Release();
        if (!same) {
            state.SkipWithError("the loader's picture differs from libjpeg's");
            return;
        }
    }
    // Medians of the interleaved pairs: a busy machine's stalls land in a few
    // iterations, which a sum would carry into the ratio.
    std::vector<double> ours, theirs, theirsAlpha;
    bool failed = false;
    for (auto _ : state) {
        double t0 = benchutil::Now();
        IQBg* out = load();
        ours.push_back(benchutil::Now() - t0);
        failed |= out == nullptr;
        if (out) out->Release();
        int32_t rw = 0, rh = 0;
        t0 = benchutil::Now();
        uint32_t* ref = LibjpegDecode(bytes, &rw, &rh);
        benchmark::DoNotOptimize(ref);
        theirs.push_back(benchutil::Now() - t0);
        ::operator delete(ref, std::align_val_t(64));
        t0 = benchutil::Now();
        ref = LibjpegDecode(bytes, &rw, &rh, true);
        benchmark::DoNotOptimize(ref);
        theirsAlpha.push_back(benchutil::Now() - t0);
        ::operator delete(ref, std::align_val_t(64));
    }
    if (failed) state.SkipWithError("a load failed");
    state.counters["load_ms"] = benchutil::Median(ours) * 1e3;
    state.counters["libjpeg_ms"] = benchutil::Median(theirs) * 1e3;
    state.counters["vs_libjpeg"] = benchutil::Median(ours) / benchutil::Median(theirs);
    state.counters["libjpeg_alpha_ms"] = benchutil::Median(theirsAlpha) * 1e3;
    state.counters["vs_libjpeg_alpha"] = benchutil::Median(ours) / benchutil::Median(theirsAlpha);
}

void BM_JgxSave(benchmark::State& s) { SaveBench<QLibJGXSaver>(s, true, nullptr); }
void BM_JgxLoad(benchmark::State& s) { LoadBench<QLibJGXSaver, QLibJPEGLoader>(s, true, nullptr); }
void BM_PgxSave(benchmark::State& s) { SaveBench<QLibPGXSaver>(s, true, nullptr); }
void BM_PgxLoad(benchmark::State& s) { LoadBench<QLibPGXSaver, QLibPGXLoader>(s, true, nullptr); }

void BM_DefocusRadius7(benchmark::State& state) {
    ref_ptr<IQBg> src = Smooth(kW / 2, kH / 2, false);
    ref_ptr<IQBg> dst = MakeRef<QLibBg>();
    BgFocusOutFilter filter(src.Get(), 7);
    for (auto _ : state) filter.Apply(dst.Get());
    Count(state, int64_t(kW / 2) * (kH / 2));
}

}  // namespace

BENCHMARK(BM_PngSaveRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngSaveRgba)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngLoadRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngLoadRgba)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngLoadRgbaLibpngReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLoadLibjpegReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLoadSideBySide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JgxSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JgxLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PgxSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PgxLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefocusRadius7)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
