#include "image/bg.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "pixel/blur_rect.h"
#include "pixel/kernel_install.h"
#include "platform/page_memory.h"
#include "storage/cdb_node.h"

namespace {

constexpr std::align_val_t kPixelAlignment{64};
// Pixels of this many bytes or more are mapped from the system rather than taken from the
// heap, so that their memory goes back to it with the picture (a thumbnail decoded on a
// worker and dropped on the main thread would otherwise stay with the worker's heap).
constexpr size_t kMappedPixelBytes = size_t(128) << 10;
// Of the mapped pixels let go, what is kept for the next picture of the same size (new
// pages cost the system a fault and a clearing each, about as long again as decoding a
// picture into them): blocks of one size up to this many bytes (always the latest one:
// one background, CG or thumbnail after another), all of them up to the second.
constexpr size_t kSparePixelBytesPerSize = size_t(2) << 20;
constexpr size_t kSparePixelBytes = size_t(32) << 20;

platform::PageBlockCache& SparePixelBlocks() {
    // Never destroyed: a picture held by a static may go after the statics' destruction.
    static auto* const blocks = new platform::PageBlockCache(kSparePixelBytes, kSparePixelBytesPerSize);
    return *blocks;
}

void* AllocatePixels(size_t bytes) {
    if (bytes >= kMappedPixelBytes) return SparePixelBlocks().Take(bytes);
    return ::operator new(bytes, kPixelAlignment, std::nothrow);
}

void FreePixels(void* block, size_t bytes) {
    if (!block) return;
    if (bytes >= kMappedPixelBytes)
        SparePixelBlocks().Give(block, bytes);
    else
        ::operator delete(block, kPixelAlignment);
}

// A new buffer holding a copy of size bytes, with one reference.
IQBuffer* NewBufferCopy(const void* data, uint32_t size) {
    auto* buffer = new (std::nothrow) QLibBuffer();
    if (!buffer) return nullptr;
    buffer->AddRef();
    if (size > 0) {
        if (QLibFailed(buffer->Allocate(size)) || !buffer->GetData()) {
            buffer->Release();
            return nullptr;
        }
        std::memcpy(buffer->GetData(), data, size);
    }
    return buffer;
}

// A configuration-tree node by its class through the interface manager, or made
// directly when no manager runs or the class is not registered there.
ref_ptr<IQCDBNode> NewInfoNode() {
    ref_ptr<IQCDBNode> node;
    if (QLibGetInterfaceMng() && QLibSucceeded(CreateObject(QLibCDBNode::CLSID, node)) && node) return node;
    return MakeRef<QLibCDBNode>();
}

}  // namespace

QLibBg::QLibBg() { InitPixelKernels(); }

QLibBg::~QLibBg() {
    Destroy();
    m_info.Release();
    m_attachments.clear();
}

HRESULT QLibBg::CreateStorage(int32_t width, int32_t height) {
    Destroy();
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) return QLIB_E_BG_SIZE;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4u;
    void* block = AllocatePixels(bytes);
    if (!block) return m_useDIB ? QLIB_E_BG_NO_DIB : QLIB_E_FAIL;
    try {
        m_rows.resize(static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
        FreePixels(block, bytes);
        return m_useDIB ? QLIB_E_BG_NO_DIB : QLIB_E_FAIL;
    }
    m_block = block;
    m_blockBytes = bytes;
    m_pixels = static_cast<uint32_t*>(block);
    m_rect = RECT{0, 0, width, height};
    m_size = SIZE{width, height};
    m_pitch = width * 4;
    for (int32_t i = 0; i < height; ++i) m_rows[size_t(i)] = m_pixels + static_cast<size_t>(i) * size_t(width);
    m_handle = platform::PixelHandle{m_pixels, width, height, m_pitch};
    return QLIB_S_OK;
}

HRESULT QLibBg::Create(int32_t width, int32_t height, bool hasAlpha, bool useDIB) {
    m_hasAlpha = hasAlpha;
    m_useDIB = useDIB;
    HRESULT r = CreateStorage(width, height);
    if (QLibFailed(r)) return r;
    return Fill(0, nullptr);
}

HRESULT QLibBg::CreateForWriting(int32_t width, int32_t height, bool hasAlpha, bool useDIB) {
    m_hasAlpha = hasAlpha;
    m_useDIB = useDIB;
    return CreateStorage(width, height);
}

