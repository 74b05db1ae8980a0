// Access of the stretch and affine kernels to the straight-alpha over tables
// (256 x 256 bytes each, index coverage * 256 + destination alpha).
#pragma once
#include <cstdint>

const uint8_t* GeoOverWeight();
const uint8_t* GeoOverAlpha();
