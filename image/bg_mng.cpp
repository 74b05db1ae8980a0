/*
 * Turns picture names or open streams into IQBg objects and keeps them in a name-keyed cache that
 * managers share through the interface manager. A named load trims the cache if needed, looks up
 * base path plus name, and on a miss picks a reader by extension, opens the stream, decodes and
 * registers the result. A missing file restarts the load under the next extension. Stream loads
 * have no name to go by, so they probe the readers in turn. The functions at the end connect the
 * manager to the stand files and the engine factory table.
 */
#include "image/bg_mng.h"

#include "core/diagnostics.h"
#include "core/engine_factories.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "core/sjis.h"
#include "core/string_util.h"
#include "image/alpha_map.h"
#include "image/bg_loader.h"
#include "image/image_effector.h"
#include "image/stx_file.h"
#include "storage/stream_mng.h"

namespace {

struct ExtensionRow {
    const char* ext;
    const GUID* reader;
};
// Row order matters: LoadNamed switches on the row index to choose the next extension, so a row
// moved or inserted here needs the same change there.
const ExtensionRow kExtensions[] = {
    {".png", &BgCodecClsid::PNGLoader},
    {".pgx", &BgCodecClsid::PNGLoader},
    {".bmp", &BgCodecClsid::BMPLoader},
    {".jpg", &BgCodecClsid::JPEGLoader},
};
// Probe order for streams without a name. The PNG reader stands here once, although two extensions
// map to it.
const GUID* const kStreamReaders[] = {&BgCodecClsid::PNGLoader, &BgCodecClsid::BMPLoader, &BgCodecClsid::JPEGLoader};

bool EqualNoCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (sjis::FoldCase(a[i]) != sjis::FoldCase(b[i])) return false;
    // Both strings must end together: ".pn" against ".png" leaves the loop at i = 3 with 'g' still
    // unread, so it is no match.
    return i == a.size() && !b[i];
}

// Index of the extension's row, or -1.
int FindExtension(const std::string& ext) {
    for (int i = 0; i < int(std::size(kExtensions)); ++i)
        if (EqualNoCase(ext, kExtensions[i].ext)) return i;
    return -1;
}

// Gives null when there is no interface manager or the object could not be created; callers must
// test for it.
ref_ptr<IQBgLoader> CreateReader(const GUID& clsid) {
    ref_ptr<IQBgLoader> reader;
    if (QLibGetInterfaceMng()) CreateObject(clsid, reader);
    return reader;
}

// What the player is told of a picture the reader did not load: a picture refused for
// its size says so with its size (the reader's header tells it again), any other
// failure gives the reader's code.
std::string LoadFailureText(IQBgLoader* reader, IQStream* stream, HRESULT hr) {
    BgLoadInfo info;
    if (hr == QLIB_E_TOO_LARGE && QLibSucceeded(reader->GetInfo(stream, &info)))
        return PictureTooLargeText(info.width, info.height);
    // Also reached with a success code when a reader returned no picture, so the number shown need
    // not be an error code.
    return QLibFormatString("ロード失敗 Load (%08x)", uint32_t(hr));
}

uint32_t PictureBytes(IQBg* picture) {
    const SIZE* s = picture->GetSizePtr();
    if (!s || s->cx <= 0 || s->cy <= 0) return 0;
    // Multiplied in 64 bits and capped, so a huge picture cannot wrap to a small cache size. 800 x
    // 600 counts 1,920,000 bytes; 40000 x 40000 would need 6,400,000,000 and counts as UINT32_MAX.
    const uint64_t bytes = uint64_t(s->cx) * uint64_t(s->cy) * 4;
    return bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes);
}

}  // namespace

// The four parts joined in order give the name back, which LoadNamed relies on when it swaps the
// extension. "C:\bg\a.png.pgx" splits into "C:", "\bg\", "a.png" and ".pgx".
BgNameParts SplitBgName(const std::string& name) {
    BgNameParts parts;
    size_t start = 0;
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
        parts.drive = name.substr(0, 2);
        start = 2;
    }
    // The last separator and the last dot after it, skipping the trail bytes of
    // double-byte characters (a trail byte may equal '\').
    size_t lastSep = std::string::npos, lastDot = std::string::npos;
    for (size_t i = start; i < name.size(); ++i) {
        const char c = name[i];
        if (sjis::IsLeadByte(c) && i + 1 < name.size()) {
            ++i;
            continue;
        }
        if (c == '/' || c == '\\') {
            lastSep = i;
            // A dot before this separator belongs to a folder: "dir.v2/pic" has no extension.
            lastDot = std::string::npos;
        } else if (c == '.') {
            lastDot = i;
        }
    }
    const size_t fileStart = lastSep == std::string::npos ? start : lastSep + 1;
    parts.folder = name.substr(start, fileStart - start);
    if (lastDot == std::string::npos) {
        parts.file = name.substr(fileStart);
    } else {
        parts.file = name.substr(fileStart, lastDot - fileStart);
        parts.ext = name.substr(lastDot);
    }
    return parts;
}

