/*
 * Parses the document's structure first and decodes pixels later. Open walks the sections in file
 * order, notes where channels and resources lie and fills the lists; CChannel::Load and
 * CPictRsc::GetData seek back to those positions on request. They all share the stream held by
 * CPsdFile and leave its position wherever their reading ended. Channels, layers and resources
 * keep a plain pointer to the CPsdFile, which must stay at its address and outlive their use.
 * CRGBLayer loads the planes of a layer, combines them and releases them again.
 */
#include "image/psd_file.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int64_t kMaxSide = 300000;
// 268,435,456 bytes: 16384 x 16384 just fits, 300000 x 895 does not. The cap also keeps a plane's
// byte count within the 32 bits ReadBytes takes.
constexpr int64_t kMaxPlane = int64_t{1} << 28;
// Rectangle 16, channel count 2, signature and blend key 8, opacity group 4, three length fields
// 12, name length 1. Open uses it to refuse impossible layer counts early.
constexpr uint32_t kMinLayerRecord = 43;  // a record with no channels, masks, ranges or name

int64_t Remaining(IQStream* s) {
    // A position at or past the end counts as nothing left, never as a negative amount.
    const int64_t size = s->GetSize(), pos = s->Tell();
    return pos < size ? size - pos : 0;
}

// Moves forward by n bytes; false when that passes the end of the data.
bool Skip(IQStream* s, int64_t n) {
    if (n < 0 || n > Remaining(s)) return false;
    s->Seek(static_cast<uint32_t>(s->Tell() + n));
    return true;
}

bool ReadBytes(IQStream* s, void* out, uint32_t n) { return n == 0 || s->Read(out, n) == n; }

bool U(IQStream* s, int n, uint32_t* v) { return PsdReadBigEndian(s, n, v); }

bool PlaneSizeOk(int64_t w, int64_t h) {
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPlane;
}

}  // namespace

bool PsdReadBigEndian(IQStream* stream, int n, uint32_t* value) {
    *value = 0;
    // An unsupported width is no error: the value stays 0 and the stream does not move.
    if (n < 1 || n > 4) return true;
    uint8_t b[4];
    if (!ReadBytes(stream, b, uint32_t(n))) return false;
    for (int i = 0; i < n; ++i) *value = (*value << 8) | b[i];
    return true;
}

namespace {

// The byte counts of height PackBits rows (the table before the rows).
bool ReadRowCounts(IQStream* stream, int32_t height, std::vector<int16_t>* counts) {
    // Checked before the resize, so a height the data cannot back allocates nothing.
    if (int64_t(height) * 2 > Remaining(stream)) return false;
    counts->resize(static_cast<size_t>(height));
    for (int32_t r = 0; r < height; ++r) {
        uint32_t v = 0;
        if (!U(stream, 2, &v)) return false;
        (*counts)[size_t(r)] = static_cast<int16_t>(v);
    }
    return true;
}

// PackBits gives at most 128 bytes for a two-byte run packet: 64 bytes per packed byte.
constexpr int64_t kPackBitsMaxRatio = 64;
// Plane bytes beyond what the packed rows can produce that a channel may still have
// (rows left empty stay zero), so that tiny damaged planes still load.
constexpr int64_t kUnproducibleSlack = 65536;

// The most bytes that rows of these counts can write into rows of width bytes.
int64_t ProducibleBytes(const std::vector<int16_t>& counts, int32_t width) {
    // With width 1000, counts of 4 and 100 give 256 + 1000 = 1256: the second row could produce
    // 6400 bytes but is cut to the width.
    int64_t total = 0;
    for (int16_t c : counts)
        if (c > 0) total += std::min<int64_t>(width, int64_t(c) * kPackBitsMaxRatio);
    return total;
}

bool UnpackCountedRows(IQStream* stream, const std::vector<int16_t>& counts, uint8_t* plane, int32_t width) {
    std::vector<uint8_t> packed;
    for (size_t r = 0; r < counts.size(); ++r) {
        const int32_t count = counts[r];
        // Such a row has no packets to read; its bytes keep the zeros the caller filled in.
        if (count <= 0) continue;
        packed.resize(size_t(count));
        if (!ReadBytes(stream, packed.data(), uint32_t(count))) return false;
        uint8_t* out = plane + r * size_t(width);
        int32_t x = 0, i = 0;
        // Packets that would write past the row's width are cut at its end.
        while (i < count) {
            // The signed header picks the packet: -3 repeats the next byte 4 times, 2 copies the
            // next 3 bytes, and -128 does nothing.
            const int8_t h = static_cast<int8_t>(packed[size_t(i)]);
            if (h == -128) {
                i += 1;
            } else if (h < 0) {
                if (i + 1 >= count) break;
                // With 2 bytes left in the row, a run of 4 writes 2. From then on width - x is 0,
                // so later packets are still stepped over but write nothing.
                const int32_t run = std::min<int32_t>(1 - h, width - x);
                if (run > 0) std::memset(out + x, packed[size_t(i) + 1], size_t(run));
                x += std::max(run, 0);
                i += 2;
            } else {
                // Also limited by the packed bytes that are left, so a literal packet cut short by
                // the row's count never reads past the buffer.
                const int32_t n = std::min<int32_t>({h + 1, count - i - 1, width - x});
                if (n > 0) std::memcpy(out + x, &packed[size_t(i) + 1], size_t(n));
                x += std::max(n, 0);
                i += h + 2;
            }
        }
    }
    return true;
}

}  // namespace

