// IQBg / QLibBg: the engine's picture. A rectangle of 32-bit pixels (bytes B, G, R, A
// in memory, rows top first, pitch width * 4 with no padding) with a row table, a
// caller-defined tag, named binary attachments and the information tree carried by
// the attachment "info".
//
// Alpha bytes are straight coverage when the picture has alpha; otherwise they mean
// nothing (this object writes 0 into them) and the picture counts as opaque.
//
// Storage is always ordinary memory. A picture created with useDIB also hands out a
// platform::PixelHandle over its pixels (GetDC / GetBitmap), the Linux stand-in of a
// drawing surface; heap pictures answer null there.
//
// A picture is used by one thread at a time; different pictures may be used on
// different threads at once (the shared tables of the blits are read-only or per
// thread).
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/buffer.h"
#include "core/guid.h"
#include "core/object.h"
#include "core/ref_ptr.h"
#include "image/geometry.h"
#include "image/surface.h"
#include "platform/pixel_handle.h"
#include "storage/cdb_node.h"

// Result codes of the pictures.
constexpr HRESULT QLIB_E_BG_SIZE = static_cast<HRESULT>(0x80010001);    // a size that is not positive (or too large)
constexpr HRESULT QLIB_E_BG_NO_DIB = static_cast<HRESULT>(0x80010301);  // no drawing surface could be made

// Blt modes.
namespace BgBltMode {
enum : int32_t { Alpha = 0, Add = 1, Smooth = 2, Overlay = 14 };
}

class IQBg : public IUnknown {
public:
    // Builds new storage of width x height cleared to 0 (the old storage goes first).
    // 0x80010001 when a side is not positive or above kMaxPictureSide.
    virtual HRESULT Create(int32_t width, int32_t height, bool hasAlpha, bool useDIB) = 0;
    // Nothing when the size is the current one; else Create with the current flags.
    virtual HRESULT Resize(int32_t width, int32_t height) = 0;
    // Switching on writes 0xFF into every alpha byte, switching off writes 0.
    virtual HRESULT SetAlpha(bool on) = 0;
    virtual int32_t SetTag(int32_t value) = 0;
    virtual int32_t GetTag() = 0;
    // Fills rect (null: all) with colour, cut to the picture. 0x80004005 without storage.
    virtual HRESULT Fill(uint32_t colour, const RECT* rect) = 0;
    // Copies the source's pixels and alpha flag (re-creating this picture on the heap
    // when the sizes differ). Tag, attachments and info stay.
    virtual HRESULT CopyFrom(IQBg* src) = 0;
    // Frees the storage; size and pitch keep their last values.
    virtual HRESULT Destroy() = 0;
    virtual const SIZE* GetSizePtr() = 0;
    // The width and height, or 0 and 0 without storage.
    virtual HRESULT GetSize(int32_t* width, int32_t* height) = 0;
    virtual const RECT* GetRect() = 0;
    virtual uint32_t* GetBits() = 0;
    virtual uint32_t* GetPixels() = 0;
    virtual bool HasAlpha() = 0;
    virtual int32_t GetPitch() = 0;
    virtual uint32_t** GetRowTable() = 0;
    virtual uint32_t** GetRows() = 0;
    // The information tree, or null (no reference added).
    virtual IQCDBNode* GetInfoNode() = 0;
    // The index-th attachment in byte order of the names: its name (with the
    // terminating NUL) and a copy of its bytes, each a new buffer with one reference.
    virtual HRESULT GetAttachmentAt(int32_t index, IQBuffer** name, IQBuffer** data) = 0;
    // A copy of the named attachment's bytes (a new buffer with one reference).
    virtual HRESULT GetAttachment(const char* name, IQBuffer** data) = 0;
    // Keeps the caller's buffer under the name; "info" is also read into the info tree.
    virtual HRESULT SetAttachment(const char* name, IQBuffer* data) = 0;
    virtual HRESULT ClearAttachments() = 0;
    virtual HRESULT GetAttachmentCount(int32_t* count) = 0;
    // The drawing handle of a picture created with useDIB, null for heap storage.
    virtual platform::PixelHandle* GetDC() = 0;
    virtual platform::PixelHandle* GetBitmap() = 0;