QLibBgMng::QLibBgMng() {
    IQInterfaceMng* mng = QLibGetInterfaceMng();
    if (mng) {
        IUnknown* found = nullptr;
        if (QLibSucceeded(mng->GetInstance(IQIfCash1::IID, &found)) && found) {
            m_cache.Reset(static_cast<IQIfCash1*>(found));
            found->Release();
        } else {
            CreateObject(QLibIfCash::CLSID, m_cache);
            if (m_cache) {
                // Only a newly created cache is set up this way, before it is registered for
                // others to find.
                m_cache->SetLimitAndTrim(0);
                mng->RegisterInstance(IQIfCash1::IID, m_cache.Get());
            }
        }
    }
    // Without a manager (tools, tests) the manager keeps a cache of its own.
    if (!m_cache) m_cache = MakeRef<QLibIfCash>();
    // m_cache is set from here on, and the other methods use it unchecked. The limit belongs to
    // the shared cache, so constructing another manager replaces a limit set earlier through
    // SetCacheLimit.
    m_cache->SetLimit(kCacheLimit);
}

// The trim a load starts with, left out when it could drop nothing. The last trim
// counted the size of every entry (stats[2]); since then entries came in only
// through Register, which trims again, or went out, so that count bounds what the
// cache holds now. While it is within the limit no entry can go (the trim drops
// only entries past the limit), and the walk over every entry is saved: a cache
// hit costs the same with ten entries or ten thousand, and the same entries are
// evicted as when every load trims.
void QLibBgMng::TrimBeforeLoad() {
    uint32_t stats[4] = {0, 0, 0, 0};
    // If the statistics cannot be read, the trim runs anyway. A limit lowered since the last trim
    // is noticed here: a count of 38,000,000 passes under 40,000,000 but trims under 30,000,000.
    if (QLibSucceeded(m_cache->GetStats(stats)) && stats[2] <= m_cache->GetLimit()) return;
    m_cache->Trim();
}

HRESULT QLibBgMng::Lookup(const char* key, IQBg** out) {
    if (!key || !out) return QLIB_E_FAIL;
    IUnknown* found = nullptr;
    HRESULT hr = m_cache->Lookup(key, &found);
    // A success code with a null object counts as a miss, and *out is left alone.
    if (QLibFailed(hr) || !found) return QLIB_E_FAIL;
    // Only pictures are registered under this cache's keys (Register takes IQBg).
    *out = static_cast<IQBg*>(found);
    return QLIB_S_OK;
}

HRESULT QLibBgMng::Register(const char* key, IQBg* picture, uint32_t value) {
    if (!key || !picture) return QLIB_E_FAIL;
    return m_cache->Register(key, picture, PictureBytes(picture), int32_t(value));
}

HRESULT QLibBgMng::Load(const char* name, IQBg** out, uint32_t value) { return LoadNamed(name, out, value, true); }

HRESULT QLibBgMng::LoadQuietly(const char* name, IQBg** out, uint32_t value) {
    return LoadNamed(name, out, value, false);
}

// Calls itself for each fallback name, so every step has its own cache lookup. The picture is
// registered under the name that opened: if only a.png.pgx exists, a later load of a.png misses
// its own key, fails to open again, and then finds the cached a.png.pgx.
HRESULT QLibBgMng::LoadNamed(const char* name, IQBg** out, uint32_t value, bool report) {
    if (!name || !out) return QLIB_E_FAIL;
    TrimBeforeLoad();
    const std::string key = m_basePath + name;
    // Comes before the extension check, so a picture registered by hand is found even under a name
    // with no known extension.
    if (QLibSucceeded(Lookup(key.c_str(), out))) return QLIB_S_OK;

    const BgNameParts parts = SplitBgName(name);
    const int row = FindExtension(parts.ext);
    if (row < 0) return QLIB_E_FAIL;
    ref_ptr<IQBgLoader> reader = CreateReader(*kExtensions[row].reader);
    if (!reader) return QLIB_E_FAIL;

    ref_ptr<IQStream> stream = OpenStream(key.c_str());
    if (!stream) {
        const std::string stem = parts.drive + parts.folder + parts.file;
        // Only a missing file moves on, and each step goes to a later row, so the recursion ends:
        // a.png, a.png.pgx, a.png.bmp, a.png.jpg, then the report. Row 0 appends to the whole
        // name; the others replace the last extension.
        switch (row) {
            case 0: return LoadNamed((std::string(name) + ".pgx").c_str(), out, value, report);
            case 1: return LoadNamed((stem + ".bmp").c_str(), out, value, report);
            case 2: return LoadNamed((stem + ".jpg").c_str(), out, value, report);
            default:
                if (report)
                    QLibErrorChannel().Printf("ファイルがオープンできません (%s%s%s)", parts.drive.c_str(),
                                              parts.folder.c_str(), parts.file.c_str());
                return QLIB_E_FAIL;
        }
    }

    // From here the file exists, so a failure is final and no other extension is tried.
    HRESULT hr = reader->CanLoad(stream.Get());
    if (hr < 0) {
        if (report)
            QLibErrorChannel().Printf("ファイルが異常です CanLoad (%08x)%s", uint32_t(hr),
                                      StreamSourceLine(key.c_str()).c_str());
        return QLIB_E_FAIL;
    }
    IQBg* picture = nullptr;
    hr = reader->Load(stream.Get(), &picture, false);
    if (hr < 0 || !picture) {
        if (report)
            QLibErrorChannel().Printf("%s%s", LoadFailureText(reader.Get(), stream.Get(), hr).c_str(),
                                      StreamSourceLine(key.c_str()).c_str());
        if (picture) picture->Release();
        return QLIB_E_FAIL;
    }
    *out = picture;
    // The result is ignored: the caller gets the picture even if it could not be cached.
    Register(key.c_str(), picture, value);
    return QLIB_S_OK;
}

