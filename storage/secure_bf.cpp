#include "storage/secure_bf.h"

#include <bit>
#include <cassert>
#include <cstring>

#include "core/tsan_unwatched.h"

namespace {
#include "storage/blowfish_tables.inc"
}  // namespace

// The block loops run unwatched by ThreadSanitizer (core/tsan_unwatched.h): watched, a
// large file's cipher takes seconds, more than the end after a termination request has
// for the global save.

struct QLibSecureBf::State {
    uint32_t p[18];
    uint32_t s[4][256];

    QLIB_TSAN_UNWATCHED uint32_t F(uint32_t x) const {
        return ((s[0][x >> 24] + s[1][(x >> 16) & 255]) ^ s[2][(x >> 8) & 255]) + s[3][x & 255];
    }
    QLIB_TSAN_UNWATCHED void Encipher(uint32_t& left, uint32_t& right) const {
        uint32_t l = left, r = right;
        for (int i = 0; i < 16; i += 2) {
            l ^= p[i];
            r ^= F(l);
            r ^= p[i + 1];
            l ^= F(r);
        }
        l ^= p[16];
        r ^= p[17];
        left = r;
        right = l;
    }
    QLIB_TSAN_UNWATCHED void Decipher(uint32_t& left, uint32_t& right) const {
        uint32_t l = left, r = right;
        for (int i = 17; i > 1; i -= 2) {
            l ^= p[i];
            r ^= F(l);
            r ^= p[i - 1];
            l ^= F(r);
        }
        l ^= p[1];
        r ^= p[0];
        left = r;
        right = l;
    }
    void Schedule(const uint8_t* key, uint32_t length) {
        std::memcpy(p, kInitialP, sizeof(p));
        std::memcpy(s, kInitialS, sizeof(s));
        if (length > 0) {
            uint32_t j = 0;
            for (int i = 0; i < 18; ++i) {
                uint32_t word = 0;
                for (int k = 0; k < 4; ++k) {
                    word = (word << 8) | key[j];
                    j = (j + 1) % length;
                }
                p[i] ^= word;
            }
        }
        uint32_t l = 0, r = 0;
        for (int i = 0; i < 18; i += 2) {
            Encipher(l, r);
            p[i] = l;
            p[i + 1] = r;
        }
        for (auto& box : s) {
            for (int i = 0; i < 256; i += 2) {
                Encipher(l, r);
                box[i] = l;
                box[i + 1] = r;
            }
        }
    }
};

QLibSecureBf::QLibSecureBf(const std::string& key) : QLibSecureBf(key.data(), static_cast<uint32_t>(key.size())) {}

QLibSecureBf::QLibSecureBf(const void* key, uint32_t length) { SetKey(key, length); }

QLibSecureBf::~QLibSecureBf() = default;

void QLibSecureBf::SetKey(const void* key, uint32_t length) {
    // An empty key is a caller's mistake; it is kept well defined (no key bytes mixed in).
    assert(length > 0 && "QLibSecureBf needs a non-empty key");
    auto state = std::make_unique<State>();
    state->Schedule(static_cast<const uint8_t*>(key), key ? length : 0);
    m_state = std::move(state);
}

void QLibSecureBf::EncipherBlock(uint32_t& left, uint32_t& right) const { m_state->Encipher(left, right); }
void QLibSecureBf::DecipherBlock(uint32_t& left, uint32_t& right) const { m_state->Decipher(left, right); }

namespace {

// Runs each whole 8-byte block (two little-endian halves) through the state's cipher
// (encipher) or its inverse; a shorter tail is left as it is.
template <class State>
QLIB_TSAN_UNWATCHED void EachBlock(const State& state, void* data, size_t length, bool encipher) {
    // The halves are little-endian whatever the machine: read and written whole here,
    // in the loop the sanitizer leaves unwatched.
    const auto little = [](uint32_t v) QLIB_TSAN_UNWATCHED {
        if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
        return v;
    };
    auto* b = static_cast<uint8_t*>(data);
    for (size_t i = 0; i + 8 <= length; i += 8) {
        uint32_t half[2];
        std::memcpy(half, b + i, 8);
        uint32_t l = little(half[0]), r = little(half[1]);
        if (encipher)
            state.Encipher(l, r);
        else
            state.Decipher(l, r);
        half[0] = little(l);
        half[1] = little(r);
        std::memcpy(b + i, half, 8);
    }
}

}  // namespace

void QLibSecureBf::EncipherInPlace(void* data, size_t length) const { EachBlock(*m_state, data, length, true); }

void QLibSecureBf::DecipherInPlace(void* data, size_t length) const { EachBlock(*m_state, data, length, false); }

ref_ptr<IQBuffer> QLibSecureBf::Transform(ref_ptr<IQBuffer> input, uint32_t count, bool encipher) {
    if (!input) return {};
    const uint32_t size = input->GetSize();
    const uint32_t n = (count == 0 || count > size) ? size : count;
    ref_ptr<IQBuffer> out = MakeRef<QLibBuffer>();
    out->Allocate(n);
    if (n > 0) std::memcpy(out->GetData(), input->GetData(), n);
    if (encipher)
        EncipherInPlace(out->GetData(), n);
    else
        DecipherInPlace(out->GetData(), n);
    return out;
}

ref_ptr<IQBuffer> QLibSecureBf::Encrypt(ref_ptr<IQBuffer> input, uint32_t count) {
    return Transform(std::move(input), count, true);
}

ref_ptr<IQBuffer> QLibSecureBf::Decrypt(ref_ptr<IQBuffer> input, uint32_t count) {
    return Transform(std::move(input), count, false);
}
