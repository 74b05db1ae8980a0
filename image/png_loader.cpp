#include "image/png_loader.h"

#include <cstring>
#include <vector>

#include "image/png_common.h"

namespace {

// What libpng may take for one chunk besides the image data (which it streams):
// the attachments, information trees of a few kilobytes, and any other chunk it
// keeps for the "tinf" hook. A larger chunk is skipped unread into memory; a chunk
// that declares more than the file holds then ends the load at the file's end.
constexpr png_alloc_size_t kMaxPngChunkBytes = png_alloc_size_t(16) << 20;
// Chunks libpng may keep (texts, palettes, unknown ones) in one picture.
constexpr png_uint_32 kMaxPngKeptChunks = 1000;
// Every ancillary chunk type that PNG and its extensions define, but tRNS (the only
// one the loader uses: it gives the alpha). libpng skips these in pieces as it
// reads them, without allocating; several of its own handlers (pCAL, sCAL and the
// texts among them) would otherwise allocate and clear the declared size, up to
// 2 GiB, before they read a byte. Chunks of types libpng does not know are skipped
// unread before the image data anyway; after it the loader keeps them (up to the
// limit above) for the "tinf" hook.
constexpr png_byte kSkippedChunks[] =
    "bKGD\0cHRM\0cICP\0cLLi\0eXIf\0gAMA\0gIFg\0gIFt\0gIFx\0hIST\0iCCP\0iTXt\0mDCv\0oFFs\0pCAL\0"
    "pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0sTER\0tEXt\0tIME\0zTXt\0acTL\0fcTL\0fdAT\0fRAc\0dSIG";
constexpr int kSkippedChunkCount = int(sizeof kSkippedChunks / 5);

// libpng structures of one call, destroyed with the object.
struct PngReadRun {
    png_structp png = nullptr;
    png_infop info = nullptr;

    explicit PngReadRun(IQStream* stream) {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorFn, PngWarningFn);
        if (!png) return;
        info = png_create_info_struct(png);
        png_set_read_fn(png, stream, PngReadFn);
        png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
        png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
        png_set_chunk_cache_max(png, kMaxPngKeptChunks);
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, kSkippedChunkCount);
    }
    ~PngReadRun() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    PngReadRun(const PngReadRun&) = delete;
    PngReadRun& operator=(const PngReadRun&) = delete;
    bool Ok() const { return png && info; }
};

struct PngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
};

bool ReadHeader(PngReadRun* run, PngHeader* h) {
    if (setjmp(png_jmpbuf(run->png))) return false;
    png_read_info(run->png, run->info);
    png_get_IHDR(run->png, run->info, &h->width, &h->height, &h->bitDepth, &h->colourType, nullptr, nullptr, nullptr);
    return true;
}

int ReadChunk(png_structp png, png_unknown_chunkp chunk) {
    auto* bg = static_cast<IQBg*>(png_get_user_chunk_ptr(png));
    if (std::memcmp(chunk->name, "tinf", 4) != 0) return 1;  // dropped
    const uint8_t* data = chunk->data;
    const size_t size = chunk->size;
    const void* nul = size ? std::memchr(data, 0, size) : nullptr;
    if (!nul) return 1;  // no name terminator: not an attachment
    const size_t nameLength = static_cast<const uint8_t*>(nul) - data;
    const size_t dataSize = size - nameLength - 1;
    ref_ptr<IQBuffer> buffer = MakeRef<QLibBuffer>();
    if (QLibFailed(buffer->Allocate(static_cast<uint32_t>(dataSize)))) return 1;
    if (dataSize) std::memcpy(buffer->GetData(), data + nameLength + 1, dataSize);
    bg->SetAttachment(reinterpret_cast<const char*>(data), buffer.Get());
    return 1;
}

// What a load keeps outside the frame that calls setjmp.
struct PngLoadState {
    bool useDIB = false;
    bool tooLarge = false;  // refused for its size, before anything was allocated
    std::string alphaOption;
    ref_ptr<IQBg> bg;
    std::vector<png_bytep> rows;
};

