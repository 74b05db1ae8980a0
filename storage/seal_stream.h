// Sealed files: a 12-byte header {"YRW" and NUL, SealChecksum of the plain body, body
// size} and the body enciphered with QLibSecureBf (whole 8-byte blocks; the tail of up
// to 7 bytes stays plain). All numbers little-endian. The checksum only detects damage.
//
// QLibSealStream is a growable memory stream that loads its content from a sealed
// file or stream and writes it back in sealed form.
#pragma once
#include <cstdint>
#include <string>

#include "storage/stream.h"

// Sum of (b[i] + i mod 253) over the bytes, in wrapping 32-bit arithmetic.
uint32_t SealChecksum(const void* data, uint32_t length);

class QLibSealStream : public QLibMemStream {
public:
    static constexpr uint32_t kHeaderSize = 12;
    static constexpr uint32_t kAnySize = UINT32_MAX;  // no bound but what the source holds

    // key: the cipher key; null (or empty) takes the default key.
    explicit QLibSealStream(const char* key = nullptr);
    // Flush, then the memory stream goes.
    ~QLibSealStream() override;

    // The key sealed streams use when none is given; "FernMistKo" unless changed.
    // Files sealed under one key open only under the same key.
    static void SetDefaultKey(const std::string& key);  // an empty key is ignored
    static std::string GetDefaultKey();

    // Saves content loaded earlier for write-back, then reads the sealed file at path.
    // readOnly false remembers the path for write-back and counts a missing file as
    // a new, empty one (true). False for a missing file (read-only) and everything
    // Unseal refuses, a body declared over maxBody included.
    bool Load(const char* path, bool readOnly, uint32_t maxBody = kAnySize);
    // Reads one sealed file from the source's position and appends the plain body at
    // this stream's position, then rewinds. False, with this stream unchanged, for a
    // short or foreign header, a body larger than the source holds, a short body or a
    // wrong checksum. Nothing after the body is read. A body declared over maxBody is
    // refused before a byte of it is read or held; *oversized (when given) then receives
    // the declared size, 0 otherwise.
    bool Unseal(IQStream* source, uint32_t maxBody = kAnySize, uint32_t* oversized = nullptr);
    // Writes the whole content sealed at the destination's position; the bytes
    // written (12 + size), 0 for empty content. The stream's position is kept; the
    // write-back path is forgotten when the content is not empty.
    uint32_t Seal(IQStream* destination);
    // The size of the whole sealed file a header (its first kHeaderSize bytes) begins:
    // the header and the body it declares. False for a header of another kind of file.
    static bool SealedFileSize(const uint8_t* header, uint64_t* size);
    // Replaces the file at path with the sealed content, through a temporary file in
    // the same folder. Empty content writes nothing and leaves an existing file alone.
    // The bytes written, 0 when nothing was written.
    uint32_t Save(const char* path);
    // Saves to the remembered path (if any) and forgets it. False only when a save was
    // due and failed.
    bool Flush();

    const std::string& GetKey() const { return m_key; }
    const std::string& GetWriteBackPath() const { return m_path; }

private:
    std::string m_path;
    std::string m_key;
};
