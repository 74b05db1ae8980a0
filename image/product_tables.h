// Products of two bytes divided by 255, for the straight-alpha blends, the quad blits
// and the fills of pictures. Index a * 256 + b (a the high index):
//   ProductTable[a * 256 + b]           = floor(a * b / 255)
//   ComplementProductTable[a * 256 + b] = floor(b * (255 - a) / 255)
// Both are computed by the compiler and live in read-only memory, so any thread may
// read them at any time without a start-up step.
#pragma once
#include <array>
#include <cstdint>

namespace product_tables_detail {
constexpr std::array<uint8_t, 65536> MakeProduct(bool complement) {
    std::array<uint8_t, 65536> t{};
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t b = 0; b < 256; ++b)
            t[a * 256 + b] = static_cast<uint8_t>(complement ? b * (255 - a) / 255 : a * b / 255);
    return t;
}
}  // namespace product_tables_detail

extern const std::array<uint8_t, 65536> ProductTable;
extern const std::array<uint8_t, 65536> ComplementProductTable;

// P[a][b] and IP[a][b] as inline lookups.
inline uint32_t Product(uint32_t a, uint32_t b) { return ProductTable[a * 256 + b]; }
inline uint32_t ComplementProduct(uint32_t a, uint32_t b) { return ComplementProductTable[a * 256 + b]; }