bool PsdUnpackRows(IQStream* stream, uint8_t* plane, int32_t width, int32_t height) {
    // An empty rectangle succeeds without touching the stream, not even its count table.
    if (width <= 0 || height <= 0) return true;
    std::vector<int16_t> counts;
    return ReadRowCounts(stream, height, &counts) && UnpackCountedRows(stream, counts, plane, width);
}

uint8_t* CChannel::Load() {
    if (!file) return nullptr;
    // The old plane goes first, so a failed reload leaves the channel empty and pointers from an
    // earlier Load are no longer valid.
    Release();
    IQStream* s = file->GetStream();
    if (!s || !PlaneSizeOk(width, height)) return nullptr;
    // filePosition points at the compression field, not at the pixels; the two bytes read next
    // choose the decoder.
    s->Seek(filePosition);
    uint32_t compression = 0;
    if (!U(s, 2, &compression)) return nullptr;
    const size_t bytes = size_t(width) * size_t(height);
    if (compression != 1) {
        if (int64_t(bytes) > Remaining(s)) return nullptr;
        plane.assign(bytes, 0);
        if (!ReadBytes(s, plane.data(), uint32_t(bytes))) {
            Release();
            return nullptr;
        }
        return plane.data();
    }
    // The plane is allocated only as far as the packed rows can fill it: row counts
    // of zero (or a few bytes each) must not make a small file claim a huge plane.
    std::vector<int16_t> counts;
    if (!ReadRowCounts(s, height, &counts)) return nullptr;
    // For example, 10000 x 10000 needs 100,000,000 bytes, but rows of 2 packed bytes each yield at
    // most 1,280,000 + 65,536, so the load is refused.
    if (int64_t(bytes) > ProducibleBytes(counts, width) + kUnproducibleSlack) return nullptr;
    plane.assign(bytes, 0);
    if (!UnpackCountedRows(s, counts, plane.data(), width)) {
        Release();
        return nullptr;
    }
    return plane.data();
}

bool CLayer::ReadFrom(CPsdFile* f) {
    // Set before Read, which copies it into each new channel; a channel without a file cannot be
    // loaded.
    file = f;
    return f && f->GetStream() && Read(f->GetStream());
}

