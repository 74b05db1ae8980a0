/*
 * Turns a picture into a PNG stream in two stages. Save checks the picture and copies its
 * attachments into chunk bodies first, so an unusable attachment fails the call before anything is
 * written. Encode then takes libpng through header, rows and trailing chunks. An error inside
 * libpng jumps back into Encode, which returns false; the objects with destructors live in Save's
 * frame, which the jump does not leave.
 */
#include "image/png_saver.h"

#include <cstring>
#include <vector>

#include "image/png_common.h"

namespace {

struct PngWriteRun {
    png_structp png = nullptr;
    png_infop info = nullptr;

    explicit PngWriteRun(IQStream* stream) {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorFn, PngWarningFn);
        if (!png) return;
        info = png_create_info_struct(png);
        png_set_write_fn(png, stream, PngWriteFn, PngFlushFn);
    }
    ~PngWriteRun() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    }
    PngWriteRun(const PngWriteRun&) = delete;
    PngWriteRun& operator=(const PngWriteRun&) = delete;
};

// Each entry of chunks borrows the bytes of one chunkData element, so chunkData must stay
// unchanged until libpng has been given the chunks.
struct PngSaveState {
    IQBg* picture = nullptr;
    std::vector<std::vector<uint8_t>> chunkData;
    std::vector<png_unknown_chunk> chunks;
};

bool Encode(PngWriteRun* run, PngSaveState* state) {
    png_structp png = run->png;
    png_infop info = run->info;
    // Must come before the first libpng call below, since an error in any of them lands here.
    if (setjmp(png_jmpbuf(png))) return false;
    IQBg* picture = state->picture;
    const SIZE* size = picture->GetSizePtr();
    const bool alpha = picture->HasAlpha();
    png_set_IHDR(png, info, png_uint_32(size->cx), png_uint_32(size->cy), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    if (alpha)
        png_set_filter(png, 0, PNG_ALL_FILTERS);
    else
        png_set_filler(png, 0, PNG_FILLER_AFTER);  // drops the fourth byte
    // Needs one pointer per row, size->cy in all, each to width * 4 bytes.
    png_write_image(png, reinterpret_cast<png_bytepp>(picture->GetRows()));
    if (!state->chunks.empty()) {
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
        png_set_unknown_chunks(png, info, state->chunks.data(), int(state->chunks.size()));
        // png_write_end writes the unknown chunks marked as lying after the image data, so the
        // mark has to be set before it.
        for (int i = 0; i < int(state->chunks.size()); ++i)
            png_set_unknown_chunk_location(png, info, i, PNG_AFTER_IDAT);
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

HRESULT QLibPNGSaver::Save(IQStream* stream, IQBg* picture, const char*) {
    if (!stream || !picture || !picture->GetPixels()) return QLIB_E_FAIL;
    const SIZE* size = picture->GetSizePtr();
    if (size->cx <= 0 || size->cy <= 0) return QLIB_E_FAIL;

    PngSaveState state;
    state.picture = picture;
    int32_t count = 0;
    picture->GetAttachmentCount(&count);
    for (int32_t i = 0; i < count; ++i) {
        BgAttachmentItem item;
        if (!GetBgAttachmentItem(picture, i, &item)) return QLIB_E_FAIL;
        const size_t nameLength = item.nameLength;
        const size_t dataSize = item.dataSize;
        // A chunk's length is 31 bits.
        if (nameLength + 1 + dataSize > 0x7FFFFFFFu) return QLIB_E_FAIL;
        // The zero fill supplies the terminator: name "ab" with 3 data bytes gives 6 bytes, and
        // index 2 stays 0.
        std::vector<uint8_t> bytes(nameLength + 1 + dataSize, 0);
        std::memcpy(bytes.data(), item.text, nameLength);
        if (dataSize) std::memcpy(bytes.data() + nameLength + 1, item.data->GetData(), dataSize);
        state.chunkData.push_back(std::move(bytes));
    }
    for (auto& bytes : state.chunkData) {
        png_unknown_chunk c{};
        std::memcpy(c.name, "tinf", 5);
        c.data = bytes.data();
        c.size = bytes.size();
        c.location = PNG_AFTER_IDAT;
        state.chunks.push_back(c);
    }
    PngWriteRun run(stream);
    if (!run.png || !run.info) return QLIB_E_FAIL;
    return Encode(&run, &state) ? QLIB_S_OK : QLIB_E_FAIL;
}
