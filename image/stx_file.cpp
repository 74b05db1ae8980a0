/*
 * Opens a layered picture archive and builds standing pictures from it. Opening reads the
 * archive's "info" entry into a node tree, and the archive and tree are then kept together: the
 * tree names the picture entry and rectangle of a layer, the archive supplies its bytes. GetData
 * goes from a face number to a base number, from there to the cloth and face layers, loads them
 * through LoadBg and composes the result. BlendThroughMask stands apart and works only on the
 * pictures and mask passed to it.
 */
#include "image/stx_file.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "core/string_util.h"
#include "image/bg_loader.h"
#include "image/bmp_loader.h"
#include "image/jpeg_loader.h"
#include "image/png_loader.h"
#include "storage/stream_mng.h"

namespace {

// Shared by all instances; while it is null, LoadBg falls back to LoadPictureDirect.
std::atomic<StxPictureLoader> g_loader{nullptr};

// The four elements of an integer array item, or zeros when it is missing.
RECT ReadRect(IQCDBNode* node, const char* item) {
    // A missing item, another type or fewer than four elements all give zeros, so callers cannot
    // tell these from a stored zero rectangle by the result alone.
    RECT r{};
    if (!node) return r;
    IQCDBData* data = node->GetData(item);
    if (!data || data->GetType() != QLIB_CDB_LONG_ARRAY) return r;
    auto* a = static_cast<IQCDBDataLongArray*>(data);
    if (a->GetCount() < 4) return r;
    r.left = a->Get(0);
    r.top = a->Get(1);
    r.right = a->Get(2);
    r.bottom = a->Get(3);
    return r;
}

// The type is checked before the cast, so a path holding another kind of item gives null, just as
// a missing one does.
IQCDBDataStringArray* StringArray(IQCDBNode* root, const std::string& path) {
    IQCDBData* data = root ? root->GetData(path.c_str()) : nullptr;
    if (!data || data->GetType() != QLIB_CDB_STRING_ARRAY) return nullptr;
    return static_cast<IQCDBDataStringArray*>(data);
}

}  // namespace

void QLibStxFile::SetPictureLoader(StxPictureLoader loader) { g_loader.store(loader); }

HRESULT QLibStxFile::LoadPictureDirect(IQStream* stream, const char*, int32_t, IQBg** out) {
    if (!stream || !out) return QLIB_E_FAIL;
    ref_ptr<IQBgLoader> loaders[] = {MakeRef<QLibPNGLoader>(), MakeRef<QLibBMPLoader>(), MakeRef<QLibJPEGLoader>()};
    // The first loader that accepts the stream decides the outcome: if its Load then fails, the
    // later ones are not tried.
    for (auto& l : loaders)
        if (l->CanLoad(stream) >= 0) return l->Load(stream, out, false);
    return QLIB_E_FAIL;
}

HRESULT QLibStxFile::Open(const char* p) {
    path = p ? p : "";
    ref_ptr<IQStream> stream = ::OpenStream(path.c_str());
    if (!stream) return QLIB_E_FAIL;
    return OpenStream(stream.Get());
}

// A bare stream has no name, so the path is cleared and LoadBg then passes the loader no key.
HRESULT QLibStxFile::Open(IQStream* stream) {
    path.clear();
    return OpenStream(stream);
}

HRESULT QLibStxFile::Close() {
    archive.Release();
    info.Release();
    return QLIB_S_OK;
}

