/*
 * Loads and saves pictures as a 32-byte header, an optional sealed attachment block and an LZSS
 * payload whose first four bytes are kept in the header. Loading checks the header's sizes before
 * it allocates, then reads the attachments, puts the four bytes back and decodes into the new
 * picture's pixels. Saving packs the pixels before it writes anything, so a picture that cannot be
 * packed leaves the stream untouched. The attachment list functions work on plain data; the loader
 * and saver wrap them in a sealed stream.
 */
#include "image/pgx.h"

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "storage/lzss.h"
#include "storage/seal_stream.h"

namespace {

// On a short read *v keeps its old value.
bool ReadU32(IQStream* s, uint32_t* v) {
    uint8_t b[4];
    if (!BgReadExact(s, b, 4)) return false;
    *v = BgGetU32(b);
    return true;
}

bool WriteU32(IQStream* s, uint32_t v) {
    uint8_t b[4];
    BgPutU32(b, v);
    return BgWriteExact(s, b, 4);
}

// A position at or past the end gives 0; the plain unsigned subtraction would wrap to a huge count
// and let every size check pass.
uint32_t Remaining(IQStream* s) {
    const uint32_t size = s->GetSize();
    const uint32_t pos = s->Tell();
    return pos < size ? size - pos : 0;
}

// Each thread seeds its own generator once, so no lock is needed. The bytes are mere filler that
// Load overwrites, so a simple generator will do.
uint8_t RandomByte() {
    thread_local std::minstd_rand rng{std::random_device{}()};
    return static_cast<uint8_t>(rng() & 0xFF);
}

// packed counts the whole payload, including the four bytes that first stands in for.
struct PgxHeader {
    uint8_t first[4];
    int32_t width;
    int32_t height;
    uint32_t flags;
    uint32_t packed;
};

// Consumes the full header but tests only the four magic bytes, the NUL included. Sizes come back
// unchecked, and Load has to test them.
bool ReadHeader(IQStream* stream, PgxHeader* h) {
    uint8_t b[kPgxHeaderSize];
    if (!BgReadExact(stream, b, kPgxHeaderSize)) return false;
    if (std::memcmp(b, "PGX\0", 4) != 0) return false;
    std::memcpy(h->first, b + 4, 4);
    h->width = static_cast<int32_t>(BgGetU32(b + 8));
    h->height = static_cast<int32_t>(BgGetU32(b + 12));
    h->flags = BgGetU32(b + 16);
    h->packed = BgGetU32(b + 20);
    return true;
}

}  // namespace

bool ReadBgAttachmentList(IQBg* picture, IQStream* plain) {
    uint32_t count = 0;
    // The check that follows multiplies in 64 bits: a count of 0x20000000 times 8 would wrap to 0
    // in 32 bits and pass.
    if (!ReadU32(plain, &count)) return false;
    // Each item takes at least 8 bytes.
    if (static_cast<uint64_t>(count) * 8 > Remaining(plain)) return false;
    // Each length is tested against the remaining bytes before memory is taken for it. A failure
    // part way leaves the earlier items in the picture, for the caller to clear.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t nameLength = 0;
        if (!ReadU32(plain, &nameLength) || nameLength > Remaining(plain)) return false;
        std::string name(nameLength, '\0');
        if (!BgReadExact(plain, name.data(), nameLength)) return false;
        name.resize(std::strlen(name.c_str()));  // the name ends at its first NUL
        uint32_t dataSize = 0;
        if (!ReadU32(plain, &dataSize) || dataSize > Remaining(plain)) return false;
        ref_ptr<IQBuffer> data = MakeRef<QLibBuffer>();
        if (QLibFailed(data->Allocate(dataSize))) return false;
        if (!BgReadExact(plain, data->GetData(), dataSize)) return false;
        picture->SetAttachment(name.c_str(), data.Get());
    }
    return true;
}