// Success with *accepted false means that no reader took the stream. Once one accepts, its failure
// ends the search, and later readers are not tried.
HRESULT QLibBgMng::LoadWithAnyReader(IQStream* stream, IQBg** out, bool* accepted) {
    *accepted = false;
    for (const GUID* clsid : kStreamReaders) {
        ref_ptr<IQBgLoader> reader = CreateReader(*clsid);
        if (!reader || reader->CanLoad(stream) < 0) continue;
        *accepted = true;
        IQBg* picture = nullptr;
        HRESULT hr = reader->Load(stream, &picture, false);
        if (hr < 0 || !picture) {
            QLibErrorChannel().Printf("%s", LoadFailureText(reader.Get(), stream, hr).c_str());
            if (picture) picture->Release();
            return QLIB_E_FAIL;
        }
        *out = picture;
        return QLIB_S_OK;
    }
    return QLIB_S_OK;
}

// The key is used without the base path. On a cache hit the stream is not read at all.
HRESULT QLibBgMng::LoadFromStream(IQStream* stream, IQBg** out, const char* key, uint32_t value) {
    if (!stream || !out || !key) return QLIB_E_FAIL;
    TrimBeforeLoad();
    if (QLibSucceeded(Lookup(key, out))) return QLIB_S_OK;
    bool accepted = false;
    IQBg* picture = nullptr;
    HRESULT hr = LoadWithAnyReader(stream, &picture, &accepted);
    // Unlike LoadUncachedStream, a stream that no reader accepts is a failure here, so null is
    // never registered.
    if (QLibFailed(hr) || !accepted) return QLIB_E_FAIL;
    *out = picture;
    Register(key, picture, value);
    return QLIB_S_OK;
}

HRESULT QLibBgMng::LoadUncachedStream(IQStream* stream, IQBg** out) {
    if (!stream || !out) return QLIB_E_FAIL;
    bool accepted = false;
    return LoadWithAnyReader(stream, out, &accepted);
}

// The extension plays no part: the content decides the reader, and a missing file has no fallback.
HRESULT QLibBgMng::LoadUncached(const char* name, IQBg** out) {
    if (!name || !out) return QLIB_E_FAIL;
    ref_ptr<IQStream> stream = OpenStream((m_basePath + name).c_str());
    if (!stream) return QLIB_E_FAIL;
    return LoadUncachedStream(stream.Get(), out);
}

// These three act on the shared cache, so they affect everyone using it.
HRESULT QLibBgMng::ClearCache() { return m_cache->Clear(); }
HRESULT QLibBgMng::SetCacheLimit(uint32_t bytes) { return m_cache->SetLimit(bytes); }
HRESULT QLibBgMng::TrimCache() { return m_cache->Trim(); }

HRESULT QLibBgMng::SetBasePath(const char* path) {
    // The path is put in front of names as it is, so it must bring its own trailing separator.
    // Pictures cached under the old path keep their old keys.
    m_basePath = path ? path : "";
    return QLIB_S_OK;
}

HRESULT QLibBgMngStandPictureLoader(IQStream* stream, const char* cacheKey, int32_t cacheValue, IQBg** out) {
    if (!stream || !out) return QLIB_E_FAIL;
    ref_ptr<IQBgMng> mng;
    IQInterfaceMng* ifMng = QLibGetInterfaceMng();
    if (!ifMng || QLibFailed(ifMng->GetInstance(IQBgMng::IID, mng.OutPtr())) || !mng)
        return QLibStxFile::LoadPictureDirect(stream, cacheKey, cacheValue, out);
    if (cacheKey && *cacheKey) return mng->LoadFromStream(stream, out, cacheKey, uint32_t(cacheValue));
    IQBg* picture = nullptr;
    // The uncached load can succeed without a picture; the null test turns that into a failure and
    // leaves *out untouched.
    if (QLibFailed(mng->LoadUncachedStream(stream, &picture)) || !picture) return QLIB_E_FAIL;
    *out = picture;
    return QLIB_S_OK;
}

void QLibUseBgMngForStandFiles() { QLibStxFile::SetPictureLoader(&QLibBgMngStandPictureLoader); }

void QLibAddImageMngFactoryRows() {
    static const QLibEngineFactoryRow rows[] = {
        QLibEngineRow<QLibBgMng>(3),
        QLibEngineRow<QLibImageEffector>(13),
        QLibEngineRow<QLibAlphaMap>(19),
    };
    QLibAddEngineFactoryRows(rows);
}