// Closes first and sets archive and info only after every step has succeeded, so a failure here
// leaves both null and later LoadBg and GetData calls fail early.
HRESULT QLibStxFile::OpenStream(IQStream* stream) {
    Close();
    if (!stream) return QLIB_E_FAIL;
    ref_ptr<IQArchive> arc;
    if (QLibFailed(CreateObject(QLibArchive::CLSID, arc)) || !arc) arc = MakeRef<QLibArchive>();
    ref_ptr<IQCDBNode> tree = CreateCDBNode();
    if (!tree) tree = MakeRef<QLibCDBNode>();
    HRESULT hr = arc->Open(stream);
    if (QLibFailed(hr)) return hr;
    IQStream* entryRaw = nullptr;
    hr = arc->OpenStream("info", &entryRaw);
    if (QLibFailed(hr)) return hr;
    ref_ptr<IQStream> entry;
    entry.Reset(entryRaw);
    // The ref_ptr holds its own reference, so the one OpenStream handed out is given back here.
    entryRaw->Release();
    // Load reports failure as 0, unlike the HRESULT calls around it.
    if (tree->Load(entry.Get()) == 0) return QLIB_E_FAIL;
    IQCDBNode* stx = tree->FindNode("StxInfo");
    if (!stx) {
        QLibErrorChannel().Printf("stxファイルが異常です");
        return QLIB_E_FAIL;
    }
    rect = ReadRect(stx, "rect");
    // The stand-rectangle override. Special layer nodes carry one percent sign
    // ("%zoom"); files may also spell this one with two.
    for (const char* node : {"LayerInfo/%set/0", "LayerInfo/%%set/0"}) {
        const RECT r = ReadRect(tree->FindNode(node), "rect");
        // A missing node reads as zeros and is passed over; the first override with nonzero width
        // and height replaces the rectangle from StxInfo.
        if (r.left != r.right && r.top != r.bottom) {
            rect = r;
            break;
        }
    }
    archive = arc;
    info = tree;
    return QLIB_S_OK;
}

std::string QLibStxFile::GetLayerOption(const char* name) {
    if (!info || !name) return std::string();
    IQCDBNode* node = info->FindNode(QLibFormatString("LayerInfo/%s/0", name).c_str());
    IQCDBDataString* s = node ? GetCDBString(node, "option") : nullptr;
    return s && s->Get() ? std::string(s->Get()) : std::string();
}

// On success the caller receives the picture with a reference to release; on failure neither out
// nor outRect is written.
HRESULT QLibStxFile::LoadBg(const char* name, int32_t index, IQBg** out, RECT* outRect) {
    if (!info || !archive || !name || !out) return QLIB_E_FAIL;
    QLibTrace("::LoadBg:%s", name);
    IQCDBNode* node = info->FindNode(QLibFormatString("LayerInfo/%s/%d", name, index).c_str());
    IQCDBDataString* file = node ? GetCDBString(node, "filename") : nullptr;
    if (!file || !file->Get()) return QLIB_E_FAIL;
    IQStream* raw = nullptr;
    if (QLibFailed(archive->OpenStream(file->Get(), &raw)) || !raw) {
        QLibTrace("QLibStxSprite::LoadBg file not found %s", file->Get());
        return QLIB_E_FAIL;
    }
    ref_ptr<IQStream> stream;
    stream.Reset(raw);
    raw->Release();
    // Read once, so that a SetPictureLoader call on another thread cannot change the pointer
    // between the null test and the call.
    StxPictureLoader loader = g_loader.load();
    if (!loader) loader = LoadPictureDirect;
    IQBg* picture = nullptr;
    HRESULT hr;
    if (!path.empty()) {
        const std::string key = QLibFormatString("[%s:%s]", path.c_str(), name);
        hr = loader(stream.Get(), key.c_str(), 5, &picture);
    } else {
        hr = loader(stream.Get(), nullptr, 0, &picture);
    }
    if (QLibFailed(hr) || !picture) return QLIB_E_FAIL;
    *out = picture;
    // Without a "rect" item the caller's rectangle keeps the value it had.
    if (outRect && node->GetData("rect")) *outRect = ReadRect(node, "rect");
    return QLIB_S_OK;
}

// Judges the patch size from the tree alone, before any picture is decoded. The caller must have
// checked info. An empty rectangle fails silently, an oversized one with a message.
bool QLibStxFile::PatchFits(const char* name) {
    IQCDBNode* node = info->FindNode(QLibFormatString("LayerInfo/%s/0", name).c_str());
    const RECT r = ReadRect(node, "rect");
    // Widened first, since the difference of two 32-bit coordinates can overflow 32 bits.
    const int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
    if (w <= 0 || h <= 0) return false;  // nothing to make a patch of
    if (FitsPictureLimit(w, h)) return true;
    IQCDBDataString* file = node ? GetCDBString(node, "filename") : nullptr;
    QLibErrorChannel().Printf("%s\n立ち絵の顔のレイヤー「%s」(%s)%s", PictureTooLargeText(w, h).c_str(), name,
                              file && file->Get() ? file->Get() : "",
                              path.empty() ? "" : StreamSourceLine(path.c_str()).c_str());
    return false;
}