bool WriteBgAttachmentList(IQStream* plain, IQBg* picture) {
    int32_t count = 0;
    picture->GetAttachmentCount(&count);
    if (!WriteU32(plain, static_cast<uint32_t>(count))) return false;
    for (int32_t i = 0; i < count; ++i) {
        BgAttachmentItem item;
        if (!GetBgAttachmentItem(picture, i, &item)) return false;
        // For an item without data item.data is not dereferenced. The fields go out in the order
        // ReadBgAttachmentList takes them.
        if (!WriteU32(plain, item.nameLength) || !BgWriteExact(plain, item.text, item.nameLength) ||
            !WriteU32(plain, item.dataSize) ||
            !BgWriteExact(plain, item.dataSize ? item.data->GetData() : nullptr, item.dataSize))
            return false;
    }
    return true;
}

HRESULT QLibPGXLoader::CanLoad(IQStream* stream) {
    if (!stream) return QLIB_E_FAIL;
    const uint32_t p = stream->Tell();
    PgxHeader h;
    const bool ok = ReadHeader(stream, &h);
    // The position is restored on success as well, so a Load can follow from the same place.
    stream->Seek(p);
    return ok ? QLIB_S_OK : QLIB_E_FAIL;
}

HRESULT QLibPGXLoader::GetInfo(IQStream* stream, BgLoadInfo* info) {
    if (!stream || !info) return QLIB_E_FAIL;
    const uint32_t p = stream->Tell();
    PgxHeader h;
    const bool ok = ReadHeader(stream, &h);
    stream->Seek(p);
    if (!ok) return QLIB_E_FAIL;
    // The sizes are passed on as stored, so they can be ones that Load refuses.
    info->width = h.width;
    info->height = h.height;
    info->hasAlpha = (h.flags & kPgxFlagAlpha) != 0;
    return QLIB_S_OK;
}

bool QLibPGXLoader::ReadAttachments(IQBg* picture, IQStream* stream) {
    picture->ClearAttachments();
    ref_ptr<QLibSealStream> plain = MakeRef<QLibSealStream>();
    const bool ok = plain->Unseal(stream) && ReadBgAttachmentList(picture, plain.Get());
    // Removes the items that were stored before the damaged one was reached.
    if (!ok) picture->ClearAttachments();
    return ok;
}

HRESULT QLibPGXLoader::Load(IQStream* stream, IQBg** out, bool useDIB) {
    if (!stream || !out) return QLIB_E_FAIL;
    const uint32_t p = stream->Tell();
    // Every failure after this point, except the size limit's own code, leaves through here, so
    // the stream is back where the caller had it.
    auto fail = [&]() {
        stream->Seek(p);
        return QLIB_E_FAIL;
    };
    PgxHeader h;
    if (!ReadHeader(stream, &h)) return fail();
    // Both sides must be positive before the casts to unsigned, where a negative one would turn
    // into a huge number.
    if (h.width <= 0 || h.height <= 0 || h.width > kMaxPictureSide || h.height > kMaxPictureSide) return fail();
    const uint64_t pixelBytes = static_cast<uint64_t>(h.width) * static_cast<uint64_t>(h.height) * 4;
    // The payload must be in the stream, hold at least the 4 bytes the header stands in
    // for, and be able to expand to the picture (a flag byte and eight pairs of two
    // bytes, 17 bytes, give at most 144).
    if (h.packed < 4 || h.packed > Remaining(stream)) return fail();
    // The + 1 allows for a last group that is not full. A 100 x 100 picture needs 40000 bytes, so
    // 278 groups of 144, and a packed size below 277 * 17 = 4709 is refused.
    if (pixelBytes > (static_cast<uint64_t>(h.packed) / 17 + 1) * 144) return fail();
    // A whole file of a picture too large to hold is refused before anything is allocated.
    if (!FitsPictureLimit(h.width, h.height)) {
        stream->Seek(p);
        return QLIB_E_TOO_LARGE;
    }

    ref_ptr<IQBg> bg = CreateBg(h.width, h.height, (h.flags & kPgxFlagAlpha) != 0, useDIB);
    if (!bg) return fail();
    // The result is ignored on purpose: a block that unseals but holds a damaged list costs only
    // the attachments, since the stream already stands at the payload.
    if (h.flags & kPgxFlagAttachments) ReadAttachments(bg.Get(), stream);
    // The earlier test still counted the attachment block among the remaining bytes, so it is
    // repeated before the payload is allocated.
    if (h.packed > Remaining(stream)) return fail();

    std::vector<uint8_t> payload(h.packed);
    if (!BgReadExact(stream, payload.data(), h.packed)) return fail();
    // Has to come before decoding, because the stream holds random bytes in these four places.
    std::memcpy(payload.data(), h.first, 4);
    auto lzss = std::make_unique<QLibLZSS>();
    uint8_t* pixels = reinterpret_cast<uint8_t*>(bg->GetPixels());
    if (lzss->DecodeToBuffer(payload.data(), h.packed, &pixels, static_cast<uint32_t>(pixelBytes), false) != QLIB_S_OK)
        return fail();
    // *out is set only here, so a failed load leaves the caller's pointer alone.
    BgHandOut(bg, out);
    return QLIB_S_OK;
}

