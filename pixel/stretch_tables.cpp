// Temporary builder of the over tables until the shared lookup tables land.
#include "pixel/stretch_tables.h"

namespace {

// Precomputes the straight-alpha over for every pair of source coverage and destination alpha:
// weight says how far the colour moves towards the source, alpha is the combined coverage.
struct OverTables {
  uint8_t weight[65536];
  uint8_t alpha[65536];
  OverTables() {
    for (int da = 0; da < 256; ++da) {
      for (int sa = 0; sa < 256; ++sa) {
        const int k = sa * 256 + da;
        if (da == 0) {
          weight[k] = 255;
        } else {
          const float x = static_cast<float>(sa) / 255.0f;
          const float y = static_cast<float>(da) / 255.0f;
          const float r = x / y;
          const double w = static_cast<double>(r) / ((1.0 - static_cast<double>(x)) + static_cast<double>(r));
          // For sa = da = 128, r is 1 and w is 1 / 1.498, so v is 170; the alpha entry is 192.
          const int v = static_cast<int>(static_cast<float>(w) * 255.0f);
          weight[k] = static_cast<uint8_t>(v >= 256 ? 255 : v);
        }
        alpha[k] = static_cast<uint8_t>(255 - ((255 - da) * (255 - sa)) / 255);
      }
    }
  }
};

// The tables are built on the first call, once even if several threads arrive together.
const OverTables& Tables() {
  static const OverTables t;
  return t;
}

}  // namespace

const uint8_t* GeoOverWeight() { return Tables().weight; }
const uint8_t* GeoOverAlpha() { return Tables().alpha; }
