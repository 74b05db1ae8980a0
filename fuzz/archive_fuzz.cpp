// Archives from arbitrary bytes. The index of a real archive is compressed and
// enciphered, so random bytes rarely get past it; the input is therefore used twice:
// once as it is (header parsing), and once as the plain index and data region of an
// archive built around it, whose every entry is then opened and read.
#include <cstdint>
#include <cstring>
#include <vector>

#include "storage/archive.h"
#include "storage/archive_cipher.h"
#include "storage/archive_format.h"

namespace {

void Exercise(const uint8_t* bytes, size_t size) {
    ref_ptr<QLibMemStream> s = MakeRef<QLibMemStream>();
    if (size) s->Write(bytes, static_cast<uint32_t>(size));
    s->Seek(0);
    ref_ptr<QLibArchive> a = MakeRef<QLibArchive>();
    if (a->Open(s.Get()) != QLIB_S_OK) return;
    a->CheckIntegrity();
    uint8_t buf[700];
    for (uint32_t i = 0; i < a->GetEntryCount() && i < 256; ++i) {
        ArchiveEntry e;
        uint64_t h = 0;
        if (!a->GetEntry(i, &e, &h)) continue;
        IQStream* entry = nullptr;
        if (a->OpenEntry(e, h, &entry) != QLIB_S_OK) continue;
        entry->Seek(e.sizeField % 997);
        while (entry->Read(buf, sizeof buf)) {}
        entry->Release();
    }
    a->OpenStream("a.png", nullptr);
    IQStream* named = nullptr;
    if (a->OpenStream("a.png", &named) == QLIB_S_OK) named->Release();
    a->Verify({});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    Exercise(data, size);
    if (size < 8) return 0;

    // data[0..1]: bucket count, data[2..3]: entry count, data[4..7]: index bytes given.
    const uint32_t buckets = (data[0] | (data[1] << 8)) % 64;
    const uint32_t entries = (data[2] | (data[3] << 8)) % 64;
    uint32_t indexLength = data[4] | (data[5] << 8) | (data[6] << 16) | (uint32_t(data[7]) << 24);
    const uint8_t* rest = data + 8;
    const size_t restSize = size - 8;
    indexLength = static_cast<uint32_t>(indexLength % (restSize + 1));
    ref_ptr<IQBuffer> z = DeflateBuffer(rest, indexLength);
    if (!z) return 0;
    ArchiveCipher(kArchiveIndexKey, z->GetData(), z->GetSize(), true);
    QLibArchiveHeader120 h;
    std::memcpy(h.magic, ArchiveMagic(kArchiveVersion110), 12);
    h.bucketCount = buckets;
    h.entryCount = entries;
    h.indexSize = z->GetSize();
    h.headerSize = kArchiveHeaderSize110;
    std::vector<uint8_t> archive(kArchiveHeaderSize110);
    EncodeArchiveHeader(h, kArchiveVersion110, archive.data());
    archive.insert(archive.end(), z->GetData(), z->GetData() + z->GetSize());
    archive.insert(archive.end(), rest + indexLength, rest + restSize);
    Exercise(archive.data(), archive.size());
    return 0;
}
