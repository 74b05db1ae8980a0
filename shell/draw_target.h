// The frame's back buffer and its dirty region.
//
// QLibMultiRects cuts an area into a grid of cells and keeps one dirty rectangle per
// cell (the bounding box of what touched it); on demand it merges the cells into
// row-band runs: left to right within a band, never across bands. The merge runs
// lazily, at most once per change, into a list with room for 10000 entries reserved.
// QLibDrawTarget2D is a 32-bit picture of the screen size without alpha together with
// such a set (cells of 16 by 32 pixels) and a clear colour. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "core/object.h"
#include "core/ref_ptr.h"
#include "image/bg.h"
#include "image/geometry.h"
#include "shell/sprite_draw_state.h"

class IQMultiRects : public IUnknown {
public:
    virtual void Clear() = 0;
    virtual void AddRect(const RECT* rect) = 0;
    virtual void AddRects(IQMultiRects* other) = 0;
    virtual void AddQuad(const float* points) = 0;
    virtual void AddSprite(const SpriteDrawState* state) = 0;
    virtual int32_t GetCount() = 0;
    virtual const RECT* GetRects() = 0;
    virtual const RECT* GetBounds() = 0;
};

class QLibMultiRects : public QLibUnknown<IQMultiRects> {
public:
    QLibMultiRects();

    void Clear() override;
    void AddRect(const RECT* rect) override;
    void AddRects(IQMultiRects* other) override;
    void AddQuad(const float* points) override;
    void AddSprite(const SpriteDrawState* state) override;
    int32_t GetCount() override;
    const RECT* GetRects() override;
    const RECT* GetBounds() override;
    void Init(const RECT* area, const SIZE* cell);

    bool IsAllDirty() const { return m_allDirty; }
    bool IsOutOfDate() const { return m_outOfDate; }
    int32_t GetColumns() const { return m_columns; }
    int32_t GetRows() const { return m_rows; }

private:
    struct DirtyCell {
        uint16_t state = 0;
        RECT cell{};
        RECT dirty{};
    };
    void Merge();
    void Append(const RECT& run);

    bool m_outOfDate = true;
    bool m_allDirty = false;
    RECT m_area{};
    int32_t m_cellWidth = 0, m_cellHeight = 0;
    int32_t m_columns = 0, m_rows = 0;
    std::vector<DirtyCell> m_cells;
    size_t m_markedCells = 0;  // cells of m_cells whose state is not 0
    std::vector<RECT> m_merged;
    RECT m_bounds{};
};

class IQDrawTarget : public IUnknown {
public:
    virtual uint32_t GetType() = 0;
    virtual HRESULT Create(const SIZE* size) = 0;
    virtual const SIZE* GetSize() = 0;
    virtual HRESULT SetClearColor(uint32_t colour) = 0;
    virtual HRESULT Clear(const RECT* rect) = 0;
    virtual QLibMultiRects* GetMultiRects() = 0;
    virtual IQBg* GetBg() = 0;
};

class QLibDrawTarget2D : public QLibUnknown<IQDrawTarget> {
public:
    static constexpr GUID CLSID = MakeGUID("{752a5a53-14dc-485e-8329-a54da2996b38}");

    QLibDrawTarget2D();
    ~QLibDrawTarget2D() override;

    uint32_t GetType() override { return 1; }
    HRESULT Create(const SIZE* size) override;
    const SIZE* GetSize() override { return &m_size; }
    // Colour in COLORREF order with alpha on top (0xAABBGGRR).
    HRESULT SetClearColor(uint32_t colour) override {
        m_clearColor = colour;
        return QLIB_S_OK;
    }
    HRESULT Clear(const RECT* rect) override;
    QLibMultiRects* GetMultiRects() override { return m_dirty.Get(); }
    IQBg* GetBg() override { return m_bg.Get(); }
    void ResetDirtyGrid(int32_t cellWidth, int32_t cellHeight);

private:
    SIZE m_size{};
    uint32_t m_clearColor = 0xFF000000u;
    ref_ptr<QLibMultiRects> m_dirty;
    ref_ptr<IQBg> m_bg;
};
