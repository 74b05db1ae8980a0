// Save records: the file (or memory stream) that holds one saved game.
//
// Five sections, back to back, all numbers 32-bit little-endian:
//   1. header, 620 bytes (SaveRecordHeader below)
//   2. information tree: YWDB image, infoSize bytes (0 = none), plain
//   3. thumbnail: u32 T, then T bytes of a JPEG file (T = 0: none)
//   4. body: YWDB image of {page, local, history/%d, sequence}, LZSS-packed, then
//      Blowfish-enciphered (whole 8-byte blocks) under the text of the system item
//      "app/productname_a"; storedBodySize bytes, bodySize bytes once unpacked
//   5. optional trailer: u32 L, then a YWDB image of the backlog snapshots "%d"
//
// The body cipher key is a plain text of the application's configuration: it only
// keeps the body from being read at a glance and protects nothing. It stays because
// existing records are enciphered that way.
//
// Readers check every size against the bytes the stream still holds and against a
// cap before they allocate; a damaged or foreign record fails as a whole, except for
// the optional trailer: a record whose trailer cannot be read loads without it.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/input_limits.h"
#include "core/ref_ptr.h"
#include "scenario/scenario_player.h"
#include "storage/cdb_node.h"
#include "storage/stream.h"

class IQBg;

namespace saverecord {

constexpr uint32_t kHeaderSize = 620;
constexpr uint32_t kMagicSize = 20;
constexpr char kMagic[] = "SAVEDATA_Ver_2.00 \r\n";  // 20 bytes, stored without NUL
constexpr uint32_t kAppNameOffset = 20;
constexpr uint32_t kKindOffset = 276;
constexpr uint32_t kTextField = 256;
constexpr uint32_t kChecksumOffset = 532;
constexpr uint32_t kBodySizeOffset = 536;
constexpr uint32_t kStoredBodySizeOffset = 540;
constexpr uint32_t kReservedOffset = 544;
constexpr uint32_t kInfoSizeOffset = 608;
constexpr uint32_t kThumbWidthOffset = 612;
constexpr uint32_t kThumbHeightOffset = 616;
// Largest thumbnail section a reader accepts; the other sections have the limits of
// core/input_limits.h, and a thumbnail is held to the game's thumbnail size below.
constexpr uint32_t kMaxSection = 256u << 20;

// The 620 header bytes with typed access.
struct SaveRecordHeader {
    uint8_t bytes[kHeaderSize] = {};

