// IQBgMng / QLibBgMng: loads pictures by name through the stream manager (archives,
// then folders) with the reader the name's extension picks, and keeps them in the
// process-wide name-keyed picture cache, so that loading a name again returns the
// same picture object while it is cached.
//
// Cached pictures are SHARED: drawing into one changes what the next Load of that
// name returns. Copy a picture before changing it.
//
// Extensions (ASCII case ignored) and the name tried next when the file is missing:
//   .png  PNG reader   a.png -> a.png.pgx
//   .pgx  PNG reader   a.png.pgx -> a.png.bmp, a.pgx -> a.bmp
//   .bmp  BMP reader   -> same folder and file name, ".jpg"
//   .jpg  JPEG reader  -> "ファイルがオープンできません (...)" on the error channel
// Other extensions have no reader. Cache keys are case-sensitive and are the names
// actually opened (base path in front).
//
// The manager has no lock of its own (the cache has); its base path must not change
// while another thread loads.
#pragma once
#include <cstdint>
#include <string>

#include "core/guid.h"
#include "core/interface_guids.h"
#include "core/object.h"
#include "core/ref_ptr.h"
#include "image/bg.h"
#include "storage/object_cache.h"
#include "storage/stream.h"

class IQBgMng : public IUnknown {
public:
    static constexpr GUID IID = IID_IQBgMng;

    // Cached load from an open stream under key (used unchanged): the first of the
    // PNG, BMP and JPEG readers that accepts the stream loads it. 0 or 0x80004005.
    virtual HRESULT LoadFromStream(IQStream* stream, IQBg** out, const char* key, uint32_t value) = 0;
    // Cached load of basePath + name with the fallback chain of extensions.
    // 0 and the picture (one reference added) in *out, or 0x80004005.
    virtual HRESULT Load(const char* name, IQBg** out, uint32_t value) = 0;
    // Load without the error reports: a picture missing or bad gives 0x80004005 and
    // says nothing, for callers that look ahead and leave the report to the real load.
    virtual HRESULT LoadQuietly(const char* name, IQBg** out, uint32_t value) = 0;
    // Load from an open stream without the cache. 0 also when no reader accepts the
    // stream (*out untouched then); 0x80004005 when the reader fails.
    virtual HRESULT LoadUncachedStream(IQStream* stream, IQBg** out) = 0;
    // Opens basePath + name and loads it without the cache; 0x80004005 when the file
    // cannot be opened.
    virtual HRESULT LoadUncached(const char* name, IQBg** out) = 0;
    // Drops every cached picture; the limit is 0 until SetCacheLimit sets it again.
    virtual HRESULT ClearCache() = 0;
    virtual HRESULT SetCacheLimit(uint32_t bytes) = 0;
    // null or "" empties it. Returns 0.
    virtual HRESULT SetBasePath(const char* path) = 0;
    virtual HRESULT TrimCache() = 0;
    // Caches picture under key (unchanged) at width x height x 4 bytes.
    virtual HRESULT Register(const char* key, IQBg* picture, uint32_t value) = 0;
    // The cached picture of key (unchanged), one reference added; 0x80004005 if none.
    virtual HRESULT Lookup(const char* key, IQBg** out) = 0;
};

class QLibBgMng : public QLibUnknown<IQBgMng> {
public:
    static constexpr GUID CLSID = MakeGUID("{32011ae3-e50d-4617-a762-88d67ffd39c4}");
    // Limit every constructed manager sets on the shared cache (bytes).
    static constexpr uint32_t kCacheLimit = 40000000;

    // Finds the picture cache registered under IQIfCash1 (creating and registering
    // one when there is none) and sets its limit to kCacheLimit.
    QLibBgMng();
    ~QLibBgMng() override = default;
    QLibBgMng(const QLibBgMng&) = delete;
    QLibBgMng& operator=(const QLibBgMng&) = delete;

    HRESULT LoadFromStream(IQStream* stream, IQBg** out, const char* key, uint32_t value) override;
    HRESULT Load(const char* name, IQBg** out, uint32_t value) override;
    HRESULT LoadQuietly(const char* name, IQBg** out, uint32_t value) override;
    HRESULT LoadUncachedStream(IQStream* stream, IQBg** out) override;
    HRESULT LoadUncached(const char* name, IQBg** out) override;
    HRESULT ClearCache() override;
    HRESULT SetCacheLimit(uint32_t bytes) override;
    HRESULT SetBasePath(const char* path) override;
    HRESULT TrimCache() override;
    HRESULT Register(const char* key, IQBg* picture, uint32_t value) override;
    HRESULT Lookup(const char* key, IQBg** out) override;

    IQIfCash1* GetCache() const { return m_cache.Get(); }
    const std::string& GetBasePath() const { return m_basePath; }

private:
    // Trims the cache unless the trim could evict nothing (see bg_mng.cpp).
    void TrimBeforeLoad();
    // Load and LoadQuietly: report tells whether failures go to the error channel.
    HRESULT LoadNamed(const char* name, IQBg** out, uint32_t value, bool report);
    // The first reader that accepts the stream (PNG, BMP, JPEG), or none.
    HRESULT LoadWithAnyReader(IQStream* stream, IQBg** out, bool* accepted);

    std::string m_basePath;
    ref_ptr<IQIfCash1> m_cache;
};

// Parts of a name: drive ("C:" or empty), folder (up to and with the last '/' or
// '\'), file name and extension (from the last '.' of the file name, dot included).
// Double-byte CP932 characters are kept whole.
struct BgNameParts {
    std::string drive, folder, file, ext;
};
BgNameParts SplitBgName(const std::string& name);

// Adds the image manager (row 3), the image effector (row 13) and the alpha map
// (row 19) to the engine factory table; call before the interface manager starts.
void QLibAddImageMngFactoryRows();

// Layer pictures of character stand files through the process-wide image manager
// (registered under IQBgMng): with a key, a cached stream load under that key;
// without, an uncached one. Without a registered manager the stand file's own direct
// reads run. 0, or 0x80004005 when nothing loaded (*out untouched then).
HRESULT QLibBgMngStandPictureLoader(IQStream* stream, const char* cacheKey, int32_t cacheValue, IQBg** out);
// Makes the stand files load their layers through QLibBgMngStandPictureLoader (the
// application does this when it registers its image manager).
void QLibUseBgMngForStandFiles();