bool CLayer::Read(IQStream* s) {
    uint32_t t = 0, l = 0, b = 0, r = 0, count = 0;
    if (!U(s, 4, &t) || !U(s, 4, &l) || !U(s, 4, &b) || !U(s, 4, &r) || !U(s, 2, &count)) return false;
    top = int32_t(t);
    left = int32_t(l);
    bottom = int32_t(b);
    right = int32_t(r);
    // Each channel entry takes 6 bytes: a 2-byte id and a 4-byte length.
    if (int64_t(count) * 6 > Remaining(s)) return false;
    // Taken in 64 bits because the difference of two 32-bit edges can overflow. An inverted
    // rectangle gives a negative size, which is kept here and refused later by Load.
    const int64_t w = int64_t(right) - left, h = int64_t(bottom) - top;
    for (uint32_t i = 0; i < count; ++i) {
        auto c = std::make_unique<CChannel>();
        uint32_t id = 0;
        if (!U(s, 2, &id) || !U(s, 4, &c->dataLength)) return false;
        c->id = id;
        c->width = int32_t(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX));
        c->height = int32_t(std::clamp<int64_t>(h, INT32_MIN, INT32_MAX));
        c->file = file;
        channels.push_back(std::move(c));
    }
    if (!Skip(s, 4) || !ReadBytes(s, blendModeKey, 4)) return false;
    blendModeKey[4] = 0;
    uint8_t ocf[4];
    if (!ReadBytes(s, ocf, 4)) return false;
    opacity = ocf[0];
    clipping = ocf[1];
    flags = ocf[2];
    uint32_t extra = 0, mask = 0, ranges = 0, n = 0;
    if (!U(s, 4, &extra) || !U(s, 4, &mask) || !Skip(s, mask) || !U(s, 4, &ranges) || !Skip(s, ranges) || !U(s, 1, &n))
        return false;
    name.assign(n, '\0');
    if (!ReadBytes(s, name.data(), n)) return false;
    // Length byte, name and padding together fill a multiple of 4: n = 5 needs 2 bytes, n = 3
    // none.
    const uint32_t pad = (1 + n) % 4 == 0 ? 0 : 4 - (1 + n) % 4;
    if (!Skip(s, pad)) return false;
    // The rest of the extra data; a length smaller than what it holds is damage.
    const int64_t rest = int64_t(extra) - 8 - mask - ranges - 1 - n - pad;
    // The 8 covers the mask and range length fields, the 1 the name's length byte. With extra =
    // 40, no mask or ranges and n = 5, 40 - 8 - 1 - 5 - 2 leaves 24 bytes to skip.
    return Skip(s, rest);
}

CChannel* CLayer::FindChannel(uint32_t id) {
    // Searched from the back, so a repeated id yields its last channel.
    for (auto it = channels.rbegin(); it != channels.rend(); ++it)
        if ((*it)->id == id) return it->get();
    return nullptr;
}

void CLayer::ReleaseChannelData() {
    // Only the planes go; the positions remain, so Load can decode them again.
    for (auto& c : channels) c->Release();
}

CPictRsc::CPictRsc(CPsdFile* f, uint32_t position, uint32_t resourceId, const char* resourceName, uint32_t bytes)
    : id(resourceId),
      size(bytes),
      name(resourceName ? resourceName : ""),
      hasName(resourceName != nullptr),
      dataPosition(position),
      file(f) {}

uint8_t* CPictRsc::GetData() {
    // Stands in for the data of a resource of size 0, so that null means failure only.
    static uint8_t empty = 0;
    if (loaded) return data.empty() ? &empty : data.data();
    IQStream* s = file ? file->GetStream() : nullptr;
    if (!s) return nullptr;
    s->Seek(dataPosition);
    if (int64_t(size) > Remaining(s)) return nullptr;
    // Read into a local buffer and swapped in when complete, so a failed read leaves the resource
    // unloaded and a later call can try again.
    std::vector<uint8_t> bytes(size);
    if (!ReadBytes(s, bytes.data(), size)) return nullptr;
    data.swap(bytes);
    loaded = true;
    return data.empty() ? &empty : data.data();
}

void CPictRsc::CopyFrom(const CPictRsc& other) {
    id = other.id;
    size = other.size;
    dataPosition = other.dataPosition;
    // The copy shares the file without owning it; if it was not loaded yet, its own first GetData
    // reads from that file's stream.
    file = other.file;
    name = other.name;
    hasName = other.hasName;
    loaded = other.loaded;
    data = other.data;
}

// Destroys the layer, channel and resource objects, so pointers to them, such as the one in a
// CRGBLayer, must not be used after another Open.
void CPsdFile::Clear() {
    channels = 0;
    width = height = 0;
    depth = 0;
    colourMode = -1;
    colourModeData.clear();
    channelNames.clear();
    merged.reset();
    layers.clear();
    resources.clear();
}

int32_t CPsdFile::GetChannelIndex(const char* name) const {
    if (!name) return -1;
    // Exact, case-sensitive comparison, and the first match wins. The list is empty when the
    // document has no names resource, so even "red" then gives -1.
    for (size_t i = 0; i < channelNames.size(); ++i)
        if (channelNames[i] == name) return int32_t(i);
    return -1;
}

