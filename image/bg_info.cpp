/*
 * Answers questions about a picture's layers and strip frames from its information tree, and
 * builds bordered pictures of any size from it. QLibBgInfo holds the tree and the picture's
 * rectangle, and its queries fall back to fixed answers when there is no tree. The zoom path is
 * separate: CreateZoomBg calls BuildZoomLayerBg, which turns the stored rectangle and option text
 * into border widths and stretch flags and leaves the drawing to StretchBorderedBg.
 */
#include "image/bg_info.h"

#include <algorithm>
#include <string>

#include "core/string_util.h"
#include "image/bg_resize.h"
#include "storage/cdb_access.h"
#include "storage/cdb_node.h"

namespace {

// The integer-array "rect" item at path, or null.
IQCDBDataLongArray* FindRect(IQCDBNode* node, const char* path) {
    IQCDBData* item = node->GetData(path);
    // The type has to be tested before the cast, because an item of another type would be read as
    // an integer array.
    if (!item || item->GetType() != QLIB_CDB_LONG_ARRAY) return nullptr;
    return static_cast<IQCDBDataLongArray*>(item);
}

// The length is compared first, so "falsey" does not match, while "FALSE" does. Only A to Z are
// lowered, which keeps the result independent of the locale.
bool IsFalse(std::string_view part) {
    static constexpr std::string_view kFalse = "false";
    if (part.size() != kFalse.size()) return false;
    for (size_t i = 0; i < part.size(); ++i) {
        char c = part[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != kFalse[i]) return false;
    }
    return true;
}

// Plain comparisons accept a negative char, which the library's isspace does not allow.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

// A null picture leaves the tree empty and the rectangle all zero; the methods test for the
// missing tree themselves.
QLibBgInfo::QLibBgInfo(IQBg* picture) {
    if (!picture) return;
    m_info.Reset(picture->GetInfoNode());
    if (const RECT* r = picture->GetRect()) m_rect = *r;
}

IQCDBNode* QLibBgInfo::FindInstance(const char* name, int32_t index) {
    if (!m_info || !name) return nullptr;
    return m_info->FindNode(QLibFormatString("LayerInfo/%s/%d", name, index).c_str());
}

int32_t QLibBgInfo::GetLayerCount(const char* name) {
    if (!m_info || !name) return 0;
    IQCDBNode* layer = m_info->FindNode(QLibFormatString("LayerInfo/%s", name).c_str());
    if (!layer) return 0;
    // Counting stops at the first gap, so instances 0, 1 and 3 give 2. The INT32_MAX bound keeps n
    // from overflowing.
    int32_t n = 0;
    while (n < INT32_MAX && layer->FindNode(QLibFormatString("%d", n).c_str())) ++n;
    return n;
}

HRESULT QLibBgInfo::GetLayerRect(const char* name, int32_t index, RECT* out) {
    IQCDBNode* node = FindInstance(name, index);
    if (!node || !out) return QLIB_E_FAIL;
    IQCDBDataLongArray* rect = FindRect(node, "rect");
    if (!rect) return QLIB_E_FAIL;
    out->left = rect->Get(0);
    out->top = rect->Get(1);
    out->right = rect->Get(2);
    out->bottom = rect->Get(3);
    return QLIB_S_OK;
}

const char* QLibBgInfo::GetLayerOption(const char* name, int32_t index) {
    // The instance is looked up first, so asking for an unknown one does not create an option
    // item.
    IQCDBNode* node = FindInstance(name, index);
    if (!node) return nullptr;
    IQCDBDataString* option = node->CreateString("option");
    return option ? option->Get() : nullptr;
}

int32_t QLibBgInfo::GetPatternCount() {
    if (!m_info) return 1;
    const int32_t n = ReadOrCreateCDBLong(m_info.Get(), "PgxInfo/num");
    return n >= 1 ? n : 1;
}

HRESULT QLibBgInfo::GetPatternRect(int32_t index, RECT* out) {
    if (!out) return QLIB_S_OK;
    if (!m_info) {
        *out = m_rect;
        return QLIB_S_OK;
    }
    const int32_t w = ReadOrCreateCDBLong(m_info.Get(), "PgxInfo/width");
    const int32_t h = ReadOrCreateCDBLong(m_info.Get(), "PgxInfo/height");
    const int32_t n = ReadOrCreateCDBLong(m_info.Get(), "PgxInfo/num");
    if (n < 1) {
        *out = m_rect;
        return QLIB_S_OK;
    }
    // The frame comes from file data: keep the index in the strip and the frame in
    // the picture, so that nobody blits from outside it.
    const int64_t i = std::clamp<int64_t>(index, 0, n - 1);
    auto fit = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    // With width 100, frame 2 spans x = 200 to 300.
    RECT frame{fit(int64_t(w) * i), 0, fit(int64_t(w) * (i + 1)), h};
    IntersectRects(out, &frame, &m_rect);
    return QLIB_S_OK;
}

int32_t GetBgLayerCount(IQBg* picture, const char* name) { return QLibBgInfo(picture).GetLayerCount(name); }

HRESULT GetBgLayerRect(IQBg* picture, const char* name, int32_t index, RECT* out) {
    return QLibBgInfo(picture).GetLayerRect(name, index, out);
}

// "false;true" gives tiled edges and a stretched centre. The first part is not trimmed, so "
// false" counts as stretched, and ";false" returns at once with both parts stretched.
ZoomOption ParseZoomOption(std::string_view option) {
    ZoomOption z;
    const size_t semi = option.find(';');
    const std::string_view first = option.substr(0, semi);
    if (first.empty()) return z;  // nothing before ';': both parts stay empty
    z.edgesStretched = !IsFalse(first);
    if (semi == std::string_view::npos) return z;
    std::string_view rest = option.substr(semi + 1);
    size_t b = 0;
    while (b < rest.size() && IsSpace(rest[b])) ++b;
    size_t e = b;
    while (e < rest.size() && !IsSpace(rest[e])) ++e;
    z.centreStretched = !IsFalse(rest.substr(b, e - b));
    return z;
}

HRESULT BuildZoomLayerBg(IQBg* source, const RECT* sourceRect, int32_t width, int32_t height, IQBg** out) {
    if (!source) return QLIB_E_FAIL;
    IQCDBNode* tree = source->GetInfoNode();
    if (!tree) return QLIB_E_FAIL;
    IQCDBDataLongArray* rect = FindRect(tree, "LayerInfo/%zoom/0/rect");
    if (!rect) return StretchBorderedBg(source, sourceRect, width, height, 0, 0, 0, 0, true, true, out);

    IQCDBDataString* optionItem = tree->CreateString("LayerInfo/%zoom/0/option");
    const char* optionText = optionItem ? optionItem->Get() : nullptr;
    // A string_view must not be built from a null pointer, so missing text becomes an empty view,
    // which means stretched everywhere.
    const ZoomOption zoom = ParseZoomOption(optionText ? std::string_view(optionText) : std::string_view());

    int64_t fw = ReadOrCreateCDBLong(tree, "PgxInfo/width");
    int64_t fh = ReadOrCreateCDBLong(tree, "PgxInfo/height");
    if (fw == 0) fw = source->GetSizePtr()->cx;
    if (fh == 0) fh = source->GetSizePtr()->cy;
    // Borders out of range are held to the source area by StretchBorderedBg.
    auto fit = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    // The first frame starts at 0, so the rectangle's left and top are border widths already.
    // Right and bottom are edges and must be turned into distances: a frame 100 wide with right
    // edge 80 has a right border of 20.
    const int32_t left = rect->Get(0), top = rect->Get(1);
    const int32_t right = fit(fw - rect->Get(2)), bottom = fit(fh - rect->Get(3));
    return StretchBorderedBg(source, sourceRect, width, height, left, top, right, bottom, zoom.edgesStretched,
                             zoom.centreStretched, out);
}

ref_ptr<IQBg> CreateZoomBg(IQBg* source, const RECT* sourceRect, int32_t width, int32_t height) {
    ref_ptr<IQBg> result;
    IQBg* built = nullptr;
    if (QLibFailed(BuildZoomLayerBg(source, sourceRect, width, height, &built)) || !built) return result;
    // Reset must come before the Release, or the picture could lose its last reference while still
    // in use.
    result.Reset(built);
    built->Release();  // the builder's reference; result holds its own
    return result;
}