HRESULT QLibBg::Resize(int32_t width, int32_t height) {
    if (width == m_rect.right && height == m_rect.bottom) return QLIB_S_OK;
    return Create(width, height, m_hasAlpha, m_useDIB);
}

HRESULT QLibBg::SetAlpha(bool on) {
    if (on != m_hasAlpha && m_pixels) {
        const size_t count = size_t(m_rect.right) * size_t(m_rect.bottom);
        if (on) {
            for (size_t i = 0; i < count; ++i) m_pixels[i] |= 0xFF000000u;
        } else {
            for (size_t i = 0; i < count; ++i) m_pixels[i] &= 0x00FFFFFFu;
        }
    }
    m_hasAlpha = on;
    return QLIB_S_OK;
}

HRESULT QLibBg::Fill(uint32_t colour, const RECT* rect) {
    if (!m_pixels) return QLIB_E_FAIL;
    RECT area = m_rect;
    if (rect && !IntersectRects(&area, rect, &m_rect)) return QLIB_S_OK;
    const size_t width = size_t(area.right - area.left);
    // Whole rows at a time: black (every byte zero) through memset, other colours
    // through fill_n, which the compiler turns into wide stores.
    for (int32_t y = area.top; y < area.bottom; ++y) {
        uint32_t* row = m_rows[size_t(y)] + area.left;
        if (colour == 0)
            std::memset(row, 0, width * 4u);
        else
            std::fill_n(row, width, colour);
    }
    return QLIB_S_OK;
}

HRESULT QLibBg::CopyFrom(IQBg* src) {
    if (!src) return QLIB_E_FAIL;
    int32_t w = 0, h = 0;
    src->GetSize(&w, &h);
    if (w != m_rect.right || h != m_rect.bottom) {
        HRESULT r = Create(w, h, false, false);
        // A source without storage leaves this picture without storage.
        if (QLibFailed(r) && w > 0 && h > 0) return r;
    }
    if (m_pixels && src->GetPixels() && src != this)
        std::memcpy(m_pixels, src->GetPixels(), size_t(w) * size_t(h) * 4u);
    m_hasAlpha = src->HasAlpha();
    return QLIB_S_OK;
}

HRESULT QLibBg::Destroy() {
    FreePixels(m_block, m_blockBytes);
    m_block = nullptr;
    m_blockBytes = 0;
    m_pixels = nullptr;
    m_rows.clear();
    m_rect = RECT{};
    m_handle = platform::PixelHandle{};
    return QLIB_S_OK;
}

HRESULT QLibBg::GetSize(int32_t* width, int32_t* height) {
    if (width) *width = m_pixels ? m_rect.right : 0;
    if (height) *height = m_pixels ? m_rect.bottom : 0;
    return QLIB_S_OK;
}

HRESULT QLibBg::GetAttachmentAt(int32_t index, IQBuffer** name, IQBuffer** data) {
    if (index < 0 || size_t(index) >= m_attachments.size()) return QLIB_E_FAIL;
    auto it = m_attachments.begin();
    std::advance(it, index);
    IQBuffer* n = NewBufferCopy(it->first.c_str(), uint32_t(it->first.size() + 1));
    IQBuffer* stored = it->second.Get();
    IQBuffer* d = stored ? NewBufferCopy(stored->GetData(), stored->GetSize()) : NewBufferCopy(nullptr, 0);
    if (!n || !d) {
        if (n) n->Release();
        if (d) d->Release();
        return QLIB_E_FAIL;
    }
    if (name)
        *name = n;
    else
        n->Release();
    if (data)
        *data = d;
    else
        d->Release();
    return QLIB_S_OK;
}

HRESULT QLibBg::GetAttachment(const char* name, IQBuffer** data) {
    if (!name) return QLIB_E_FAIL;
    auto it = m_attachments.find(name);
    if (it == m_attachments.end()) return QLIB_E_FAIL;
    IQBuffer* stored = it->second.Get();
    IQBuffer* d = stored ? NewBufferCopy(stored->GetData(), stored->GetSize()) : NewBufferCopy(nullptr, 0);
    if (!d) return QLIB_E_FAIL;
    if (data)
        *data = d;
    else
        d->Release();
    return QLIB_S_OK;
}

