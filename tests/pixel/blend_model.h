// A per-channel scalar model of the blend operations, written from the operations'
// formulas (floors, /256, alpha rules) rather than from the kernels' code. Shared by
// the row-kernel and the dispatcher tests.
#pragma once
#include <cmath>
#include <cstdint>

#include "pixel/lookup_tables.h"

namespace blend_model {

inline int Ch(uint32_t p, int i) { return static_cast<int>((p >> (8 * i)) & 0xFF); }
// Nothing is masked, so each argument must already be in 0 to 255; a value of 256 would spill into
// the next channel.
inline uint32_t Make(int b, int g, int r, int a) {
    return static_cast<uint32_t>(b) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(r) << 16) |
           (static_cast<uint32_t>(a) << 24);
}
// Floor of x / 256, also for negative x.
inline int Fl(int x) { return x >= 0 ? x / 256 : -((-x + 255) / 256); }
inline int Fl128(int x) { return x >= 0 ? x / 128 : -((-x + 127) / 128); }
inline int Min(int a, int b) { return a < b ? a : b; }
inline int Max(int a, int b) { return a > b ? a : b; }
// Weights divide by 256, so 255 is not quite full: from 0 to 255 it gives 254, yet from 255 to 0
// it gives 0, because negative steps floor downwards.
inline int Lerp(int d, int s, int w) { return d + Fl((s - d) * w); }

// Zero gets the same value as 1, which avoids the division and still saturates any nonzero channel
// in operation 7.
inline int Reciprocal(int i) { return i == 0 ? 65536 : 65536 / i; }

// Layer-mode tables from their defining formulas.
inline int OverlayF(int s, int d) { return d < 128 ? 2 * s * d / 255 : 2 * s + 2 * d - (2 * s * d / 255) - 255; }
// At s = 255 the test fails for every d, so the result is 255 and there is no division by zero.
// For s = 128, d = 64 it is 16320 / 127 = 128.
inline int DodgeF(int s, int d) { return d < 255 - s ? 255 * d / (255 - s) : 255; }
// With s = 0 the sum cannot pass 255, so the division is never reached. For s = 128, d = 200 it
// gives 255 - 14025 / 128 = 146.
inline int BurnF(int s, int d) { return s + d > 255 ? 255 - (255 * (255 - d)) / s : 0; }
inline int SoftF(int s, int d) {
    // The exponent falls from 2 at s = 0 to 1 at s = 128 and about 0.5 at s = 255, so low values
    // darken and high ones brighten.
    const double e = s < 128 ? (1.0 - s / 255.0) * 2.0 : 128.0 / s;
    return static_cast<int>(std::pow(d / 255.0, e) * 255.0) & 0xFF;
}

