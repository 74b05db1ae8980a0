// PGX: the engine's lossless picture stream, carried inside JGX files.
//
//   offset 0  "PGX\0"
//          4  the true first 4 bytes of the packed payload
//          8  width, 12 height (signed)
//         16  flags: 0x1 alpha, 0x10000000 an attachment block follows the header
//         20  packed size (payload bytes), 24 and 28 zero
//         32  [attachment block: one sealed stream under the default key]
//    then     the LZSS form of width x height x 4 pixel bytes (B, G, R, A, rows top
//             first), its first 4 bytes replaced by random bytes
//
// The attachment list (also the plain content of a JPEG APP15 segment): u32 count,
// then per item u32 name length, the name, u32 data size, the data.
#pragma once
#include "image/bg_loader.h"

constexpr uint32_t kPgxHeaderSize = 32;
constexpr uint32_t kPgxFlagAlpha = 0x1;
constexpr uint32_t kPgxFlagAttachments = 0x10000000;

class QLibPGXLoader : public QLibBgLoaderBase<IQBgLoader> {
public:
    HRESULT CanLoad(IQStream* stream) override;
    HRESULT GetInfo(IQStream* stream, BgLoadInfo* info) override;
    // 0 with the picture, the stream behind the payload; 0x80004005 with the stream
    // where it was for a damaged header, a packed size below 4 or beyond the stream,
    // or a payload that does not fill the picture.
    HRESULT Load(IQStream* stream, IQBg** out, bool useDIB) override;

    // Clears the picture's attachments, then unseals the attachment block at the
    // stream's position and stores its items. False (and no attachments) when the
    // block does not unseal or its list is damaged. The stream stands behind the block
    // when it unsealed.
    static bool ReadAttachments(IQBg* picture, IQStream* stream);
};

class QLibPGXSaver : public QLibUnknown<IQBgSaver> {
public:
    // 1 when everything was written, 0x80004005 otherwise. options is not read.
    HRESULT Save(IQStream* stream, IQBg* picture, const char* options) override;

    // Writes the picture's attachments as one sealed block; false on a short write.
    static bool WriteAttachments(IQStream* stream, IQBg* picture);
};

// Reads an attachment list from the position of plain (to its end) into the picture
// (adding to what it has). Every count is checked against the bytes that remain;
// false at the first that does not fit.
bool ReadBgAttachmentList(IQBg* picture, IQStream* plain);
// Writes the picture's attachments as a list; false on a short write.
bool WriteBgAttachmentList(IQStream* plain, IQBg* picture);
