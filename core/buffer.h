// IQBuffer / QLibBuffer: a heap byte block that carries raw bytes between streams,
// ciphers, configuration items and pictures.
#pragma once
#include <cstdint>

#include "core/guid.h"
#include "core/object.h"

class IQBuffer : public IUnknown {
public:
    // Frees the old block, then allocates size bytes (content undefined).
    virtual HRESULT Allocate(uint32_t size) = 0;
    // Allocates size bytes keeping the first min(size, old size) bytes.
    virtual HRESULT Resize(uint32_t size) = 0;
    virtual HRESULT Free() = 0;
    virtual uint8_t* GetData() = 0;
    virtual uint32_t GetSize() = 0;
};

class QLibBuffer : public QLibUnknown<IQBuffer> {
public:
    static constexpr GUID CLSID = MakeGUID("{27dea9da-50d9-40e4-ae7c-212dd5a4cbd8}");

    QLibBuffer() = default;
    ~QLibBuffer() override;
    HRESULT Allocate(uint32_t size) override;
    HRESULT Resize(uint32_t size) override;
    HRESULT Free() override;
    uint8_t* GetData() override { return m_data; }
    uint32_t GetSize() override { return m_size; }

private:
    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
};