// Builds everything in a local StxStandData and moves it out at the end, so a failure at any step
// leaves the caller's out untouched.
HRESULT QLibStxFile::GetData(const char* cloth, int32_t face, StxStandData* out, bool single) {
    if (!info || !cloth || !out) return QLIB_E_FAIL;
    StxStandData data;
    data.rect = rect;
    // The face number selects a base number, and both the cloth and the face lists are looked up
    // under that base.
    IQCDBDataLong* baseNo = GetCDBLong(info.Get(), QLibFormatString("StxInfo/face/%d", face).c_str());
    if (!baseNo) return QLIB_E_FAIL;
    const int32_t b = baseNo->Get();

    auto load = [&](const char* name, ref_ptr<IQBg>* picture, RECT* r) {
        IQBg* raw = nullptr;
        if (QLibFailed(LoadBg(name, 0, &raw, r)) || !raw) return false;
        picture->Reset(raw);
        raw->Release();
        return true;
    };

    IQCDBDataStringArray* clothArray = StringArray(info.Get(), QLibFormatString("StxInfo/base/%d/cloth/%s", b, cloth));
    if (!clothArray || clothArray->GetCount() < 1) return QLIB_E_FAIL;
    if (!load(clothArray->Get(0), &data.base, &data.baseRect)) {
        QLibDebugChannel().Printf("QLibStxFile::GetData 画像レイヤの読み出しエラー(1)(%s)", clothArray->Get(0));
        return QLIB_E_FAIL;
    }
    IQCDBDataStringArray* faceArray = StringArray(info.Get(), QLibFormatString("StxInfo/base/%d/face/%d", b, face));
    if (!faceArray) return QLIB_E_FAIL;
    const int32_t count = faceArray->GetCount();
    if (count > 0) data.option = GetLayerOption(faceArray->Get(0));
    // Several face layers (or none) become patches; one, or any when single, is drawn
    // onto a copy of the base.
    const bool patches = count != 1 && !single;
    // All layers are checked before the first is loaded, so one bad size costs no decoding.
    if (patches)
        for (int32_t i = 0; i < count; ++i)
            if (!PatchFits(faceArray->Get(i))) return QLIB_E_FAIL;
    // Every listed layer has to load, even those after the first that single mode does not draw.
    for (int32_t i = 0; i < count; ++i) {
        StxLayer layer;
        if (!load(faceArray->Get(i), &layer.picture, &layer.rect)) {
            QLibDebugChannel().Printf("QLibStxFile::GetData 画像レイヤの読み出しエラー(2)(%s)", faceArray->Get(i));
            return QLIB_E_FAIL;
        }
        data.layers.push_back(std::move(layer));
    }

    if (!patches) {
        // One picture: a copy of the base (the cached one stays as it is) with the
        // first face layer drawn on it, when there is one.
        ref_ptr<IQBg> copy = MakeRef<QLibBg>();
        if (QLibFailed(copy->CopyFrom(data.base.Get()))) return QLIB_E_FAIL;
        if (!data.layers.empty()) {
            const StxLayer& l = data.layers[0];
            // Layer and base rectangles share one coordinate system, so their difference is the
            // position inside the base: a layer at left 120 on a base at left 100 is drawn at x
            // 20.
            copy->Blt(l.picture.Get(), l.rect.left - data.baseRect.left, l.rect.top - data.baseRect.top, 255, nullptr,
                      nullptr, nullptr, BgBltMode::Alpha);
        }
        data.base = copy;
        data.layers.clear();
    } else {
        for (StxLayer& l : data.layers) {
            // PatchFits has already found both sides positive and within the limit, from the same
            // node's rectangle.
            ref_ptr<IQBg> patch = CreateBg(l.rect.right - l.rect.left, l.rect.bottom - l.rect.top, true, false);
            if (!patch) return QLIB_E_FAIL;
            // The base is shifted the opposite way, so that the part under the layer fills the
            // patch: base left 100 and layer left 120 give x -20. It must go first, as the layer
            // is then blended over it.
            patch->Blt(data.base.Get(), data.baseRect.left - l.rect.left, data.baseRect.top - l.rect.top, 255, nullptr,
                       nullptr, nullptr, BgBltMode::Alpha);
            patch->Blt(l.picture.Get(), 0, 0, 255, nullptr, nullptr, nullptr, BgBltMode::Alpha);
            l.picture = patch;
        }
    }
    *out = std::move(data);
    return QLIB_S_OK;
}