uint32_t CPsdFile::Open(IQStream* s) {
    // Runs even for a null stream. A failure further down returns 0 but leaves what was read so
    // far in the lists until the next Open.
    Clear();
    stream.Reset(s);
    if (!s) return 0;
    base = s->Tell();
    uint8_t sig[4];
    uint32_t version = 0, v = 0;
    if (!ReadBytes(s, sig, 4) || std::memcmp(sig, "8BPS", 4) != 0) return 0;
    if (!U(s, 2, &version) || version != 1 || !Skip(s, 6)) return 0;
    uint32_t h = 0, w = 0, mode = 0;
    if (!U(s, 2, &channels) || !U(s, 4, &h) || !U(s, 4, &w) || !U(s, 2, &depth) || !U(s, 2, &mode)) return 0;
    if (h > kMaxSide || w > kMaxSide || channels == 0) return 0;
    height = int32_t(h);
    width = int32_t(w);
    colourMode = mode <= 9 ? int32_t(mode) : -1;

    // Colour mode data.
    if (!U(s, 4, &v)) return 0;
    if (int32_t(v) > 0) {
        if (int64_t(v) > Remaining(s)) return 0;
        colourModeData.resize(v);
        if (!ReadBytes(s, colourModeData.data(), v)) return 0;
    }

    // Image resources.
    if (!U(s, 4, &v)) return 0;
    for (int64_t left = int32_t(v); left > 0;) {
        uint32_t id = 0, n = 0, size = 0;
        if (!ReadBytes(s, sig, 4) || std::memcmp(sig, "8BIM", 4) != 0) return 0;
        if (!U(s, 2, &id) || !U(s, 1, &n)) return 0;
        std::string name(n, '\0');
        if (!ReadBytes(s, name.data(), n)) return 0;
        // The length byte and the name together take an even number of bytes, so an even n, 0
        // included, is followed by one pad byte.
        const uint32_t namePad = n % 2 == 0 ? 1 : 0;
        if (!Skip(s, namePad) || !U(s, 4, &size)) return 0;
        const uint32_t position = s->Tell();
        if (!Skip(s, int64_t(size) + (size & 1))) return 0;
        resources.push_back(std::make_unique<CPictRsc>(this, position, id, n ? name.c_str() : nullptr, size));
        // Must match what was consumed above: n = 4 and size = 5 take 4 + 2 + 1 + 4 + 1 + 4 + 5 +
        // 1 = 22 bytes.
        left -= 4 + 2 + 1 + int64_t(n) + namePad + 4 + int64_t(size) + (size & 1);
    }

    // Layer and mask information.
    uint32_t sectionLength = 0;
    if (!U(s, 4, &sectionLength)) return 0;
    const int64_t sectionStart = s->Tell();
    if (int64_t(sectionLength) > Remaining(s)) return 0;
    if (int32_t(sectionLength) > 0) {
        uint32_t count = 0;
        if (!Skip(s, 4) || !U(s, 2, &count)) return 0;
        // The count is a signed 16-bit number of which only the magnitude matters here: 0xFFFD
        // means 3 layers.
        if (count & 0x8000) count = 65536 - count;
        if (int64_t(count) * kMinLayerRecord > Remaining(s)) return 0;
        for (uint32_t i = 0; i < count; ++i) {
            auto layer = std::make_unique<CLayer>();
            if (!layer->ReadFrom(this)) return 0;
            layers.push_back(std::move(layer));
        }
        // The channel data follows the last record, in the order of the records and their
        // channels, so each position is found by stepping over the lengths before it.
        for (auto& layer : layers)
            for (auto& c : layer->channels) {
                c->filePosition = s->Tell();
                if (!Skip(s, c->dataLength)) return 0;
            }
        uint32_t globalMask = 0;
        if (U(s, 4, &globalMask) && int32_t(globalMask) > 0) Skip(s, 14);
    }
    // Seeks from the section's start, so the merged image is found no matter how much of the
    // section was read above.
    s->Seek(uint32_t(sectionStart + sectionLength));

    // Merged image.
    const uint32_t mergedPosition = s->Tell();
    uint32_t compression = 0;
    if (!U(s, 2, &compression)) return 0;
    // The planes of the merged image follow one another: 3 channels of height 100 make 300 rows.
    // The product is taken in 64 bits and refused if it cannot become an int32_t height.
    const int64_t rows = int64_t(height) * channels;
    if (rows > INT32_MAX) return 0;
    uint64_t length = 2;
    if (compression == 0) {
        length += uint64_t(height) * uint64_t(width) * channels;
    } else {
        if (rows * 2 > Remaining(s)) return 0;
        for (int64_t r = 0; r < rows; ++r) {
            uint32_t c = 0;
            if (!U(s, 2, &c)) return 0;
            // The row's packed bytes plus its own 2-byte entry in the count table.
            length += c + 2;
        }
    }
    // Described like a layer channel, with all planes stacked in one tall plane, so CChannel::Load
    // can decode it; nothing is decoded here.
    merged = std::make_unique<CChannel>();
    merged->id = 0;
    merged->dataLength = uint32_t(std::min<uint64_t>(length, UINT32_MAX));
    merged->width = width;
    merged->height = int32_t(rows);
    merged->filePosition = mergedPosition;
    merged->file = this;

    // Alpha channel names: the first such resource in the file gives the list.
    for (auto it = resources.rbegin(); it != resources.rend(); ++it) {
        // The loop goes from back to front without stopping, and each match starts the list
        // afresh, so the earliest resource has the last word.
        CPictRsc& r = **it;
        if (r.id != 1006) continue;
        channelNames = {"red", "green", "blue"};
        const uint8_t* d = r.GetData();
        if (!d) continue;
        // Valid only after GetData, because GetSize reports the bytes loaded so far.
        const uint32_t size = r.GetSize();
        // Each name is a length byte and its text: 5 "Alpha" 3 "Fog" moves at from 0 to 6 to 10
        // and adds the names at indexes 3 and 4.
        for (uint32_t at = 0; at < size;) {
            const uint32_t n = std::min<uint32_t>(d[at], size - at - 1);  // stops at the data's end
            channelNames.emplace_back(reinterpret_cast<const char*>(d + at + 1), n);
            at += 1 + n;
        }
        r.ReleaseData();
    }
    return 1;
}

