// QLibJPEGSaver: writes pictures as JPEG files with libjpeg (the alpha byte is
// dropped), optionally with a comment segment and an EXIF APP1 segment per <exif>
// element of the options.
//
// Options (the last element of a name counts):
//   <jpeg quality=N baseline=enable|... method=slow|fast|...>
//     quality: leading decimal number (default 100 without the element);
//     baseline: "enable" for baseline-only tables (default on);
//     method: "slow" integer DCT, "fast" fast integer DCT, anything else float.
//   <exif description= maker= software= copyright= artist= usercomment= time=>
// A null options text means "<jpeg quality=90 baseline=enable method=slow>".
//
// Save returns 1 when every byte reached the stream; 0x80004005 when the options
// yield no element (nothing written), for a picture without storage, a comment or
// EXIF payload above 65533 bytes (nothing written) and for a short write.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "image/bg_loader.h"

// One marker segment to write: its code (0xE1, 0xFE, ...) and its payload.
struct JpegMarkerSegment {
    int marker;
    std::vector<uint8_t> payload;
};

// Compression settings of the writers.
struct JpegWriteSettings {
    int quality = 100;
    bool baseline = true;
    int method = 2;  // J_DCT_METHOD: 0 slow integer, 1 fast integer, 2 float
};

class QLibJPEGSaver : public QLibUnknown<IQBgSaver> {
public:
    static constexpr GUID CLSID = BgCodecClsid::JPEGSaver;
    static constexpr uint32_t kMaxSegmentPayload = 65533;

    HRESULT Save(IQStream* stream, IQBg* picture, const char* options) override;

    // The text used for a null options argument.
    static const char* GetDefaultOptions();

    // The comment and EXIF segments of every "exif" element of text (null: the
    // default text), in text order.
    static std::vector<JpegMarkerSegment> BuildExif(const char* text);

    // The leading decimal number of a text (optional sign, digits; none gives 0),
    // saturated to 32 bits.
    static int32_t LeadingNumber(const std::string& text);
    // "%04d:%02d:%02d %02d:%02d:%02d" of the local time of seconds since 1970; a time
    // the conversion rejects gives the EXIF "unknown" text of blanks and colons.
    static std::string TimeText(int64_t seconds);

    // Writes a JPEG of width x height taken from rows of the picture (3 components,
    // RGB from bytes 2, 1, 0), with the segments after the JFIF header. Returns 1 or
    // 0x80004005 (libjpeg errors and short writes).
    static HRESULT WriteJpeg(IQStream* stream, IQBg* picture, const JpegWriteSettings& settings,
                             const std::vector<JpegMarkerSegment>& segments);

    // The EXIF tag values.
    class _tagdata {
    public:
        explicit _tagdata(uint16_t tag) : m_tag(tag) {}
        virtual ~_tagdata() = default;
        uint32_t GetTag() const { return m_tag; }
        virtual uint16_t GetType() const = 0;
        virtual uint32_t GetCount() const = 0;
        virtual uint32_t GetElementSize() const = 0;
        virtual uint32_t GetValue() const { return 0; }
        virtual const uint8_t* GetData() const { return nullptr; }

    private:
        uint32_t m_tag;
    };
    class _tagdata_ascii : public _tagdata {
    public:
        _tagdata_ascii(uint16_t tag, std::string text) : _tagdata(tag), m_text(std::move(text)) {}
        uint16_t GetType() const override { return 2; }
        uint32_t GetCount() const override { return static_cast<uint32_t>(m_text.size() + 1); }
        uint32_t GetElementSize() const override { return 1; }
        const uint8_t* GetData() const override { return reinterpret_cast<const uint8_t*>(m_text.c_str()); }

    private:
        std::string m_text;
    };
    class _tagdata_short : public _tagdata {
    public:
        _tagdata_short(uint16_t tag, uint16_t value) : _tagdata(tag), m_value(value) {}
        uint16_t GetType() const override { return 3; }
        uint32_t GetCount() const override { return 1; }
        uint32_t GetElementSize() const override { return 2; }
        uint32_t GetValue() const override { return m_value; }

    private:
        uint16_t m_value;
    };
    class _tagdata_long : public _tagdata {
    public:
        _tagdata_long(uint16_t tag, uint32_t value) : _tagdata(tag), m_value(value) {}
        uint16_t GetType() const override { return 4; }
        uint32_t GetCount() const override { return 1; }
        uint32_t GetElementSize() const override { return 4; }
        uint32_t GetValue() const override { return m_value; }

    private:
        uint32_t m_value;
    };
    class _tagdata_rational : public _tagdata {
    public:
        _tagdata_rational(uint16_t tag, uint32_t numerator, uint32_t denominator);
        uint16_t GetType() const override { return 5; }
        uint32_t GetCount() const override { return 1; }
        uint32_t GetElementSize() const override { return 8; }
        const uint8_t* GetData() const override { return m_bytes; }

    private:
        uint8_t m_bytes[8];
    };
    // "UNICODE\0" and the text (CP932) as UTF-16LE without a terminating NUL.
    class _tagdata_undefined_u : public _tagdata {
    public:
        _tagdata_undefined_u(uint16_t tag, const std::string& cp932);
        uint16_t GetType() const override { return 7; }
        uint32_t GetCount() const override { return static_cast<uint32_t>(m_bytes.size()); }
        uint32_t GetElementSize() const override { return 1; }
        const uint8_t* GetData() const override { return m_bytes.data(); }

    private:
        std::vector<uint8_t> m_bytes;
    };
};

// The compression settings of an options text for the JPEG writer.
JpegWriteSettings JpegSettingsFor(const NamedStringMap* jpeg);