// The three rectangles place destination, mask and source in one coordinate system, and only their
// common area is blended. No overlap still returns true; false means a missing picture or buffer,
// an empty mask rectangle or too small a mask.
bool BlendThroughMask(IQBg* dst, const RECT& dstRect, IQBuffer* mask, const RECT& maskRect, IQBg* src,
                      const RECT& srcRect) {
    if (!dst || !mask || !src || !dst->GetPixels() || !src->GetPixels()) return false;
    const int64_t mw = int64_t(maskRect.right) - maskRect.left, mh = int64_t(maskRect.bottom) - maskRect.top;
    // The mask has one byte a pixel and rows of exactly mw bytes, so this size check keeps the
    // reads below inside the buffer.
    if (mw <= 0 || mh <= 0 || uint64_t(mw * mh) > mask->GetSize()) return false;
    // Each placement is cut to its picture so that no pixel outside it is touched.
    auto clipTo = [](const RECT& place, IQBg* bg) {
        // Only right and bottom move; left and top still stand for the picture's pixel 0, which
        // the row and column offsets below rely on.
        RECT r = place;
        r.right = int32_t(std::min<int64_t>(r.right, int64_t(place.left) + bg->GetSizePtr()->cx));
        r.bottom = int32_t(std::min<int64_t>(r.bottom, int64_t(place.top) + bg->GetSizePtr()->cy));
        return r;
    };
    const RECT d = clipTo(dstRect, dst), s = clipTo(srcRect, src);
    const int64_t left = std::max({int64_t(d.left), int64_t(maskRect.left), int64_t(s.left)});
    const int64_t top = std::max({int64_t(d.top), int64_t(maskRect.top), int64_t(s.top)});
    const int64_t right = std::min({int64_t(d.right), int64_t(maskRect.right), int64_t(s.right)});
    const int64_t bottom = std::min({int64_t(d.bottom), int64_t(maskRect.bottom), int64_t(s.bottom)});
    if (left >= right || top >= bottom) return true;
    const uint8_t* m = mask->GetData();
    for (int64_t y = top; y < bottom; ++y) {
        auto* dp = reinterpret_cast<uint8_t*>(dst->GetRows()[y - dstRect.top]) + (left - dstRect.left) * 4;
        auto* sp = reinterpret_cast<const uint8_t*>(src->GetRows()[y - srcRect.top]) + (left - srcRect.left) * 4;
        const uint8_t* mp = m + (y - maskRect.top) * mw + (left - maskRect.left);
        for (int64_t x = left; x < right; ++x, dp += 4, sp += 4, ++mp) {
            // The fourth byte is mixed like the other three.
            for (int c = 0; c < 4; ++c) {
                const int32_t dv = dp[c];
                const int32_t diff = (int32_t(sp[c]) - dv) * int32_t(*mp);
                // floor division by 512 (an arithmetic shift floors negative values too)
                const int32_t v = dv + 2 * (diff >> 9);
                // Flooring can pass below zero: 1 towards 0 with mask 255 gives 1 - 2 = -1, which
                // would wrap to 255 without the clamp.
                dp[c] = uint8_t(std::clamp(v, 0, 255));
            }
        }
    }
    return true;
}