bool Decode(PngReadRun* run, PngLoadState* state) {
    png_structp png = run->png;
    png_infop info = run->info;
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    if (width == 0 || height == 0 || width > png_uint_32(kMaxPictureSide) || height > png_uint_32(kMaxPictureSide))
        return false;
    // Deflate packs at most about 1032 bytes into one: a file too short to hold the
    // rows is refused before the picture is allocated.
    {
        auto* stream = static_cast<IQStream*>(png_get_io_ptr(png));
        const uint64_t rowBits = uint64_t(width) * png_get_channels(png, info) * uint64_t(bitDepth);
        const uint64_t raw = (rowBits / 8 + 2) * height;
        const uint64_t left = stream->GetSize() > stream->Tell() ? stream->GetSize() - stream->Tell() : 0;
        if (raw / 1032 > left) return false;
    }
    // A whole file of a picture too large to hold is refused before anything is allocated.
    if (!FitsPictureLimit(width, height)) {
        state->tooLarge = true;
        return false;
    }
    const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || hasTrns;
    if (state->alphaOption == "enable") alpha = true;
    if (state->alphaOption == "disable") alpha = false;

    // libpng writes every byte of every row (its passes together cover an interlaced
    // picture), so the new picture is not cleared first.
    state->bg = CreateBgForWriting(int32_t(width), int32_t(height), alpha, state->useDIB);
    if (!state->bg) return false;
    uint8_t* pixels = reinterpret_cast<uint8_t*>(state->bg->GetPixels());
    state->rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) state->rows[y] = pixels + size_t(y) * width * 4;

    const bool grey = (colourType & PNG_COLOR_MASK_COLOR) == 0;
    png_set_bgr(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_expand(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand(png);
    if (hasTrns) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_strip_16(png);
    if ((colourType & PNG_COLOR_MASK_ALPHA) == 0 && !hasTrns) {
        // A fourth byte: 0, or opaque for grey forced to alpha.
        png_set_filler(png, grey && alpha ? 0xFF : 0, PNG_FILLER_AFTER);
    }
    if (grey) png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4) return false;
    png_read_image(png, state->rows.data());

    state->bg->ClearAttachments();
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
    png_set_read_user_chunk_fn(png, state->bg.Get(), ReadChunk);
    png_read_end(png, info);  // with the information structure: libpng skips chunks without one
    return true;
}

}  // namespace

bool IsPngStream(IQStream* stream) {
    uint8_t sig[8];
    return stream && stream->Read(sig, 8) == 8 && png_sig_cmp(sig, 0, 8) == 0;
}

HRESULT QLibPNGLoader::CanLoad(IQStream* stream) {
    if (!stream) return QLIB_E_FAIL;
    const uint32_t p = stream->Tell();
    bool ok = false;
    if (IsPngStream(stream)) {
        stream->Seek(p);
        PngReadRun run(stream);
        PngHeader h;
        ok = run.Ok() && ReadHeader(&run, &h);
    }
    stream->Seek(p);
    return ok ? QLIB_S_OK : QLIB_E_FAIL;
}

HRESULT QLibPNGLoader::GetInfo(IQStream* stream, BgLoadInfo* info) {
    if (!stream || !info) return QLIB_E_FAIL;
    const uint32_t p = stream->Tell();
    bool ok = false;
    {
        PngReadRun run(stream);
        PngHeader h;
        ok = run.Ok() && ReadHeader(&run, &h);
        if (ok) {
            info->width = int32_t(h.width);
            info->height = int32_t(h.height);
            info->hasAlpha = (h.colourType & PNG_COLOR_MASK_ALPHA) != 0;
        }
    }
    stream->Seek(p);
    return ok ? QLIB_S_OK : QLIB_E_FAIL;
}

HRESULT QLibPNGLoader::Load(IQStream* stream, IQBg** out, bool useDIB) {
    if (!stream || !out) return QLIB_E_FAIL;
    const uint32_t p = stream->Tell();
    PngLoadState state;
    state.useDIB = useDIB;
    state.alphaOption = GetBgOption(m_options.c_str(), "png", "alpha");
    bool ok = false;
    {
        PngReadRun run(stream);
        ok = run.Ok() && Decode(&run, &state);
    }
    stream->Seek(p);
    if (state.tooLarge) return QLIB_E_TOO_LARGE;
    if (!ok || !state.bg) return QLIB_E_FAIL;
    BgHandOut(state.bg, out);
    return QLIB_S_OK;
}
