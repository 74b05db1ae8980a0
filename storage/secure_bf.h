// QLibSecureBf: Blowfish in codebook mode under a byte-string key. Each 8-byte block
// is two 32-bit halves read little-endian (the byte order every stored file of the
// engine uses); whole blocks are enciphered and a tail of up to 7 bytes stays plain,
// so enciphered data is as long as the plain data. This hides data from a casual
// look; it is not protection against anyone who has the program.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "core/buffer.h"
#include "core/object.h"
#include "core/ref_ptr.h"

class QLibSecureBf : public QLibUnknown<IUnknown> {
public:
    // The key is the string's bytes (no NUL). A key must not be empty; only its
    // first 72 bytes count.
    explicit QLibSecureBf(const std::string& key);
    QLibSecureBf(const void* key, uint32_t length);
    ~QLibSecureBf() override;
    QLibSecureBf(const QLibSecureBf&) = delete;
    QLibSecureBf& operator=(const QLibSecureBf&) = delete;

    void SetKey(const void* key, uint32_t length);

    // A new buffer with the first n bytes of the input (n = count, or the whole input
    // when count is 0 or larger), whole blocks enciphered / deciphered. The input is
    // not changed. Empty when the input is.
    ref_ptr<IQBuffer> Encrypt(ref_ptr<IQBuffer> input, uint32_t count);
    ref_ptr<IQBuffer> Decrypt(ref_ptr<IQBuffer> input, uint32_t count);

    // In place over the whole 8-byte blocks of length bytes; the tail stays plain.
    void EncipherInPlace(void* data, size_t length) const;
    void DecipherInPlace(void* data, size_t length) const;

    // One block given as its two halves.
    void EncipherBlock(uint32_t& left, uint32_t& right) const;
    void DecipherBlock(uint32_t& left, uint32_t& right) const;

private:
    struct State;
    ref_ptr<IQBuffer> Transform(ref_ptr<IQBuffer> input, uint32_t count, bool encipher);
    std::unique_ptr<State> m_state;
};
