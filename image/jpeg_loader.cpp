#include "image/jpeg_loader.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "image/jgx_loader.h"
#include "image/jpeg_common.h"
#include "image/pgx.h"
#include "pixel/kernel_table.h"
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

// Huffman coding spends at least one bit on every 8 x 8 block of a component at
// full resolution: a picture of more pixels than 512 per byte of data left after the
// header cannot be in the file (a cut file ends in grey). Refused before the picture
// and libjpeg's buffers, which follow the declared size, are allocated.
constexpr uint64_t kMaxPixelsPerByte = 64 * 8;
// Room for a tiny picture in a file that holds little more than its header.
constexpr uint64_t kPixelSlack = 65536;

bool DataCanHoldPicture(JpegReadRun* run) {
    IQStream* stream = run->stream;
    const uint64_t size = stream->GetSize(), position = stream->Tell();
    const uint64_t left = (size > position ? size - position : 0) + run->src.bytes_in_buffer;
    const uint64_t pixels = uint64_t(run->cinfo.image_width) * run->cinfo.image_height;
    return pixels <= left * kMaxPixelsPerByte + kPixelSlack;
}

// What a load needs beyond the run: kept out of the frame that calls setjmp.
struct JpegLoadState {
    bool useDIB = false;
    bool tooLarge = false;  // refused for its size, before anything was allocated
    ref_ptr<IQBg> bg;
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
    if (!DataCanHoldPicture(run)) return false;
    // A whole file of a picture too large to hold is refused before anything is allocated.
    if (!FitsPictureLimit(cinfo.image_width, cinfo.image_height)) {
        state->tooLarge = true;
        return false;
    }
    // Greyscale and YCbCr are decoded straight into the picture's rows in its byte
    // order (B, G, R, then a filler byte that becomes the alpha byte 0); CMYK
    // (which libjpeg does not turn into RGB) comes out as CMYK and is converted.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    if (!jpeg_start_decompress(&cinfo)) return false;
    if (cinfo.output_components != 4 || cinfo.output_width != cinfo.image_width) return false;
    // Adobe files store CMYK inverted (0 is full ink).
    const bool inverted = cinfo.saw_Adobe_marker;
    // Every row is written by the decoder, so the new picture is not cleared first.
    state->bg = CreateBgForWriting(int32_t(cinfo.image_width), int32_t(cinfo.image_height), false, state->useDIB);
    if (!state->bg) return false;
    ReadAttributes(run, state->bg.Get());
    uint32_t** pictureRows = state->bg->GetRows();
    const int32_t width = int32_t(cinfo.image_width);
    const FillRowFn setAlpha = GetPixelKernelTable().SetAlphaRow;
    constexpr JDIMENSION kRowsPerCall = 16;
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION want = std::min<JDIMENSION>(kRowsPerCall, cinfo.output_height - first);
        JSAMPROW rows[kRowsPerCall];
        for (JDIMENSION k = 0; k < want; ++k) rows[k] = reinterpret_cast<JSAMPROW>(pictureRows[size_t(first + k)]);
        const JDIMENSION got = jpeg_read_scanlines(&cinfo, rows, want);
        if (got == 0) return false;
        for (JDIMENSION k = 0; k < got; ++k) {
            uint8_t* px = rows[k];
            if (cmyk) {
                for (int32_t x = 0; x < width; ++x, px += 4) {
                    // Remaining light per channel: (1 - ink) * (1 - black).
                    const uint32_t c = inverted ? px[0] : 255u - px[0];
                    const uint32_t m = inverted ? px[1] : 255u - px[1];
                    const uint32_t y = inverted ? px[2] : 255u - px[2];
                    const uint32_t kk = inverted ? px[3] : 255u - px[3];
                    px[0] = uint8_t(y * kk / 255);
                    px[1] = uint8_t(m * kk / 255);
                    px[2] = uint8_t(c * kk / 255);
                    px[3] = 0;
                }
            } else {
                setAlpha(pictureRows[size_t(first + k)], width, 0);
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
    if (state.tooLarge) return QLIB_E_TOO_LARGE;
    if (!ok || !state.bg) return QLIB_E_FAIL;
    BgHandOut(state.bg, out);
    return QLIB_S_OK;
}
