// Picture readers (IQBgLoader) and writers (IQBgSaver): the codec objects that turn
// byte streams into pictures (IQBg) and back.
//
// Readers:
//   CanLoad  0 when the data at the stream's position is this reader's format,
//            0x80004005 otherwise; the position is left as it was.
//   GetInfo  the size and alpha flag from the header, pixels untouched; 0 or
//            0x80004005; the position is left as it was.
//   Load     a new picture (one reference, owned by the caller) in *out and 0, or a
//            negative result with *out untouched. Where the stream stands afterwards
//            is stated per reader.
//   SetOptions stores the option text the reader consults at each call; returns 0.
// Writers:
//   Save     writes the picture at the stream's position; 0 or 1 (per writer) on
//            success, 0x80004005 on failure, short writes included.
//
// Option texts are tags read with ParseCommandString: an element is found by its
// exact name (the last of several counts), a missing attribute reads as "", values
// are compared exactly. A text that does not parse means no element at all.
//
// Codec objects are used by one thread at a time; separate objects may run on
// different threads at once (they share nothing but the JPEG writers' default text).
#pragma once
#include <cstdint>
#include <string>

#include "core/command_string.h"
#include "core/guid.h"
#include "core/input_limits.h"
#include "core/object.h"
#include "core/ref_ptr.h"
#include "image/bg.h"
#include "storage/stream.h"

// What IQBgLoader::GetInfo reports.
struct BgLoadInfo {
    int32_t width = 0;
    int32_t height = 0;
    bool hasAlpha = false;
};

class IQBgLoader : public IUnknown {
public:
    virtual HRESULT CanLoad(IQStream* stream) = 0;
    virtual HRESULT GetInfo(IQStream* stream, BgLoadInfo* info) = 0;
    virtual HRESULT Load(IQStream* stream, IQBg** out, bool useDIB) = 0;
    virtual HRESULT SetOptions(const char* text) = 0;
};

class IQBgSaver : public IUnknown {
public:
    virtual HRESULT Save(IQStream* stream, IQBg* picture, const char* options) = 0;
};

// Class GUIDs of the codecs made through the interface manager.
namespace BgCodecClsid {
constexpr GUID BMPLoader = MakeGUID("{74b886bf-3e71-40fc-b3d5-4ee90b7aa019}");
constexpr GUID JPEGLoader = MakeGUID("{cd5fe492-f2ab-44cd-a07c-6be10171bdb0}");
constexpr GUID PNGLoader = MakeGUID("{4018ad2a-55e8-4264-a67e-1dc29be65d9e}");
constexpr GUID JPEGSaver = MakeGUID("{d79af1a0-4c1c-42a4-a9b7-8baff64d07b8}");
constexpr GUID JGXSaver = MakeGUID("{bfbe3a25-cfba-47de-b6ef-6853e362b4ff}");
constexpr GUID PNGSaver = MakeGUID("{55764a4e-c517-426e-a571-ae2cb9aeb590}");
}  // namespace BgCodecClsid

// The state every reader shares: its reference count and its option text.
template <class Interface = IQBgLoader>
class QLibBgLoaderBase : public QLibUnknown<Interface> {
public:
    HRESULT SetOptions(const char* text) override {
        m_options = text ? text : "";
        return QLIB_S_OK;
    }
    const std::string& GetOptions() const { return m_options; }

protected:
    std::string m_options;
};

// The last element called name in the parsed option text, or null.
const NamedStringMap* FindBgOption(const std::vector<NamedStringMap>& elements, const char* name);
// The attribute key of the last element called name in text; "" when either is missing.
std::string GetBgOption(const char* text, const char* element, const char* key);

// Whether a picture of width x height pixels may be decoded from a file: its pixels,
// at four bytes each, within inputlimit::kPictureBytes. Every reader refuses a larger
// one with QLIB_E_TOO_LARGE from its header, before it allocates or decodes anything.
bool FitsPictureLimit(int64_t width, int64_t height);
// What the player is told of a picture that FitsPictureLimit refuses.
std::string PictureTooLargeText(int64_t width, int64_t height);

// Helpers of the codecs: exact reads and writes, little-endian fields.
bool BgReadExact(IQStream* stream, void* buffer, uint32_t count);
bool BgWriteExact(IQStream* stream, const void* buffer, uint32_t count);
// Stores the picture in *out with a reference of its own (the caller's).
inline void BgHandOut(const ref_ptr<IQBg>& bg, IQBg** out) {
    IQBg* raw = bg.Get();
    raw->AddRef();
    *out = raw;
}
inline uint16_t BgGetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t BgGetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline void BgPutU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// Writes the picture into the file at path (CP932 engine path) through a temporary
// file in the same folder that replaces the old file only when every byte was
// written: a failed save (full disk, writer error) leaves the old file as it was.
// The writer's result, or 0x80004005 when the file could not be written.
HRESULT SaveBgFile(IQBgSaver* saver, const char* path, IQBg* picture, const char* options);

// Adds the codec classes' rows to the engine factory table: the BMP, JPEG and PNG
// readers and the JPEG, PNG and JGX writers (rows 31-36).
void QLibAddPictureFileFactoryRows();