    // Draws srcRect (null: all) of src with its top-left corner at (x, y), scaled to
    // dstSize (null: unscaled), inside clip (null: the whole picture), at opacity, in
    // mode 0 alpha blend, 1 additive, 2 smooth stretch or 14 overlay. 0 also when
    // nothing is drawn; 0x80004005 when src is null.
    virtual HRESULT Blt(IQBg* src, int32_t x, int32_t y, uint8_t opacity, const RECT* srcRect, const SIZE* dstSize,
                        const RECT* clip, int32_t mode) = 0;
    // Draws src through the quadrilateral dstPts (Z order), sampling at srcPts.
    virtual HRESULT BltQuad(IQBg* src, const POINT srcPts[4], const POINT dstPts[4], uint8_t opacity, const RECT* clip,
                            bool halfOpenSpans, int32_t mode) = 0;
    virtual HRESULT BltParallelogram(IQBg* src, const RECT* srcRect, const POINT dstPts[3], uint8_t opacity,
                                     const RECT* clip, int32_t mode) = 0;
    // colour 0x00RRGGBB (the top byte is ignored).
    virtual HRESULT FillRect(uint32_t colour, uint8_t opacity, const RECT* rect, const RECT* clip, int32_t mode) = 0;
    virtual HRESULT FillQuad(const POINT points[4], uint32_t colour, uint8_t opacity, const RECT* clip,
                             int32_t mode) = 0;
    // Paints colour at opacity through the mask picture's alpha at (x, y).
    virtual HRESULT FillAlpha(IQBg* mask, int32_t x, int32_t y, uint32_t colour, uint8_t opacity, const RECT* maskRect,
                              const SIZE* size, const RECT* clip) = 0;
    // Box blur over the window {-left, -up, right, down} inside rect (null: all).
    virtual HRESULT Blur(int32_t left, int32_t up, int32_t right, int32_t down, const RECT* rect) = 0;
};

class QLibBg : public QLibUnknown<IQBg> {
public:
    static constexpr GUID CLSID = MakeGUID("{dc8228a3-c240-4778-849f-a60abf55ed48}");

    // Starts the pixel kernel library the first time a picture is made.
    QLibBg();
    ~QLibBg() override;
    QLibBg(const QLibBg&) = delete;
    QLibBg& operator=(const QLibBg&) = delete;

    HRESULT Create(int32_t width, int32_t height, bool hasAlpha, bool useDIB) override;
    // Create without clearing: for a caller that writes every pixel itself.
    HRESULT CreateForWriting(int32_t width, int32_t height, bool hasAlpha, bool useDIB);
    HRESULT Resize(int32_t width, int32_t height) override;
    HRESULT SetAlpha(bool on) override;
    int32_t SetTag(int32_t value) override {
        m_tag = value;
        return value;
    }
    int32_t GetTag() override { return m_tag; }
    HRESULT Fill(uint32_t colour, const RECT* rect) override;
    HRESULT CopyFrom(IQBg* src) override;
    HRESULT Destroy() override;
    const SIZE* GetSizePtr() override { return &m_size; }
    HRESULT GetSize(int32_t* width, int32_t* height) override;
    const RECT* GetRect() override { return &m_rect; }
    uint32_t* GetBits() override { return m_pixels; }
    uint32_t* GetPixels() override { return m_pixels; }
    bool HasAlpha() override { return m_hasAlpha; }
    int32_t GetPitch() override { return m_pitch; }
    uint32_t** GetRowTable() override { return m_rows.empty() ? nullptr : m_rows.data(); }
    uint32_t** GetRows() override { return GetRowTable(); }
    IQCDBNode* GetInfoNode() override { return m_info.Get(); }
    HRESULT GetAttachmentAt(int32_t index, IQBuffer** name, IQBuffer** data) override;
    HRESULT GetAttachment(const char* name, IQBuffer** data) override;
    HRESULT SetAttachment(const char* name, IQBuffer* data) override;
    HRESULT ClearAttachments() override;
    HRESULT GetAttachmentCount(int32_t* count) override;
    platform::PixelHandle* GetDC() override { return m_useDIB && m_pixels ? &m_handle : nullptr; }
    platform::PixelHandle* GetBitmap() override { return GetDC(); }