HRESULT QLibBg::SetAttachment(const char* name, IQBuffer* data) {
    if (!name) return QLIB_E_FAIL;
    if (std::strcmp(name, "info") == 0) {
        m_info.Release();
        ref_ptr<IQCDBNode> node = NewInfoNode();
        if (node) {
            m_info = node;
            // A buffer that does not hold a tree leaves an empty node.
            if (data && m_info->LoadFromBuffer(data) == 0)
                QLibDebugChannel().Printf("QLibBg: the \"info\" attachment does not hold a configuration tree");
        }
    }
    ref_ptr<IQBuffer>& slot = m_attachments[name];
    slot.Release();
    if (data) slot.Reset(data);
    return QLIB_S_OK;
}

HRESULT QLibBg::ClearAttachments() {
    m_attachments.clear();
    return QLIB_S_OK;
}

HRESULT QLibBg::GetAttachmentCount(int32_t* count) {
    if (count) *count = int32_t(m_attachments.size());
    return QLIB_S_OK;
}

HRESULT QLibBg::ComputeClip(BltRegion* out, IQBg* src, int32_t x, int32_t y, const RECT* srcRect, const SIZE* dstSize,
                            const RECT* clip) {
    if (!out || !src) return QLIB_E_FAIL;
    Surface<PixelXRGB> d(m_pixels, m_rect.right, m_rect.bottom, m_pitch, GetRows());
    Surface<PixelXRGB> s = MakeSurface<PixelXRGB>(src);
    return d.ComputeClip(out, s, x, y, srcRect, dstSize, clip) ? QLIB_S_OK : QLIB_E_FAIL;
}

HRESULT QLibBg::Blur(int32_t left, int32_t up, int32_t right, int32_t down, const RECT* rect) {
    if (!m_pixels) return QLIB_S_OK;
    PixelSurface surface{m_pixels, m_pitch, m_size.cx, m_size.cy};
    const PixelRect area = rect ? *rect : m_rect;
    // Negating INT32_MIN would overflow; such a window is refused by the blur anyway.
    auto neg = [](int32_t v) { return v == INT32_MIN ? INT32_MAX : -v; };
    const BlurWindow window{neg(left), neg(up), right, down};
    if (m_hasAlpha)
        BlurSurfaceAlpha(&surface, &area, &window);
    else
        BlurSurface(&surface, &area, &window);
    return QLIB_S_OK;
}

namespace {

// By class through the interface manager; made directly when no manager runs or
// the class is not registered there (tools, tests).
ref_ptr<IQBg> NewBg() {
    ref_ptr<IQBg> bg;
    if (!QLibGetInterfaceMng() || QLibFailed(CreateObject(QLibBg::CLSID, bg)) || !bg) bg = MakeRef<QLibBg>();
    return bg;
}

}  // namespace

void ReleaseSparePixelBlocks() { SparePixelBlocks().Clear(); }

ref_ptr<IQBg> CreateBg(int32_t width, int32_t height, bool hasAlpha, bool useDIB) {
    ref_ptr<IQBg> bg = NewBg();
    if (!bg) return ref_ptr<IQBg>();
    if (QLibFailed(bg->Create(width, height, hasAlpha, useDIB))) return ref_ptr<IQBg>();
    return bg;
}

ref_ptr<IQBg> CreateBgForWriting(int32_t width, int32_t height, bool hasAlpha, bool useDIB) {
    ref_ptr<IQBg> bg = NewBg();
    if (!bg) return ref_ptr<IQBg>();
    auto* own = dynamic_cast<QLibBg*>(bg.Get());
    const HRESULT r =
        own ? own->CreateForWriting(width, height, hasAlpha, useDIB) : bg->Create(width, height, hasAlpha, useDIB);
    if (QLibFailed(r)) return ref_ptr<IQBg>();
    return bg;
}

bool GetBgAttachmentItem(IQBg* picture, int32_t index, BgAttachmentItem* item) {
    IQBuffer* nameBuf = nullptr;
    IQBuffer* dataBuf = nullptr;
    if (QLibFailed(picture->GetAttachmentAt(index, &nameBuf, &dataBuf))) return false;
    item->name.Reset(nameBuf);
    item->data.Reset(dataBuf);
    if (nameBuf) nameBuf->Release();
    if (dataBuf) dataBuf->Release();
    item->text = item->name ? reinterpret_cast<const char*>(item->name->GetData()) : "";
    item->nameLength = item->name ? static_cast<uint32_t>(strnlen(item->text, item->name->GetSize())) : 0;
    item->dataSize = item->data ? item->data->GetSize() : 0;
    return true;
}
