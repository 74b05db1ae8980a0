/*
 * Keeps one owned heap block and its size in step; even a zero-byte request yields a non-null
 * pointer.
 */
#include "core/buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

QLibBuffer::~QLibBuffer() { delete[] m_data; }

HRESULT QLibBuffer::Allocate(uint32_t size) {
    Free();
    m_data = new uint8_t[size ? size : 1];
    m_size = size;
    return QLIB_S_OK;
}

HRESULT QLibBuffer::Resize(uint32_t size) {
    // Allocated before the old block goes, so a throwing new leaves the buffer unchanged.
    auto* data = new uint8_t[size ? size : 1];
    if (m_data) std::memcpy(data, m_data, std::min(size, m_size));
    delete[] m_data;
    m_data = data;
    m_size = size;
    return QLIB_S_OK;
}

HRESULT QLibBuffer::Free() {
    delete[] m_data;
    m_data = nullptr;
    m_size = 0;
    return QLIB_S_OK;
}
