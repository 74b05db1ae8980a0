// Save record sections: writer, readers and the body's packing.
#include "scenario/save_record.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/buffer.h"
#include "core/string_util.h"
#include "scenario/checkpoint.h"
#include "scenario/tree_paths.h"
#include "storage/cdb_access.h"
#include "storage/lzss.h"
#include "storage/secure_bf.h"

namespace saverecord {
namespace {

// Shared by the whole process and held without a lock, so it has to be installed before another
// thread asks for it; null means that no decoder is installed.
ThumbnailDecoder g_decoder = nullptr;

IQCDBNode* SystemTree(IQScPlayer* player) { return player ? player->GetSystemCDB() : nullptr; }

// Adds no terminator: the rest of the field stays zero only because SaveRecordHeader starts
// zeroed. A text of 256 bytes or more fills the field with no NUL at all, which FieldText allows
// for.
void PutText(uint8_t* field, const std::string& text) {
    std::memcpy(field, text.data(), std::min<size_t>(text.size(), kTextField));
}

std::string FieldText(const uint8_t* field) {
    // The bound is tested before the byte, so a field without a NUL ends at 256 and the scan stays
    // out of the field behind it.
    size_t n = 0;
    while (n < kTextField && field[n]) ++n;
    return std::string(reinterpret_cast<const char*>(field), n);
}

// The body cipher. Obfuscation only: the key is the plain text of
// "app/productname_a", so anyone with the configuration can read the body. An empty
// key leaves the body as it is (no cipher takes an empty key).
void CipherBody(IQScPlayer* player, uint8_t* data, size_t length, bool encipher) {
    const std::string key = ReadCDBText(SystemTree(player), treepath::kAppProductnameA);
    // Blowfish works on 8-byte blocks, so shorter data has no whole block to encipher. Both
    // directions take this same exit, so a body that was left plain on writing is also left plain
    // on reading, as long as the key text is the same.
    if (key.empty() || length < 8) return;
    QLibSecureBf bf(key);
    if (encipher)
        bf.EncipherInPlace(data, length);
    else
        bf.DecipherInPlace(data, length);
}

bool WriteAll(IQStream* stream, const void* data, size_t size) {
    // Returns before data is looked at, because an empty vector may hand over a null pointer.
    if (size == 0) return true;
    // The stream counts in 32 bits. Without this test a size of 0x100000004 would be cut to 4 by
    // the cast below.
    if (size > 0xFFFFFFFFu) return false;
    return stream->Write(data, uint32_t(size)) == size;
}

bool WriteU32(IQStream* stream, uint32_t value) {
    // The shifts fix the byte order whatever the machine's own is: 620 (0x26C) goes out as 6C 02
    // 00 00.
    uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return WriteAll(stream, b, 4);
}

bool ReadU32(IQStream* stream, uint32_t* value) {
    uint8_t b[4];
    // On a short read *value keeps what it held, so callers have to look at the result first.
    if (!ReadExact(stream, b, 4)) return false;
    *value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

// Loads a tree from exactly these bytes; none unless the image covers them all.
// problem (optional): what refused the image, kept from the error channel.
ref_ptr<IQCDBNode> LoadTree(const std::vector<uint8_t>& bytes, std::string* problem = nullptr) {
    if (bytes.empty()) return {};
    ref_ptr<QLibCDBNode> tree = MakeRef<QLibCDBNode>();
    // The count has to match exactly: an image that ends early and one with bytes left over behind
    // it are both refused.
    if (tree->LoadImage(bytes.data(), bytes.size(), nullptr, problem) != bytes.size()) return {};
    return ref_ptr<IQCDBNode>(tree.Get());
}

void PutStream(IQCDBNode* dest, const char* name, QLibMemStream* stream) {
    // A missing stream becomes an empty Binary, so the entry has the item either way.
    std::vector<uint8_t> bytes = stream ? StreamBytes(stream) : std::vector<uint8_t>();
    dest->CreateBinary(name)->SetData(bytes.data(), uint32_t(bytes.size()));
}

}  // namespace

// The offset is not checked against the header: it must leave four bytes before kHeaderSize, as
// the k...Offset constants do.
uint32_t SaveRecordHeader::U32(uint32_t offset) const {
    const uint8_t* b = bytes + offset;
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void SaveRecordHeader::SetU32(uint32_t offset, uint32_t value) {
    uint8_t* b = bytes + offset;
    b[0] = uint8_t(value);
    b[1] = uint8_t(value >> 8);
    b[2] = uint8_t(value >> 16);
    b[3] = uint8_t(value >> 24);
}

std::string SaveRecordHeader::Kind() const { return FieldText(bytes + kKindOffset); }
std::string SaveRecordHeader::AppName() const { return FieldText(bytes + kAppNameOffset); }

uint32_t HeaderChecksum(const uint8_t* header) {
    uint32_t sum = 0;
    // Covers the magic, the application name and the kind, and stops before the checksum field, so
    // the sizes behind it can be set later without changing the sum. For bytes 83, 65, 86 the
    // terms are 0*83 + 1*65 + 2*86 = 237; byte 0 has weight 0 and is covered by the magic
    // comparison alone. The largest possible sum, 255 * 141246 = 36017730, fits in 32 bits.
    for (uint32_t i = 0; i < kChecksumOffset; ++i) sum += i * uint32_t(header[i]);
    return sum;
}

void SetThumbnailDecoder(ThumbnailDecoder decoder) { g_decoder = decoder; }
ThumbnailDecoder GetThumbnailDecoder() { return g_decoder; }

// An empty result stands for both a null node and a failed save; the writers below take it as
// failure and don't store a section of size 0 in its place.
std::vector<uint8_t> TreeImage(IQCDBNode* node) {
    if (!node) return {};
    ref_ptr<QLibMemStream> stream = MakeRef<QLibMemStream>();
    if (node->Save(stream.Get()) == 0) return {};
    return StreamBytes(stream.Get());
}

std::vector<uint8_t> StreamBytes(IQStream* stream) {
    std::vector<uint8_t> bytes;
    if (!stream) return bytes;
    const uint32_t position = stream->Tell();
    bytes.resize(stream->GetSize());
    // The read starts at the beginning wherever the stream stood; the old position is put back at
    // the end, so a snapshot's stream can be copied while someone else is part way through it.
    stream->Seek(0);
    const uint32_t n = bytes.empty() ? 0 : stream->Read(bytes.data(), uint32_t(bytes.size()));
    // A short read shrinks the result to what arrived. The caller gets no other sign of it.
    bytes.resize(n);
    stream->Seek(position);
    return bytes;
}

bool ReadExact(IQStream* stream, void* buffer, uint32_t count) {
    if (count == 0) return true;
    return stream->Read(buffer, count) == count;
}

uint32_t Remaining(IQStream* stream) {
    const uint32_t size = stream->GetSize(), position = stream->Tell();
    // A position beyond the end counts as nothing left; a plain subtraction would wrap, 10 - 12
    // giving 4294967294, and let the size checks of the readers pass.
    return size > position ? size - position : 0;
}

std::string ReadTrailer(IQStream* stream, std::vector<uint8_t>* image) {
    if (image) image->clear();
    const uint32_t left = Remaining(stream);
    // Ending right after the body is the normal form of a record without a trailer, so it gives no
    // reason; image stays empty, and that is how ReadSaveBody tells this case from a trailer that
    // was read.
    if (left == 0) return {};
    uint32_t declared = 0;
    // One to three bytes are a length word cut in half, which is a damaged trailer and not a
    // missing one.
    if (left < 4 || !ReadU32(stream, &declared)) return "バックログの記録が途中で切れています。";
    if (declared == 0) return "バックログの記録が空です。";
    // Tested before the bytes left, so a trailer that is both too large and cut is reported with
    // its size, and before the resize, so the declared length can't demand more memory than the
    // limit.
    if (declared > inputlimit::kSaveTrailerBytes) return OversizedTrailer(declared);
    // Remaining is asked again because the word has been consumed: with 104 bytes left at the
    // start, a declared 100 passes and 101 does not.
    if (declared > Remaining(stream)) return "バックログの記録が途中で切れています。";
    // Bytes after a whole trailer are passed over: the trailer before them is whole.
    if (!image) return {};
    image->resize(declared);
    if (!ReadExact(stream, image->data(), declared)) {
        image->clear();
        return "バックログの記録が途中で切れています。";
    }
    return {};
}

// Tries once with twice the input as room, which spares the measuring in the usual case, and falls
// back to GetEncodeSize when that attempt fails.
ref_ptr<IQBuffer> PackSaveBody(const uint8_t* data, uint32_t length) {
    ref_ptr<IQBuffer> buffer = CreateBuffer();
    if (!buffer) buffer = MakeRef<QLibBuffer>();
    auto coder = std::make_unique<QLibLZSS>();
    const uint64_t room = uint64_t(length) * 2;
    // The doubling is done in 64 bits so that this test can see an overflow: a length of
    // 0x80000000 gives 0x100000000 and is refused, where 32 bits would have given 0. Empty input
    // is refused here as well.
    if (room == 0 || room > 0xFFFFFFFFu) return {};
    buffer->Allocate(uint32_t(room));
    uint8_t* out = buffer->GetData();
    // Goes in as the room available and comes back as the number of bytes coded, hence the Resize
    // after success.
    uint32_t coded = uint32_t(room);
    if (coder->Encode(data, length, &out, &coded, false) == QLIB_S_OK) {
        buffer->Resize(coded);
        return buffer;
    }
    // The room was too small: measure and encode again at the exact size.
    const uint32_t exact = coder->GetEncodeSize(data, length);
    if (exact == 0) return {};
    buffer->Resize(exact);
    // Fetched again because the Resize may have moved the storage.
    out = buffer->GetData();
    coded = exact;
    if (coder->Encode(data, length, &out, &coded, false) != QLIB_S_OK || coded != exact) return {};
    return buffer;
}

// The counterpart for one trailer entry. A missing page or sequence leaves that node as it is in
// dest, while the two Binary items are written in any case.
bool SnapshotToNode(const QLibScenario::SaveSnapshot& snapshot, IQCDBNode* dest) {
    if (!dest) return false;
    IQCDBNode* page = dest->GetNode("page");
    if (page && snapshot.page) page->CopyFrom(snapshot.page.Get());
    IQCDBNode* sequence = dest->GetNode("sequence");
    if (sequence && snapshot.sequence) sequence->CopyFrom(snapshot.sequence.Get());
    PutStream(dest, "local", snapshot.local.Get());
    PutStream(dest, "thumbnail", snapshot.thumbnail.Get());
    return true;
}

// Everything is built in memory first, so a failure up to the packing leaves the stream untouched;
// only a failing write can leave part of a record behind. The record starts at the stream's
// current position.
HRESULT WriteSaveRecord(IQScPlayer* player, IQStream* stream, const char* kind,
                        const QLibScenario::SaveSnapshot& snapshot, IQCDBNode* info) {
    if (!stream) return QLIB_E_FAIL;
    // The body tree.
    ref_ptr<IQCDBNode> body = CreateCDBNode();
    if (!body) return QLIB_E_FAIL;
    if (snapshot.page) body->GetNode("page")->CopyFrom(snapshot.page.Get());
    if (snapshot.local) {
        // Load reads from the current position, so the stream is rewound first; its old position
        // is not restored.
        snapshot.local->Seek(0);
        body->GetNode("local")->Load(snapshot.local.Get());
    } else {
        // The result is dropped on purpose: the call is there to give the body a "local" node even
        // when the snapshot has none.
        body->GetNode("local");
    }
    const size_t pages = snapshot.recentPages.size();
    for (size_t i = 0; i < pages; ++i) {
        // The numbers run against the order of the list: of three recent pages the first becomes
        // history/2 and the last history/0.
        const std::string name = QLibFormatString("history/%d", int(pages - 1 - i));
        body->GetNode(name.c_str())->CopyFrom(snapshot.recentPages[i].Get());
    }
    if (snapshot.sequence) body->GetNode("sequence")->CopyFrom(snapshot.sequence.Get());
    std::vector<uint8_t> image = TreeImage(body.Get());
    if (image.empty()) return QLIB_E_FAIL;

    // The header and the information section.
    SaveRecordHeader header;
    // Copies kMagicSize bytes and not sizeof(kMagic), which would include the terminating NUL and
    // reach into the name field.
    std::memcpy(header.bytes, kMagic, kMagicSize);
    PutText(header.bytes + kAppNameOffset, ReadCDBText(SystemTree(player), treepath::kAppName));
    PutText(header.bytes + kKindOffset, kind ? std::string(kind) : std::string("SaveData"));
    // Must come after the magic and both texts, since it sums over them. The fields set from here
    // on lie outside the sum.
    header.SetU32(kChecksumOffset, HeaderChecksum(header.bytes));
    header.SetU32(kBodySizeOffset, uint32_t(image.size()));
    std::vector<uint8_t> infoImage;
    if (info) {
        infoImage = TreeImage(info);
        // Going on would store a size of 0, which readers take as a record without information,
        // and the loss would go unnoticed.
        if (infoImage.empty()) return QLIB_E_FAIL;
    }
    header.SetU32(kInfoSizeOffset, uint32_t(infoImage.size()));
    if (snapshot.thumbnail) {
        // The size comes from the configuration, not from the picture. Without a thumbnail both
        // fields stay 0, and HasThumbnail then reports none.
        header.SetU32(kThumbWidthOffset, uint32_t(ReadCDBLong(SystemTree(player), treepath::kSavedataThumbnailSizeCx)));
        header.SetU32(kThumbHeightOffset,
                      uint32_t(ReadCDBLong(SystemTree(player), treepath::kSavedataThumbnailSizeCy)));
    }

    // The body is packed and enciphered.
    ref_ptr<IQBuffer> packed = PackSaveBody(image.data(), uint32_t(image.size()));
    if (!packed) return QLIB_E_FAIL;
    header.SetU32(kStoredBodySizeOffset, packed->GetSize());
    // Enciphering works in place and keeps the length, so the stored size set just before still
    // holds. Packing has to come first: readers decipher, then unpack.
    CipherBody(player, packed->GetData(), packed->GetSize(), true);

    // Everything is written out, every count checked.
    std::vector<uint8_t> thumb = snapshot.thumbnail ? StreamBytes(snapshot.thumbnail.Get()) : std::vector<uint8_t>();
    // The && chain is the layout on the stream and stops at the first short write. The thumbnail's
    // length word is written even when it is 0, because ReadSaveThumbnail expects it in every
    // record.
    bool ok = WriteAll(stream, header.bytes, kHeaderSize) && WriteAll(stream, infoImage.data(), infoImage.size()) &&
              WriteU32(stream, uint32_t(thumb.size())) && WriteAll(stream, thumb.data(), thumb.size()) &&
              WriteAll(stream, packed->GetData(), packed->GetSize());
    return ok ? QLIB_S_OK : QLIB_E_FAIL;
}

// Belongs directly behind a finished record, at the stream's current position. An empty image is
// refused because ReadTrailer reports a length of 0 as a fault.
HRESULT WriteTrailer(IQStream* stream, IQCDBNode* trailer) {
    if (!stream || !trailer) return QLIB_E_FAIL;
    std::vector<uint8_t> image = TreeImage(trailer);
    if (image.empty()) return QLIB_E_FAIL;
    return WriteU32(stream, uint32_t(image.size())) && WriteAll(stream, image.data(), image.size()) ? QLIB_S_OK
                                                                                                    : QLIB_E_FAIL;
}

HRESULT ReadSaveHeader(IQScPlayer* player, IQStream* stream, SaveRecordHeader& header) {
    return ReadSaveHeader(stream, ReadCDBText(SystemTree(player), treepath::kAppName), header);
}

HRESULT ReadSaveHeader(IQStream* stream, const std::string& appName, SaveRecordHeader& header) {
    // A short read may already have overwritten part of header, so its contents mean nothing after
    // a failure.
    if (!stream || !ReadExact(stream, header.bytes, kHeaderSize)) return QLIB_E_FAIL;
    return CheckSaveHeader(header, appName);
}

HRESULT CheckSaveHeader(const SaveRecordHeader& header, const std::string& appName) {
    if (std::memcmp(header.bytes, kMagic, kMagicSize) != 0) return QLIB_E_FAIL;
    // The field against the current name, up to the first NUL of either (at most 256).
    const std::string stored = header.AppName();
    // The current name is cut the way PutText cut it on writing; otherwise a name of 300 bytes
    // would not match its own record, which holds the first 256.
    if (stored != appName.substr(0, std::min<size_t>(appName.size(), kTextField))) return QLIB_E_FAIL;
    if (HeaderChecksum(header.bytes) != header.U32(kChecksumOffset)) return QLIB_E_FAIL;
    return QLIB_S_OK;
}

// Names one section only: when the information and the body are both over, the information is
// reported.
std::string OversizedSection(const SaveRecordHeader& header) {
    auto over = [](const char* what, uint32_t size, uint32_t limit) {
        return QLibFormatString("%sが大きすぎます。（%uバイト、上限%uバイト）", what, unsigned(size), unsigned(limit));
    };
    if (header.InfoSize() > inputlimit::kSaveInfoBytes)
        return over("セーブ情報", header.InfoSize(), inputlimit::kSaveInfoBytes);
    // Both sizes lead to an allocation, the packed bytes and the unpacked ones, so the larger of
    // the two is held to the limit.
    const uint32_t body = std::max(header.StoredBodySize(), header.BodySize());
    if (body > inputlimit::kSaveBodyBytes) return over("ゲームの状態", body, inputlimit::kSaveBodyBytes);
    return {};
}

std::string OversizedTrailer(uint32_t length) {
    if (length <= inputlimit::kSaveTrailerBytes) return {};
    return QLibFormatString("バックログの記録が大きすぎます。（%uバイト、上限%uバイト）", unsigned(length),
                            unsigned(inputlimit::kSaveTrailerBytes));
}

// The stream must stand right behind the header. Only an oversized section or a refused tree fills
// problem; a section cut short fails without a text.
HRESULT ReadSaveInfoPart(IQStream* stream, const SaveRecordHeader& header, bool skip, ref_ptr<IQCDBNode>* info,
                         std::string* problem) {
    const uint32_t size = header.InfoSize();
    if (size > inputlimit::kSaveInfoBytes) {
        if (problem) *problem = OversizedSection(header);
        return QLIB_E_FAIL;
    }
    if (size > Remaining(stream)) return QLIB_E_FAIL;
    if (skip || size == 0) {
        // Leaves the stream at the thumbnail's length word. *info is not touched on this path, so
        // the caller should pass it in empty.
        stream->Seek(stream->Tell() + size);
        return QLIB_S_OK;
    }
    std::vector<uint8_t> bytes(size);
    if (!ReadExact(stream, bytes.data(), size)) return QLIB_E_FAIL;
    ref_ptr<IQCDBNode> tree = LoadTree(bytes, problem);
    if (!tree) return QLIB_E_FAIL;
    if (info) *info = tree;
    return QLIB_S_OK;
}

uint32_t ThumbnailByteLimit(uint32_t width, uint32_t height) {
    constexpr uint64_t kHeaders = 64u << 10;
    // The first cast widens the whole product before it is formed. For 160 x 120 the result is 160
    // * 120 * 3 * 2 = 115200, plus 65536, so 180736 bytes.
    const uint64_t limit = uint64_t(width) * height * 3 * 2 + kHeaders;
    return uint32_t(std::min<uint64_t>(limit, kMaxSection));
}

uint32_t ThumbnailByteLimit(IQScPlayer* player) {
    IQCDBNode* system = SystemTree(player);
    const int32_t width = ReadCDBLong(system, treepath::kSavedataThumbnailSizeCx);
    const int32_t height = ReadCDBLong(system, treepath::kSavedataThumbnailSizeCy);
    // A negative setting counts as 0, leaving just the 65536 bytes of header room; cast directly,
    // -1 would become 4294967295.
    return ThumbnailByteLimit(uint32_t(std::max(width, 0)), uint32_t(std::max(height, 0)));
}

// A thumbnail over limit is not an error: the result is still S_OK with the stream at the body, so
// the save can load without its picture. Callers that care look at *refused.
HRESULT ReadSaveThumbnail(IQStream* stream, std::vector<uint8_t>* jpeg, uint32_t limit, bool* refused) {
    if (refused) *refused = false;
    if (jpeg) jpeg->clear();
    uint32_t length = 0;
    if (!ReadU32(stream, &length)) return QLIB_E_FAIL;
    // These failures differ from being over limit: a length that runs past the stream leaves no
    // known place where the body starts.
    if (length > Remaining(stream) || length > kMaxSection) return QLIB_E_FAIL;
    const bool tooLarge = length > limit;
    if (refused) *refused = tooLarge;
    if (!jpeg || tooLarge) {
        stream->Seek(stream->Tell() + length);
        return QLIB_S_OK;
    }
    jpeg->assign(length, 0);
    return ReadExact(stream, jpeg->data(), length) ? QLIB_S_OK : QLIB_E_FAIL;
}

// Sections have to be read in order, so the stream must already be past the thumbnail. The steps
// undo the writer's in reverse: decipher, unpack, load, each held to the sizes in the header.
ref_ptr<IQCDBNode> ReadSaveBody(IQScPlayer* player, IQStream* stream, const SaveRecordHeader& header,
                                uint32_t recentPageLimit, std::deque<QLibScenario::SaveSnapshot>* snapshots,
                                std::string* oversized, std::string* leftOut) {
    if (leftOut) leftOut->clear();
    // The body, through sections 1-4.
    const uint32_t stored = header.StoredBodySize(), size = header.BodySize();
    if (stored > inputlimit::kSaveBodyBytes || size > inputlimit::kSaveBodyBytes) {
        if (oversized) *oversized = OversizedSection(header);
        return {};
    }
    if (stored == 0 || size == 0 || stored > Remaining(stream)) return {};
    std::vector<uint8_t> packed(stored);
    if (!ReadExact(stream, packed.data(), stored)) return {};
    CipherBody(player, packed.data(), packed.size(), false);
    ref_ptr<IQBuffer> plain = UnpackLZSS(packed.data(), stored, size);
    // A wrong key or damaged bytes show up here or in the load below, since the unpacked size and
    // the count the tree consumes must both equal bodySize.
    if (!plain || plain->GetSize() != size) return {};
    ref_ptr<IQCDBNode> body = CreateCDBNode();
    if (!body || body->LoadFromBuffer(plain.Get()) != size) return {};

    // The trailer (section 5) is optional: one that is cut, empty, over its limit or does
    // not load is left out, and the game loads without its backlog (leftOut says why).
    // What follows a whole trailer is passed over.
    if (!snapshots) return body;
    std::vector<uint8_t> bytes;
    std::string why = ReadTrailer(stream, &bytes);
    // Empty bytes with an empty reason mean that there was no trailer, so no load is tried and
    // nothing is reported as broken.
    ref_ptr<IQCDBNode> trailer = bytes.empty() ? ref_ptr<IQCDBNode>() : LoadTree(bytes);
    if (why.empty() && !bytes.empty() && !trailer) why = "バックログの記録が壊れています。";
    if (!why.empty()) {
        if (leftOut) *leftOut = why;
        return body;
    }
    if (!trailer) return body;
    // Entries are looked up as "0", "1" and so on up to the first gap: with "0", "1" and "3"
    // present, "3" is not reached.
    for (int i = 0;; ++i) {
        IQCDBNode* child = trailer->FindChild(std::to_string(i).c_str());
        if (!child) break;
        QLibScenario::SaveSnapshot snapshot;
        // An entry that MakeSnapshot refuses is skipped and the later ones move up one place.
        // Snapshots are appended, so what the caller's list already held stays in front.
        if (MakeSnapshot(child, snapshot, recentPageLimit)) snapshots->push_back(std::move(snapshot));
    }
    return body;
}

}  // namespace saverecord
