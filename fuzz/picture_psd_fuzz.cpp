// Feeds arbitrary bytes to the Photoshop document reader and decodes every plane.
#include <cstdint>
#include <cstdlib>

#include "image/psd_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    ref_ptr<QLibMemStream> s = MakeRef<QLibMemStream>(data, static_cast<uint32_t>(size));
    CPsdFile psd;
    // Only a result of exactly 1 goes on to the planes.
    if (psd.Open(s.Get()) != 1) return 0;
    for (auto& r : psd.resources) r->GetData();
    for (auto& l : psd.layers) {
        for (auto& c : l->channels)
            if (int64_t(c->width) * c->height <= (1 << 22)) c->Load();
        l->ReleaseChannelData();
        CRGBLayer rgb(l.get());
        // Edges are widened to 64 bits before subtracting, so far-apart ones cannot overflow a
        // 32-bit difference. A 2048 by 2048 layer is exactly 1 << 22 pixels and is still
        // converted.
        if (int64_t(l->right - int64_t(l->left)) * (int64_t(l->bottom) - l->top) <= (1 << 22)) {
            rgb.MakeRGB();
            rgb.MakeAlpha();
        }
    }
    // The merged picture can be null, so that is tested before its size.
    if (psd.merged && int64_t(psd.merged->width) * psd.merged->height <= (1 << 22)) psd.merged->Load();
    return 0;
}