    HRESULT Blt(IQBg* src, int32_t x, int32_t y, uint8_t opacity, const RECT* srcRect, const SIZE* dstSize,
                const RECT* clip, int32_t mode) override;
    HRESULT BltQuad(IQBg* src, const POINT srcPts[4], const POINT dstPts[4], uint8_t opacity, const RECT* clip,
                    bool halfOpenSpans, int32_t mode) override;
    HRESULT BltParallelogram(IQBg* src, const RECT* srcRect, const POINT dstPts[3], uint8_t opacity, const RECT* clip,
                             int32_t mode) override;
    HRESULT FillRect(uint32_t colour, uint8_t opacity, const RECT* rect, const RECT* clip, int32_t mode) override;
    HRESULT FillQuad(const POINT points[4], uint32_t colour, uint8_t opacity, const RECT* clip, int32_t mode) override;
    HRESULT FillAlpha(IQBg* mask, int32_t x, int32_t y, uint32_t colour, uint8_t opacity, const RECT* maskRect,
                      const SIZE* size, const RECT* clip) override;
    HRESULT Blur(int32_t left, int32_t up, int32_t right, int32_t down, const RECT* rect) override;

    // Called on the destination: the clip of a nearest-pixel blit of src (see
    // SurfaceBase::ComputeClip). 0 when something remains to draw, else 0x80004005.
    HRESULT ComputeClip(BltRegion* out, IQBg* src, int32_t x, int32_t y, const RECT* srcRect, const SIZE* dstSize,
                        const RECT* clip);

    // The fill through a mask with alpha, and the additive blits (destination without
    // alpha); each returns 0.
    HRESULT FillAlphaMask(IQBg* mask, int32_t x, int32_t y, uint32_t colour, uint8_t opacity, const RECT* maskRect,
                          const SIZE* size, const RECT* clip);
    HRESULT AddBlt(IQBg* src, int32_t x, int32_t y, uint32_t dstMul, uint32_t srcMul, const RECT* srcRect,
                   const SIZE* dstSize, const RECT* clip);
    HRESULT AddBltAlpha(IQBg* src, int32_t x, int32_t y, uint32_t dstMul, uint32_t srcMul, const RECT* srcRect,
                        const SIZE* dstSize, const RECT* clip);

    bool UsesDIB() const { return m_useDIB; }

private:
    HRESULT CreateStorage(int32_t width, int32_t height);

    bool m_useDIB = false;
    bool m_hasAlpha = false;
    platform::PixelHandle m_handle;  // valid while m_useDIB storage exists
    uint32_t* m_pixels = nullptr;
    void* m_block = nullptr;  // the allocation behind m_pixels
    size_t m_blockBytes = 0;
    RECT m_rect{};
    SIZE m_size{};
    int32_t m_pitch = 0;
    std::vector<uint32_t*> m_rows;
    int32_t m_tag = -1;
    std::map<std::string, ref_ptr<IQBuffer>> m_attachments;  // byte order of the names
    ref_ptr<IQCDBNode> m_info;
};

// A view of a picture for the loops: ARGB when it has alpha, XRGB otherwise (the
// caller picks the type).
template <class Pixel>
Surface<Pixel> MakeSurface(IQBg* bg) {
    const SIZE* size = bg->GetSizePtr();
    const bool has = bg->GetPixels() != nullptr;
    return Surface<Pixel>(bg->GetPixels(), has ? size->cx : 0, has ? size->cy : 0, bg->GetPitch(), bg->GetRows());
}

// A new picture made by class through the interface manager and created with the
// given size and flags; empty when either step fails.
ref_ptr<IQBg> CreateBg(int32_t width, int32_t height, bool hasAlpha, bool useDIB);
// The same for a decoder that writes every pixel: the storage is not cleared first
// (when the picture is this library's own class).
ref_ptr<IQBg> CreateBgForWriting(int32_t width, int32_t height, bool hasAlpha, bool useDIB);

// Gives back to the system the pixel memory that dropped pictures left for pictures of
// their size to come (a few blocks, kept for a picture's decode to reuse; see bg.cpp).
void ReleaseSparePixelBlocks();

// One attachment of a picture as the writers store it: its name up to the first
// NUL and its bytes. Holds references to both buffers (either may be empty).
struct BgAttachmentItem {
    ref_ptr<IQBuffer> name, data;
    const char* text = "";    // the name's bytes ("" without a name buffer)
    uint32_t nameLength = 0;  // bytes before the first NUL
    uint32_t dataSize = 0;
};

// Reads attachment `index` of `picture` into `item`; false when the picture fails it.
bool GetBgAttachmentItem(IQBg* picture, int32_t index, BgAttachmentItem* item);