    uint32_t U32(uint32_t offset) const;
    void SetU32(uint32_t offset, uint32_t value);
    uint32_t BodySize() const { return U32(kBodySizeOffset); }
    uint32_t StoredBodySize() const { return U32(kStoredBodySizeOffset); }
    uint32_t InfoSize() const { return U32(kInfoSizeOffset); }
    uint32_t ThumbnailWidth() const { return U32(kThumbWidthOffset); }
    uint32_t ThumbnailHeight() const { return U32(kThumbHeightOffset); }
    // The kind field up to its first NUL (at most 256 bytes).
    std::string Kind() const;
    std::string AppName() const;
};

// Sum over i = 0..531 of i * byte[i], modulo 2^32.
uint32_t HeaderChecksum(const uint8_t* header);

// Decodes a thumbnail's JPEG bytes into a new picture (one reference for the caller)
// through *out; false when it cannot. The picture library installs one; without it
// thumbnails are read past and no picture is handed out.
using ThumbnailDecoder = bool (*)(IQStream* jpeg, IQBg** out);
void SetThumbnailDecoder(ThumbnailDecoder decoder);
ThumbnailDecoder GetThumbnailDecoder();

// Section 1-4 writer. kind null stores "SaveData". Fails (E_FAIL) when the body cannot
// be built or packed, or when the stream takes fewer bytes than given.
HRESULT WriteSaveRecord(IQScPlayer* player, IQStream* stream, const char* kind,
                        const QLibScenario::SaveSnapshot& snapshot, IQCDBNode* info);
// Appends a trailer (u32 length and the tree's YWDB image); E_FAIL on a short write.
HRESULT WriteTrailer(IQStream* stream, IQCDBNode* trailer);

// Reads and checks the header: 620 bytes, magic, "app/name", checksum.
HRESULT ReadSaveHeader(IQScPlayer* player, IQStream* stream, SaveRecordHeader& header);
// The same checks against an application name read beforehand (the system item
// "app/name"), for readers off the main thread.
HRESULT ReadSaveHeader(IQStream* stream, const std::string& appName, SaveRecordHeader& header);
// The checks of a header already read (magic, name, checksum): S_OK or E_FAIL.
HRESULT CheckSaveHeader(const SaveRecordHeader& header, const std::string& appName);
// Why the header declares a section larger than a save of this game can hold (the
// information over inputlimit::kSaveInfoBytes, the body, stored or unpacked, over
// inputlimit::kSaveBodyBytes), in the player's words with the size; empty when the
// declared sizes fit. Readers refuse such a record without reading the section.
std::string OversizedSection(const SaveRecordHeader& header);
// The same for a trailer of length bytes (over inputlimit::kSaveTrailerBytes).
std::string OversizedTrailer(uint32_t length);

// Section 2. With skip the stream moves past it. Otherwise *info receives the tree
// (none when infoSize is 0). E_FAIL when the section runs past the end of the
// stream, is larger than the cap, or does not load as a whole tree.
// problem: when given, the reason an information tree is refused goes there, not to
// the error channel (the caller names the file to the player).
HRESULT ReadSaveInfoPart(IQStream* stream, const SaveRecordHeader& header, bool skip, ref_ptr<IQCDBNode>* info,
                         std::string* problem = nullptr);
// The most bytes the JPEG of a thumbnail of width x height pixels takes: twice its
// pixels in 24-bit colour (what the highest quality gives a noisy picture stays well
// below) and room for the file's headers; never more than kMaxSection.
uint32_t ThumbnailByteLimit(uint32_t width, uint32_t height);
// The same for the game's thumbnail size (system items "savedata/thumbnail_size_cx" and
// "savedata/thumbnail_size_cy").
uint32_t ThumbnailByteLimit(IQScPlayer* player);
// Section 3. jpeg (may be null) receives the T bytes; E_FAIL when the length word is
// missing or T runs past the end of the stream. T above limit (more than a thumbnail of
// the game's size can take) is passed over unread: jpeg stays empty and *refused (when
// given) is set. The stream ends up after the section.
HRESULT ReadSaveThumbnail(IQStream* stream, std::vector<uint8_t>* jpeg, uint32_t limit = kMaxSection,
                          bool* refused = nullptr);
// Whether the header and the thumbnail bytes make a picture to decode.
inline bool HasThumbnail(const SaveRecordHeader& h, const std::vector<uint8_t>& jpeg) {
    return h.ThumbnailWidth() != 0 && h.ThumbnailHeight() != 0 && !jpeg.empty();
}
// Section 4 and the trailer. The body tree, or none when the body is short, larger
// than its limit, does not decipher, unpack to bodySize bytes or load. A section over
// its limit is refused before a byte of it is read, and oversized (when given) receives
// why. The trailer is optional and never refuses the record: with snapshots its
// snapshots (index 0 the newest) go to *snapshots, and a trailer that is cut, empty,
// over its limit or does not load is left out, leftOut (when given) receiving why. Bytes
// after a whole trailer are passed over. Without snapshots the trailer is not read.
ref_ptr<IQCDBNode> ReadSaveBody(IQScPlayer* player, IQStream* stream, const SaveRecordHeader& header,
                                uint32_t recentPageLimit, std::deque<QLibScenario::SaveSnapshot>* snapshots,
                                std::string* oversized = nullptr, std::string* leftOut = nullptr);

// The LZSS image of the bytes (sized exactly); none on failure.
ref_ptr<IQBuffer> PackSaveBody(const uint8_t* data, uint32_t length);

// Snapshot -> trailer entry: "page" and "sequence" copies, Binary "local" and
// "thumbnail" holding the streams' bytes (MakeSnapshot in checkpoint.h reads one back).
bool SnapshotToNode(const QLibScenario::SaveSnapshot& snapshot, IQCDBNode* dest);

// The record of an earlier point of the game: backlog snapshot i + 1 with the backlog
// pages i + 2 ... as its recent pages, no kind and no information, followed by the
// snapshots i + 1 ... renumbered from 0. E_FAIL (nothing written) when there is no
// snapshot i + 1, or when the stream does not take the bytes.
HRESULT WriteHistoryRecord(IQScPlayer* player, IQStream* stream, uint32_t i);

// The YWDB image of a tree (empty when it cannot be built).
std::vector<uint8_t> TreeImage(IQCDBNode* node);
// The whole content of a stream (position kept).
std::vector<uint8_t> StreamBytes(IQStream* stream);
// Reads exactly count bytes; false on a short read.
bool ReadExact(IQStream* stream, void* buffer, uint32_t count);
// Bytes between the position and the end.
uint32_t Remaining(IQStream* stream);
// The trailer of backlog snapshots (section 5), the stream at its start: why it cannot
// be read (cut short, empty, over its limit), in the player's words; empty when there
// is none at all or its length word and that many bytes are there. image (may be null)
// receives the tree image's bytes; a stream positioned after them, or after the word
// when image is null.
std::string ReadTrailer(IQStream* stream, std::vector<uint8_t>* image);

}  // namespace saverecord