bool QLibPGXSaver::WriteAttachments(IQStream* stream, IQBg* picture) {
    ref_ptr<QLibSealStream> plain = MakeRef<QLibSealStream>();
    if (!WriteBgAttachmentList(plain.Get(), picture)) return false;
    const uint32_t size = plain->GetSize();
    // Seal's result must cover the seal header and the whole list; anything else counts as a
    // failed write.
    return plain->Seal(stream) == QLibSealStream::kHeaderSize + size;
}

HRESULT QLibPGXSaver::Save(IQStream* stream, IQBg* picture, const char*) {
    if (!stream || !picture || !picture->GetPixels()) return QLIB_E_FAIL;
    const RECT* rect = picture->GetRect();
    const int32_t width = rect->right - rect->left;
    const int32_t height = rect->bottom - rect->top;
    if (width <= 0 || height <= 0) return QLIB_E_FAIL;
    const uint64_t pixelBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
    // Keeps the byte count within 31 bits for the cast below: 23170 x 23170 pixels pass, 23171 x
    // 23171 do not.
    if (pixelBytes > 0xFFFFFFFFu / 2) return QLIB_E_FAIL;

    int32_t count = 0;
    picture->GetAttachmentCount(&count);
    uint32_t flags = picture->HasAlpha() ? kPgxFlagAlpha : 0;
    // The flag is set only when there are items, and the block is written only with the flag, so
    // Load never looks for one that is absent.
    if (count > 0) flags |= kPgxFlagAttachments;

    ref_ptr<IQBuffer> packed =
        PackLZSS(reinterpret_cast<const uint8_t*>(picture->GetPixels()), static_cast<uint32_t>(pixelBytes));
    if (!packed) return QLIB_E_FAIL;
    std::vector<uint8_t> payload(packed->GetData(), packed->GetData() + packed->GetSize());
    // A very uniform picture can pack into fewer than 4 bytes; the decoder stops once
    // the picture is full, so zero bytes after the code are harmless.
    if (payload.size() < 4) payload.resize(4, 0);

    uint8_t header[kPgxHeaderSize] = {};
    std::memcpy(header, "PGX\0", 4);
    // Must precede the loop that overwrites these payload bytes, or the true ones would be lost.
    std::memcpy(header + 4, payload.data(), 4);
    BgPutU32(header + 8, static_cast<uint32_t>(width));
    BgPutU32(header + 12, static_cast<uint32_t>(height));
    BgPutU32(header + 16, flags);
    // Taken after the padding, so the stored size is never below the 4 that Load demands.
    BgPutU32(header + 20, static_cast<uint32_t>(payload.size()));
    for (int i = 0; i < 4; ++i) payload[i] = RandomByte();

    // The order matches Load: header, attachments, payload. A failure here leaves what was already
    // written in the stream.
    if (!BgWriteExact(stream, header, kPgxHeaderSize)) return QLIB_E_FAIL;
    if ((flags & kPgxFlagAttachments) && !WriteAttachments(stream, picture)) return QLIB_E_FAIL;
    if (!BgWriteExact(stream, payload.data(), static_cast<uint32_t>(payload.size()))) return QLIB_E_FAIL;
    return 1;
}
