/*
 * Turns an in-memory byte stream into a checksummed, enciphered file and back. Loading goes from
 * Load to Unseal, which validates the header, deciphers the body and checks its sum before the
 * stream receives anything; saving goes from Flush to Save to Seal, with the safe file stream
 * replacing the target on commit. The remembered path marks a pending write-back, which the
 * destructor or the next Load carries out. The default key is shared by all streams under one
 * mutex.
 */
#include "storage/seal_stream.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "core/tsan_unwatched.h"
#include "storage/le_bytes.h"
#include "storage/safe_file.h"
#include "storage/secure_bf.h"

namespace {

constexpr char kMagic[4] = {'Y', 'R', 'W', '\0'};

std::mutex g_keyLock;
// Built on first use, so it is ready even for a stream constructed during static initialisation.
// Callers hold g_keyLock.
std::string& DefaultKeyStorage() {
    static std::string key = "FernMistKo";
    return key;
}

}  // namespace

// Unwatched by ThreadSanitizer, as the cipher is (core/tsan_unwatched.h).
QLIB_TSAN_UNWATCHED uint32_t SealChecksum(const void* data, uint32_t length) {
    const auto* b = static_cast<const uint8_t*>(data);
    uint32_t sum = 0;
    uint32_t index = 0;  // i mod 253
    for (uint32_t i = 0; i < length; ++i) {
        // For the bytes 5, 5, 5 the sum is 5 + 6 + 7 = 18.
        sum += b[i] + index;
        if (++index == 253) index = 0;
    }
    return sum;
}

void QLibSealStream::SetDefaultKey(const std::string& key) {
    if (key.empty()) return;
    std::lock_guard<std::mutex> lock(g_keyLock);
    DefaultKeyStorage() = key;
}

std::string QLibSealStream::GetDefaultKey() {
    std::lock_guard<std::mutex> lock(g_keyLock);
    return DefaultKeyStorage();
}

// The key is fixed here; a later SetDefaultKey does not affect this stream.
QLibSealStream::QLibSealStream(const char* key) : m_key(key && *key ? key : GetDefaultKey()) {}

QLibSealStream::~QLibSealStream() { Flush(); }

bool QLibSealStream::Flush() {
    if (m_path.empty()) return true;
    // Taken out before saving: Seal clears m_path while Save still uses the name, and a failed
    // save is not tried again by the destructor.
    const std::string path = std::move(m_path);
    m_path.clear();
    if (GetSize() == 0) return true;  // nothing to keep; an existing file stays as it is
    return Save(path.c_str()) != 0;
}

bool QLibSealStream::Load(const char* path, bool readOnly, uint32_t maxBody) {
    Flush();
    // Write-back remembers the path also for a file that does not exist yet: it is
    // a new, empty content that is saved there later.
    if (!readOnly && path) m_path = path;
    QLibFileStream file;
    if (!file.Open(path, "rb")) return !readOnly;
    return Unseal(&file, maxBody);
}

bool QLibSealStream::Unseal(IQStream* source, uint32_t maxBody, uint32_t* oversized) {
    if (oversized) *oversized = 0;
    if (!source) return false;
    uint8_t header[kHeaderSize];
    if (source->Read(header, kHeaderSize) != kHeaderSize) return false;
    if (std::memcmp(header, kMagic, 4) != 0) return false;
    const uint32_t checksum = le_bytes::Load32(header + 4);
    const uint32_t bodySize = le_bytes::Load32(header + 8);
    if (bodySize > maxBody) {
        if (oversized) *oversized = bodySize;
        return false;
    }
    // The size comes from the file: it must fit in what the source holds before
    // anything is allocated.
    const uint32_t sourceSize = source->GetSize();
    const uint32_t sourcePos = source->Tell();
    // The first test keeps the subtraction from wrapping. With a 100-byte source read up to 12, a
    // body of 88 passes and 89 is refused.
    if (sourcePos > sourceSize || bodySize > sourceSize - sourcePos) return false;
    std::unique_ptr<uint8_t[]> body(new uint8_t[bodySize ? bodySize : 1]);
    if (source->Read(body.get(), bodySize) != bodySize) return false;
    QLibSecureBf cipher(m_key);
    cipher.DecipherInPlace(body.get(), bodySize);
    // Damaged content is not handed to the caller.
    if (SealChecksum(body.get(), bodySize) != checksum) return false;
    Write(body.get(), bodySize);
    Seek(0);
    return true;
}

bool QLibSealStream::SealedFileSize(const uint8_t* header, uint64_t* size) {
    if (std::memcmp(header, kMagic, 4) != 0) return false;
    *size = uint64_t(kHeaderSize) + le_bytes::Load32(header + 8);
    return true;
}

uint32_t QLibSealStream::Seal(IQStream* destination) {
    const uint32_t size = GetSize();
    if (size == 0 || !destination) return 0;
    m_path.clear();
    // Enciphering works on a copy, so the stream's own content stays plain and usable.
    std::unique_ptr<uint8_t[]> body(new uint8_t[size]);
    const uint32_t position = Tell();
    Seek(0);
    const uint32_t got = Read(body.get(), size);
    Seek(position);
    if (got != size) return 0;
    uint8_t header[kHeaderSize];
    std::memcpy(header, kMagic, 4);
    // Summed before enciphering, because Unseal compares after deciphering.
    le_bytes::Store32(header + 4, SealChecksum(body.get(), size));
    le_bytes::Store32(header + 8, size);
    QLibSecureBf cipher(m_key);
    cipher.EncipherInPlace(body.get(), size);
    const uint32_t written = destination->Write(header, kHeaderSize);
    return written + destination->Write(body.get(), size);
}

uint32_t QLibSealStream::Save(const char* path) {
    const uint32_t size = GetSize();
    if (size == 0) return 0;
    QLibSafeFileStream file;
    if (!file.Open(path, "wb")) return 0;
    const uint32_t written = Seal(&file);
    // The sum is 64-bit so that a huge size cannot wrap. Returning without Commit lets the file's
    // destructor remove the temporary.
    if (written != uint64_t{kHeaderSize} + size || !file.Commit()) return 0;
    return written;
}