uint32_t CRGBLayer::MakeRGB() {
    if (!layer || !layer->file || layer->file->colourMode != 3) return 0;
    CChannel* c[3] = {layer->FindChannel(0), layer->FindChannel(1), layer->FindChannel(2)};
    if (!c[0] || !c[1] || !c[2]) return 0;
    // Comes after the checks: a missing channel leaves an earlier buffer alone, while a failed
    // load leaves it empty.
    FreeRGB();
    const uint8_t* p[3] = {c[0]->Load(), c[1]->Load(), c[2]->Load()};
    uint32_t result = 0;
    if (p[0] && p[1] && p[2]) {
        // One size serves for all three, since CLayer::Read gives every channel of a layer the
        // same width and height.
        const size_t n = size_t(c[0]->width) * size_t(c[0]->height);
        rgb.resize(n * 3);
        for (size_t i = 0; i < n; ++i) {
            rgb[i * 3 + 0] = p[2][i];
            rgb[i * 3 + 1] = p[1][i];
            rgb[i * 3 + 2] = p[0][i];
        }
        result = 1;
    }
    // Runs on failure too, and also drops planes that were loaded before this call.
    for (CChannel* ch : c) ch->Release();
    return result;
}

uint32_t CRGBLayer::MakeAlpha() {
    if (!layer) return 0;
    CChannel* t = layer->FindChannel(65535);
    if (!t) return 0;
    std::vector<uint8_t>().swap(alpha);
    const uint8_t* a = t->Load();
    if (!a) return 0;
    // Copied before Release, which frees the memory that a points to.
    alpha.assign(a, a + t->plane.size());
    t->Release();
    if (CChannel* m = layer->FindChannel(65534)) {
        const uint8_t* mp = m->Load();
        // Adding 1 lets a division by 256 keep full values: 255 with mask 255 gives 256 * 255 /
        // 256 = 255, and 255 with mask 128 gives 128. A mask that fails to load or differs in size
        // is ignored, and the result is still 1.
        if (mp && m->plane.size() == alpha.size())
            for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = uint8_t((uint32_t(alpha[i]) + 1) * mp[i] / 256);
        m->Release();
    }
    return 1;
}
