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
//     1600 x 1200 (a background or CG) or 800 x 600 (a thumbnail) file, our loader into
//     a picture, libjpeg into a plain 32-bit buffer, interleaved; "vs_libjpeg" is our
//     median time over libjpeg's median (1 = no overhead). A third decoder, libjpeg
//     followed by the pass our pictures need (libjpeg's filler byte is 255, our alpha
//     byte 0: the kernel table's SetAlphaRow over each batch of 16 rows as it comes,
//     as our loader does), is timed beside them: "vs_libjpeg_alpha" is our median over
//     its median, the overhead of the loader beyond what its picture format requires.
//   - BM_PngLoadRgbaSideBySide: the same for an RGBA PNG of either size, our loader
//     and libpng alone (the calls our loader makes, into a plain buffer): "vs_libpng".
//   Both also count the page faults of a decode ("load_faults", "libjpeg_faults",
//   "libpng_faults"): a picture whose memory is new pages takes one per 4 KB page.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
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

// The page faults this process has taken that the system served without reading from
// a disk (a new page of memory given for its first touch among them).
int64_t MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return int64_t(usage.ru_minflt);
}

// One decoder's figures from InterleavedRuns.
struct DecodeFigures {
    double medianSeconds = 0;  // a busy machine's stalls land in a few runs: no mean
    double faultsPerRun = 0;   // page faults taken in a run, on average
};

// Runs every decoder once an iteration, interleaved (the first one turning from one
// iteration to the next, so that none always finds the caches as another left them). A
// decoder answers false when it failed, which ends the benchmark with an error.
template <size_t N>
std::array<DecodeFigures, N> InterleavedRuns(benchmark::State& state,
                                             const std::array<std::function<bool()>, N>& decoders) {
    std::array<std::vector<double>, N> times;
    std::array<int64_t, N> faults{};
    bool failed = false;
    size_t first = 0;
    for (auto _ : state) {
        for (size_t step = 0; step < N; ++step) {
            const size_t k = (first + step) % N;
            const int64_t faultsBefore = MinorFaults();
            const double t0 = benchutil::Now();
            failed |= !decoders[k]();
            times[k].push_back(benchutil::Now() - t0);
            faults[k] += MinorFaults() - faultsBefore;
        }
        first = (first + 1) % N;
    }
    if (failed) state.SkipWithError("a decode failed");
    std::array<DecodeFigures, N> figures{};
    for (size_t k = 0; k < N; ++k) {
        figures[k].medianSeconds = benchutil::Median(times[k]);
        figures[k].faultsPerRun = times[k].empty() ? 0 : double(faults[k]) / double(times[k].size());
    }
    return figures;
}

// Our loader's picture of the file's bytes (one reference), or null.
IQBg* LoadFrom(IQBgLoader* loader, const std::vector<uint8_t>& bytes) {
    auto s = MakeRef<QLibMemStream>(bytes.data(), uint32_t(bytes.size()));
    IQBg* out = nullptr;
    loader->Load(s.Get(), &out, false);
    return out;
}

// The decoder of InterleavedRuns that loads the bytes into a picture and drops it.
std::function<bool()> OurDecoder(IQBgLoader* loader, const std::vector<uint8_t>& bytes) {
    return [loader, &bytes] {
        IQBg* out = LoadFrom(loader, bytes);
        if (out) out->Release();
        return out != nullptr;
    };
}

