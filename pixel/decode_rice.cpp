#include "pixel/decode_rows.h"

#include "pixel/lookup_tables.h"

namespace {

// Bits are taken from the least significant end of each byte, bytes in order.
class BitReader {
public:
    BitReader(const uint8_t* src, size_t length) : src_(src), length_(length) {}

    size_t BitsLeft() const { return (length_ - byte_) * 8 - bit_; }
    int BitPosition() const { return static_cast<int>(bit_); }

    // Reads n (0-31) bits, the first one as the lowest; false past the end.
    bool Read(int n, uint32_t* value) {
        if (static_cast<size_t>(n) > BitsLeft()) return false;
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            v |= static_cast<uint32_t>((src_[byte_] >> bit_) & 1) << i;
            Advance(1);
        }
        *value = v;
        return true;
    }

    // Counts the zero bits before the next 1 bit and skips that bit; gives up
    // after limit zeros.
    bool CountZeros(int limit, int* zeros) {
        int z = 0;
        for (;;) {
            if (BitsLeft() == 0) return false;
            const bool one = (src_[byte_] >> bit_) & 1;
            Advance(1);
            if (one) break;
            if (++z > limit) return false;
        }
        *zeros = z;
        return true;
    }

    // The quotient of a value: the zero bits before the next 1 bit within the 32
    // bits from the current byte shifted down by the bit position, or, when those
    // are all zero, the byte after the four bytes (reading goes on after it).
    bool Quotient(uint32_t* q) {
        // The window's bytes are looked at one by one and only up to the first
        // 1 bit, so no byte after the one that ends the code is read.
        uint32_t zeros = 0;
        for (size_t i = 0; i < 4; ++i) {
            if (byte_ + i >= length_) return false;  // the 1 bit or the escape byte lies past the end
            const uint32_t bits = i == 0 ? static_cast<uint32_t>(src_[byte_]) >> bit_ : src_[byte_ + i];
            if (bits != 0) {
                zeros += static_cast<uint32_t>(__builtin_ctz(bits));
                Advance(zeros + 1);
                *q = zeros;
                return true;
            }
            zeros += i == 0 ? static_cast<uint32_t>(8 - bit_) : 8u;
        }
        if (length_ - byte_ < 5) return false;
        *q = src_[byte_ + 4];
        byte_ += 5;
        bit_ = 0;
        return true;
    }

private:
    void Advance(size_t n) {
        const size_t b = bit_ + n;
        byte_ += b >> 3;
        bit_ = b & 7;
    }

    const uint8_t* src_;
    size_t length_;
    size_t byte_ = 0;
    size_t bit_ = 0;
};

template <typename Out>
int RiceRunDecode(Out out, int count, const uint8_t* src, size_t srcLength) {
    if (count <= 0) return 1;
    BitReader bits(src, srcLength);
    uint32_t first;
    if (!bits.Read(1, &first)) return -1;
    bool valueRun = first != 0;
    uint32_t sum = 0;
    int phase = 3;
    int pos = 0;
    while (pos < count) {
        int z;
        uint32_t m = 0;
        // A run never exceeds count (below 2^31), so 30 zero bits is the most.
        if (!bits.CountZeros(30, &z) || !bits.Read(z, &m)) return -1;
        const int64_t n = (int64_t{1} << z) + m;
        if (n > count - pos) return -1;
        const int end = pos + static_cast<int>(n);
        if (!valueRun) {
            for (; pos < end; ++pos) out(pos, 0);
        } else {
            for (; pos < end; ++pos) {
                const int k = DistributionTable[sum * 4 + static_cast<uint32_t>(phase)];
                uint32_t q, r = 0;
                if (!bits.Quotient(&q) || !bits.Read(k, &r)) return -1;
                const uint32_t v = (q << k) + r;
                sum += v >> 1;
                // The context has 1024 entries; large residuals can push the sum past it.
                if (sum > 1023) sum = 1023;
                out(pos, (v & 1) ? static_cast<uint8_t>((v >> 1) + 1) : static_cast<uint8_t>(255 - (v >> 1)));
                if (--phase < 0) {
                    sum >>= 1;
                    phase = 3;
                }
            }
        }
        valueRun = !valueRun;
    }
    return bits.BitPosition();
}

}  // namespace

int RiceRunDecodeWords(uint32_t* dst, int count, const uint8_t* src, size_t srcLength) {
    return RiceRunDecode([dst](int i, uint8_t v) { dst[i] = v; }, count, src, srcLength);
}

int RiceRunDecodePlane(uint8_t* dst, int count, const uint8_t* src, size_t srcLength) {
    return RiceRunDecode([dst](int i, uint8_t v) { dst[4 * static_cast<size_t>(i)] = v; }, count, src, srcLength);
}