// Result of op on (d, s). full: opacity exactly 255 (o ignored); else o is 1-254.
// keep: the caller asked to keep the destination alpha.
inline uint32_t Blend(int op, bool full, bool keep, uint32_t d, uint32_t s, int o) {
    const int da = Ch(d, 3), sa = Ch(s, 3);
    int c[3];
    int alpha = 0;
    auto overTable = [&](int k) {
        // The source alpha k selects a run of 256 entries and the destination alpha the entry
        // within it; the alpha table below uses the same index.
        const int w = OverWeightTable[k * 256 + da];
        for (int i = 0; i < 3; ++i) c[i] = Lerp(Ch(d, i), Ch(s, i), w);
        alpha = OverAlphaTable[k * 256 + da];
    };
    auto premulOver = [&](const int sc[3], int a, bool unionAlpha) {
        // The sources must already be multiplied by alpha. Even a = 0 takes one off a nonzero
        // destination: 200 * 255 / 256 floors to 199.
        for (int i = 0; i < 3; ++i) c[i] = Min(255, sc[i] + Fl(Ch(d, i) * (255 - a)));
        // Flooring the product can push the union to 256, as with da = 255 and a = 128; without
        // the clamp, alpha would wrap to 0 in Make.
        alpha = unionAlpha ? Min(255, da + a - Fl(a * da)) : a;
    };
    switch (op) {
        case 0:
            // Only this path returns the source pixel whole, its alpha included.
            if (full && !keep) return s;
            for (int i = 0; i < 3; ++i) c[i] = full ? Ch(s, i) : Lerp(Ch(d, i), Ch(s, i), o);
            alpha = keep ? da : 0;
            break;
        case 1:
        case 15:
            if (full) {
                for (int i = 0; i < 3; ++i) c[i] = Ch(s, i);
                alpha = 255;
            } else if (op == 1) {
                // The source's own alpha is ignored, and the opacity takes its place in the
                // tables.
                overTable(o);
            } else {
                const int sc[3] = {Ch(s, 0), Ch(s, 1), Ch(s, 2)};
                premulOver(sc, o, true);
            }
            break;
        case 2: {
            const int w = full ? sa : Fl(sa * o);
            for (int i = 0; i < 3; ++i) c[i] = Lerp(Ch(d, i), Ch(s, i), w);
            alpha = keep ? da : 0;
            break;
        }
        case 3: overTable(full ? sa : Fl(sa * o)); break;
        case 11:
        case 12: {
            int sc[3], a = sa;
            // Colour and alpha are scaled by the same opacity, which keeps the source
            // premultiplied.
            for (int i = 0; i < 3; ++i) sc[i] = full ? Ch(s, i) : Fl(Ch(s, i) * o);
            if (!full) a = Fl(sa * o);
            premulOver(sc, a, op == 12);
            if (op == 11 && keep) alpha = da;
            break;
        }
        case 14: {
            const int a = full ? sa : Fl(sa * o);
            int sc[3];
            // The source is straight here, so it is multiplied by the effective alpha first. At
            // alpha 255 a channel of 255 becomes 254.
            for (int i = 0; i < 3; ++i) sc[i] = Fl(Ch(s, i) * a);
            premulOver(sc, a, true);
            break;
        }
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
            for (int i = 0; i < 3; ++i) {
                const int dc = Ch(d, i), s0 = Ch(s, i);
                switch (op) {
                    case 4: c[i] = Min(255, dc + (full ? s0 : Fl(s0 * o))); break;
                    // Opacity fades the source towards 255, which changes nothing in this
                    // operation. With s0 = 55, o = 128 and dc = 200, the source becomes 155 and
                    // the result 100.
                    case 5: c[i] = Max(0, dc + (full ? s0 : 255 - Fl((255 - s0) * o)) - 255); break;
                    case 6: c[i] = Fl(dc * (full ? s0 : 255 - Fl((255 - s0) * o))); break;
                    // With s0 = 127 the reciprocal is 512, so dc = 100 doubles to 200.
                    case 7: c[i] = Min(255, Fl(dc * Reciprocal(255 - (full ? s0 : Fl(s0 * o))))); break;
                    case 8: c[i] = full ? Min(dc, s0) : Lerp(dc, Min(dc, s0), o); break;
                    case 9: c[i] = full ? Max(dc, s0) : Lerp(dc, Max(dc, s0), o); break;
                    case 10: c[i] = 255 - Fl((255 - dc) * (255 - (full ? s0 : Fl(s0 * o)))); break;
                }
            }
            if (keep) {
                alpha = da;
            } else if (full) {
                switch (op) {
                    case 4: alpha = Min(255, da + sa); break;
                    case 5: alpha = Max(0, da + sa - 255); break;
                    case 8: alpha = Min(da, sa); break;
                    case 9: alpha = Max(da, sa); break;
                    case 10: alpha = 255; break;
                    default: alpha = 0; break;
                }
            } else {
                alpha = (op == 4 || op == 5) ? da : op == 10 ? 255 : 0;
            }
            break;
        default: {  // 16-31
            const int w = full ? sa : Fl(sa * o);
            for (int i = 0; i < 3; ++i) {
                const int dc = Ch(d, i), s0 = Ch(s, i);
                // These two scale the source by w before the formula and skip the final blend. A
                // weight of 0 still returns dc unchanged.
                if (op == 25 || op == 30) {
                    const int sp = Fl(s0 * w);
                    c[i] = op == 25 ? DodgeF(sp, dc) : (dc > sp ? dc - sp : sp - dc);
                    continue;
                }
                int r = 0;
                switch (op) {
                    case 16: r = s0; break;
                    case 17: r = Min(255, dc + s0); break;
                    case 18: r = Max(0, dc + s0 - 255); break;
                    case 19: r = Fl(dc * s0); break;
                    case 20: r = dc + s0 - Fl(dc * s0); break;
                    // This can reach 256, as with dc = s0 = 255, but w is at most 255, so the
                    // floor in Lerp keeps the result at 255 or below.
                    case 21: r = OverlayF(s0, dc); break;
                    case 22: r = OverlayF(dc, s0); break;
                    // The swapped arguments make the source, not the destination, choose the
                    // branch in OverlayF.
                    case 23: r = SoftF(s0, dc); break;
                    case 24: r = DodgeF(s0, dc); break;
                    case 26: r = BurnF(s0, dc); break;
                    case 27: r = Max(dc, s0); break;
                    case 28: r = Min(dc, s0); break;
                    case 29: r = dc > s0 ? dc - s0 : s0 - dc; break;
                    case 31: r = dc + s0 - Fl128(dc * s0); break;
                }
                c[i] = Lerp(dc, r, w);
            }
            // Operation 30 keeps the destination alpha even when keep is false.
            alpha = (keep || op == 30) ? da : 0;
            break;
        }
    }
    return Make(c[0], c[1], c[2], alpha);
}

}  // namespace blend_model
