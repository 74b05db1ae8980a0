#include "image/jpeg_loader.h"

#include <cstring>
#include <memory>
#include <vector>

#include "image/jgx_loader.h"
#include "image/jpeg_common.h"
#include "image/pgx.h"
#include "storage/seal_stream.h"

namespace {

constexpr uint32_t kInputBufferSize = 4096;
constexpr int kApp15 = JPEG_APP0 + 15;

// One decoding run: the decompression object, its error manager and a data source
// over the stream. Everything that must survive a jump out of libjpeg lives here or
// in the caller's frame, never in the frame that calls setjmp.
struct JpegReadRun {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    jpeg_source_mgr src;
    IQStream* stream = nullptr;
    uint8_t buffer[kInputBufferSize];
    bool created = false;

    explicit JpegReadRun(IQStream* s);
    ~JpegReadRun() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
    JpegReadRun(const JpegReadRun&) = delete;
    JpegReadRun& operator=(const JpegReadRun&) = delete;
};

void InitSource(j_decompress_ptr cinfo) {
    auto* run = static_cast<JpegReadRun*>(cinfo->client_data);
    run->src.next_input_byte = run->buffer;
    run->src.bytes_in_buffer = 0;
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    auto* run = static_cast<JpegReadRun*>(cinfo->client_data);
    const uint32_t got = run->stream->Read(run->buffer, kInputBufferSize);
    if (got == 0) {
        // End of the data: an end-of-image marker, so a cut file ends as if complete.
        run->buffer[0] = 0xFF;
        run->buffer[1] = JPEG_EOI;
        run->src.next_input_byte = run->buffer;
        run->src.bytes_in_buffer = 2;
        return TRUE;
    }
    run->src.next_input_byte = run->buffer;
    run->src.bytes_in_buffer = got;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
    auto* run = static_cast<JpegReadRun*>(cinfo->client_data);
    if (count <= 0) return;
    while (static_cast<size_t>(count) > run->src.bytes_in_buffer) {
        count -= static_cast<long>(run->src.bytes_in_buffer);
        FillInputBuffer(cinfo);
    }
    run->src.next_input_byte += count;
    run->src.bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

JpegReadRun::JpegReadRun(IQStream* s) : stream(s) {
    std::memset(&cinfo, 0, sizeof(cinfo));
    std::memset(buffer, 0, sizeof(buffer));
    cinfo.err = JpegInitErrorManager(&err);
    if (setjmp(err.jump)) return;  // creation failed: created stays false
    jpeg_create_decompress(&cinfo);
    created = true;
    cinfo.client_data = this;
    src.init_source = InitSource;
    src.fill_input_buffer = FillInputBuffer;
    src.skip_input_data = SkipInputData;
    src.resync_to_restart = jpeg_resync_to_restart;
    src.term_source = TermSource;
    src.next_input_byte = nullptr;
    src.bytes_in_buffer = 0;
    cinfo.src = &src;
}

// jpeg_read_header under the error jump; true for a header with an image.
bool ReadHeader(JpegReadRun* run) {
    if (setjmp(run->err.jump)) return false;
    return jpeg_read_header(&run->cinfo, TRUE) == JPEG_HEADER_OK;
}

// What a load needs beyond the run: kept out of the frame that calls setjmp.
struct JpegLoadState {
    bool useDIB = false;
    ref_ptr<IQBg> bg;
    std::vector<uint8_t> row;
};

void ReadAttributes(JpegReadRun* run, IQBg* bg) {
    for (jpeg_saved_marker_ptr m = run->cinfo.marker_list; m; m = m->next) {
        if (m->marker != kApp15) continue;
        bg->ClearAttachments();
        auto view = MakeRef<QLibMemStream>(m->data, m->data_length);
        auto plain = MakeRef<QLibSealStream>();
        if (!plain->Unseal(view.Get())) continue;
        if (!ReadBgAttachmentList(bg, plain.Get())) bg->ClearAttachments();
    }
}

bool Decode(JpegReadRun* run, JpegLoadState* state) {
    if (setjmp(run->err.jump)) return false;
    jpeg_decompress_struct& cinfo = run->cinfo;
    jpeg_save_markers(&cinfo, kApp15, 0xFFFF);
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) return false;
    if (cinfo.image_width == 0 || cinfo.image_height == 0 || cinfo.image_width > uint32_t(kMaxPictureSide) ||
        cinfo.image_height > uint32_t(kMaxPictureSide))
        return false;
    // Greyscale and YCbCr come out as RGB; CMYK (which libjpeg does not turn into RGB)
    // comes out as CMYK and is converted below.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    if (!jpeg_start_decompress(&cinfo)) return false;
    const int components = cmyk ? 4 : 3;
    if (cinfo.output_components != components || cinfo.output_width != cinfo.image_width) return false;
    // Adobe files store CMYK inverted (0 is full ink).
    const bool inverted = cinfo.saw_Adobe_marker;
    state->row.resize(size_t(cinfo.output_width) * size_t(components));
    state->bg = CreateBg(int32_t(cinfo.image_width), int32_t(cinfo.image_height), false, state->useDIB);
    if (!state->bg) return false;
    ReadAttributes(run, state->bg.Get());
    uint8_t* pixels = reinterpret_cast<uint8_t*>(state->bg->GetPixels());
    const size_t width = cinfo.image_width;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {state->row.data()};
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) return false;
        uint8_t* dst = pixels + size_t(cinfo.output_scanline - 1) * width * 4;
        const uint8_t* src = state->row.data();
        if (cmyk) {
            for (size_t x = 0; x < width; ++x, src += 4, dst += 4) {
                // Remaining light per channel: (1 - ink) * (1 - black).
                const uint32_t k = inverted ? src[3] : 255u - src[3];
                const uint32_t c = inverted ? src[0] : 255u - src[0];
                const uint32_t m = inverted ? src[1] : 255u - src[1];
                const uint32_t y = inverted ? src[2] : 255u - src[2];
                dst[0] = uint8_t(y * k / 255);
                dst[1] = uint8_t(m * k / 255);
                dst[2] = uint8_t(c * k / 255);
                dst[3] = 0;
            }
        } else {
            for (size_t x = 0; x < width; ++x, src += 3, dst += 4) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
                dst[3] = 0;
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

}  // namespace

bool QLibJPEGLoader::TryJgx() const { return GetBgOption(m_options.c_str(), "jgx", "force") != "jpeg"; }

HRESULT QLibJPEGLoader::CanLoad(IQStream* stream) {
    if (!stream) return QLIB_E_FAIL;
    const uint32_t p = stream->Tell();
    if (TryJgx()) {
        if (MakeRef<QLibJGXLoader>()->CanLoad(stream) >= 0) return QLIB_S_OK;
        stream->Seek(p);
    }
    bool ok = false;
    {
        auto run = std::make_unique<JpegReadRun>(stream);
        ok = run->created && ReadHeader(run.get());
    }
    stream->Seek(p);
    return ok ? QLIB_S_OK : QLIB_E_FAIL;
}

HRESULT QLibJPEGLoader::GetInfo(IQStream* stream, BgLoadInfo* info) {
    if (!stream || !info) return QLIB_E_FAIL;
    const uint32_t p = stream->Tell();
    bool ok = false;
    {
        auto run = std::make_unique<JpegReadRun>(stream);
        ok = run->created && ReadHeader(run.get());
        if (ok) {
            info->width = int32_t(run->cinfo.image_width);
            info->height = int32_t(run->cinfo.image_height);
            info->hasAlpha = false;
        }
    }
    stream->Seek(p);
    return ok ? QLIB_S_OK : QLIB_E_FAIL;
}

HRESULT QLibJPEGLoader::Load(IQStream* stream, IQBg** out, bool useDIB) {
    if (!stream || !out) return QLIB_E_FAIL;
    const uint32_t p = stream->Tell();
    if (TryJgx()) {
        auto jgx = MakeRef<QLibJGXLoader>();
        if (jgx->CanLoad(stream) >= 0) return jgx->Load(stream, out, useDIB);
    }
    JpegLoadState state;
    state.useDIB = useDIB;
    bool ok = false;
    {
        auto run = std::make_unique<JpegReadRun>(stream);
        ok = run->created && Decode(run.get(), &state);
    }
    stream->Seek(p);
    if (!ok || !state.bg) return QLIB_E_FAIL;
    BgHandOut(state.bg, out);
    return QLIB_S_OK;
}