// Arguments: width, height. 1600 x 1200 is a large background or CG, 800 x 600 the
// game's thumbnail size (the load screen decodes one per entry).
void BM_JpegLoadSideBySide(benchmark::State& state) {
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    ref_ptr<IQBg> bg = Smooth(w, h, false);
    const auto bytes = Saved(MakeRef<QLibJPEGSaver>().Get(), bg.Get(), nullptr);
    auto loader = MakeRef<QLibJPEGLoader>();
    // Both decoders must give the same colour bytes (our alpha byte is 0).
    {
        IQBg* ours = LoadFrom(loader.Get(), bytes);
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
    auto libjpeg = [&](bool clearAlpha) {
        return [&bytes, clearAlpha] {
            int32_t rw = 0, rh = 0;
            uint32_t* ref = LibjpegDecode(bytes, &rw, &rh, clearAlpha);
            benchmark::DoNotOptimize(ref);
            ::operator delete(ref, std::align_val_t(64));
            return true;
        };
    };
    const std::array<DecodeFigures, 3> m =
        InterleavedRuns<3>(state, {OurDecoder(loader.Get(), bytes), libjpeg(false), libjpeg(true)});
    state.counters["load_ms"] = m[0].medianSeconds * 1e3;
    state.counters["libjpeg_ms"] = m[1].medianSeconds * 1e3;
    state.counters["vs_libjpeg"] = m[0].medianSeconds / m[1].medianSeconds;
    state.counters["libjpeg_alpha_ms"] = m[2].medianSeconds * 1e3;
    state.counters["vs_libjpeg_alpha"] = m[0].medianSeconds / m[2].medianSeconds;
    state.counters["load_faults"] = m[0].faultsPerRun;
    state.counters["libjpeg_faults"] = m[1].faultsPerRun;
}

// libpng alone: an RGBA file from memory into a new plain 32-bit buffer in our byte
// order (B, G, R, A), through the calls our loader makes for such a file. Everything a
// jump out of libpng must find lives in the run, outside the frame that calls setjmp.
struct LibpngRun {
    const uint8_t* data = nullptr;
    size_t left = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<png_bytep> rows;
    uint32_t* pixels = nullptr;
    int32_t w = 0, h = 0;
};

bool LibpngRead(LibpngRun* run) {
    if (setjmp(png_jmpbuf(run->png))) return false;
    png_set_read_fn(run->png, run, [](png_structp p, png_bytep out, size_t length) {
        auto* r = static_cast<LibpngRun*>(png_get_io_ptr(p));
        if (length > r->left) png_error(p, "the data ends early");
        std::memcpy(out, r->data, length);
        r->data += length;
        r->left -= length;
    });
    png_read_info(run->png, run->info);
    run->w = int32_t(png_get_image_width(run->png, run->info));
    run->h = int32_t(png_get_image_height(run->png, run->info));
    png_set_bgr(run->png);
    png_set_interlace_handling(run->png);
    png_read_update_info(run->png, run->info);
    run->pixels = static_cast<uint32_t*>(::operator new(size_t(run->w) * size_t(run->h) * 4, std::align_val_t(64)));
    run->rows.resize(size_t(run->h));
    for (int32_t y = 0; y < run->h; ++y)
        run->rows[size_t(y)] = reinterpret_cast<png_bytep>(run->pixels + size_t(y) * size_t(run->w));
    png_read_image(run->png, run->rows.data());
    png_read_end(run->png, run->info);
    return true;
}

// The pixels (null when libpng fails), freed with operator delete at alignment 64.
uint32_t* LibpngDecode(const std::vector<uint8_t>& bytes, int32_t* w, int32_t* h) {
    LibpngRun run;
    run.data = bytes.data();
    run.left = bytes.size();
    run.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    run.info = run.png ? png_create_info_struct(run.png) : nullptr;
    const bool ok = run.info && LibpngRead(&run);
    png_destroy_read_struct(&run.png, &run.info, nullptr);
    if (!ok) {
        ::operator delete(run.pixels, std::align_val_t(64));
        return nullptr;
    }
    *w = run.w;
    *h = run.h;
    return run.pixels;
}

// Our loader and libpng alone decoding the same RGBA file, interleaved: "vs_libpng" is
// our median time over libpng's. Arguments: width, height.
void BM_PngLoadRgbaSideBySide(benchmark::State& state) {
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    ref_ptr<IQBg> bg = Smooth(w, h, true);
    const auto bytes = Saved(MakeRef<QLibPNGSaver>().Get(), bg.Get(), nullptr);
    auto loader = MakeRef<QLibPNGLoader>();
    // Both decoders must give the picture that was saved, byte for byte.
    {
        IQBg* ours = LoadFrom(loader.Get(), bytes);
        int32_t rw = 0, rh = 0;
        uint32_t* ref = LibpngDecode(bytes, &rw, &rh);
        bool same = ours && ref && rw == w && rh == h;
        for (int32_t y = 0; same && y < h; ++y)
            same = std::memcmp(ours->GetRows()[y], bg->GetRows()[y], size_t(w) * 4) == 0 &&
                   std::memcmp(ref + size_t(y) * size_t(w), bg->GetRows()[y], size_t(w) * 4) == 0;
        ::operator delete(ref, std::align_val_t(64));
        if (ours) ours->Release();
        if (!same) {
            state.SkipWithError("the loader's or libpng's picture differs from the one saved");
            return;
        }
    }
    auto libpng = [&bytes] {
        int32_t rw = 0, rh = 0;
        uint32_t* ref = LibpngDecode(bytes, &rw, &rh);
        benchmark::DoNotOptimize(ref);
        ::operator delete(ref, std::align_val_t(64));
        return ref != nullptr;
    };
    const std::array<DecodeFigures, 2> m = InterleavedRuns<2>(state, {OurDecoder(loader.Get(), bytes), libpng});
    state.counters["load_ms"] = m[0].medianSeconds * 1e3;
    state.counters["libpng_ms"] = m[1].medianSeconds * 1e3;
    state.counters["vs_libpng"] = m[0].medianSeconds / m[1].medianSeconds;
    state.counters["load_faults"] = m[0].faultsPerRun;
    state.counters["libpng_faults"] = m[1].faultsPerRun;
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
BENCHMARK(BM_JpegLoadSideBySide)
    ->ArgNames({"w", "h"})
    ->Args({1600, 1200})
    ->Args({800, 600})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngLoadRgbaSideBySide)
    ->ArgNames({"w", "h"})
    ->Args({1600, 1200})
    ->Args({800, 600})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JgxSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JgxLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PgxSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PgxLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefocusRadius7)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
