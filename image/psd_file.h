// Reader of the structure of Photoshop documents ("8BPS", version 1) from a stream:
// header, colour mode data, image resources ("8BIM" blocks, data read on demand), the
// alpha channel names, the layer records with the positions of their channels, and
// one channel record over the merged image. Channel planes (raw or PackBits) are
// decoded on request; CRGBLayer turns a layer of an RGB document into a 24-bit B, G,
// R buffer and an 8-bit alpha buffer. Big-endian throughout.
//
// Everything read from the file is checked against what the stream holds: a short
// read, a count or length that runs past the data, a negative skip or a rectangle
// without a sane size makes Open return 0 or Load return null; PackBits runs stop at
// the row's end, and a PackBits plane larger than its rows can produce is refused
// before it is allocated. Lists are kept in file order.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ref_ptr.h"
#include "storage/stream.h"

class CPsdFile;

// Reads an n-byte big-endian unsigned value (0 for n < 1 or n > 4); false at a short read.
bool PsdReadBigEndian(IQStream* stream, int n, uint32_t* value);
// Decodes height PackBits rows of width bytes from the stream's position into plane
// (width x height bytes, zero-filled). False at a short read.
bool PsdUnpackRows(IQStream* stream, uint8_t* plane, int32_t width, int32_t height);

struct CChannel {
    uint32_t id = 0;          // the 16-bit id taken unsigned: -1 is 65535, -2 is 65534
    uint32_t dataLength = 0;  // bytes from the compression field on
    int32_t width = 0;
    int32_t height = 0;
    uint32_t filePosition = 0;
    CPsdFile* file = nullptr;
    std::vector<uint8_t> plane;

    // The decoded plane (width x height bytes), kept by the channel; null on failure.
    uint8_t* Load();
    void Release() { std::vector<uint8_t>().swap(plane); }
};

class CLayer {
public:
    virtual ~CLayer() = default;
    // Reads one layer record at the stream's position; false when it is damaged.
    virtual bool Read(IQStream* stream);
    bool ReadFrom(CPsdFile* file);
    // The last channel in file order with that id, or null.
    CChannel* FindChannel(uint32_t id);
    virtual void ReleaseChannelData();
    void ClearChannels() { channels.clear(); }

    std::string name;
    char blendModeKey[5] = {};
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    uint8_t opacity = 0, clipping = 0, flags = 0;
    CPsdFile* file = nullptr;
    std::vector<std::unique_ptr<CChannel>> channels;  // file order
};

class CPictRsc {
public:
    CPictRsc(CPsdFile* file, uint32_t dataPosition, uint32_t id, const char* name, uint32_t size);
    virtual ~CPictRsc() = default;
    // The resource's bytes, read once and kept; null when they cannot be read.
    virtual uint8_t* GetData();
    virtual uint32_t GetSize() { return static_cast<uint32_t>(data.size()); }
    virtual void ReleaseData() {}
    void CopyFrom(const CPictRsc& other);

    uint32_t id = 0;
    uint32_t size = 0;
    std::string name;
    bool hasName = false;
    bool loaded = false;
    std::vector<uint8_t> data;
    uint32_t dataPosition = 0;
    CPsdFile* file = nullptr;
};

class CPsdFile {
public:
    // Reads the document at the stream's position (offsets count from there). 1 when
    // the whole structure was read, 0 otherwise. An earlier document is dropped first.
    uint32_t Open(IQStream* stream);
    int32_t GetChannelIndex(const char* name) const;
    IQStream* GetStream() const { return stream.Get(); }
    uint32_t GetBase() const { return base; }

    uint32_t channels = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t depth = 0;
    int32_t colourMode = -1;
    std::vector<uint8_t> colourModeData;
    std::vector<std::string> channelNames;
    std::unique_ptr<CChannel> merged;
    std::vector<std::unique_ptr<CLayer>> layers;       // file order
    std::vector<std::unique_ptr<CPictRsc>> resources;  // file order

private:
    void Clear();
    ref_ptr<IQStream> stream;
    uint32_t base = 0;
};

class CRGBLayer {
public:
    explicit CRGBLayer(CLayer* layer) : layer(layer) {}
    virtual ~CRGBLayer() = default;
    // 1 when the B, G, R buffer was built (RGB document, channels 0, 1 and 2), else 0.
    uint32_t MakeRGB();
    // 1 when the alpha buffer was built from the transparency channel (id -1),
    // multiplied by the user mask (id -2) when there is one, else 0.
    uint32_t MakeAlpha();
    void FreeRGB() { std::vector<uint8_t>().swap(rgb); }

    std::vector<uint8_t> rgb;
    std::vector<uint8_t> alpha;
    CLayer* layer = nullptr;
};
