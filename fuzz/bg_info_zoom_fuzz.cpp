// Feeds arbitrary bytes as a picture's "info" attachment (a configuration tree in
// YWDB form), then asks for its layers and pattern frames and builds zoom frames
// from it: rectangles, borders and options all come from the bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/engine_factories.h"
#include "core/interface_mng.h"
#include "image/bg.h"
#include "image/bg_info.h"
#include "image/image_factories.h"
#include "storage/cdb_node.h"

namespace {

struct Setup {
    Setup() {
        RegisterCDBFactoryRows();
        QLibAddImageFactoryRows();
        QLibCreateInterfaceMng();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (size > (1u << 16)) return 0;
    ref_ptr<IQBg> bg = MakeRef<QLibBg>();
    if (QLibFailed(bg->Create(20, 16, true, false))) std::abort();
    for (int i = 0; i < 20 * 16; ++i) bg->GetPixels()[i] = 0xFF000000u | uint32_t(i);
    ref_ptr<IQBuffer> buffer = MakeRef<QLibBuffer>();
    buffer->Allocate(uint32_t(size));
    if (size) std::memcpy(buffer->GetData(), data, size);
    bg->SetAttachment("info", buffer.Get());

    QLibBgInfo info(bg.Get());
    for (const char* name : {"%zoom", "%parts", "%btn"}) {
        const int32_t n = info.GetLayerCount(name);
        for (int32_t i = 0; i < n && i < 4; ++i) {
            RECT r{};
            info.GetLayerRect(name, i, &r);
            info.GetLayerOption(name, i);
        }
    }
    const int32_t frames = info.GetPatternCount();
    for (int32_t i : {-1, 0, 1, frames - 1, frames, 1 << 30}) {
        RECT r{};
        info.GetPatternRect(i, &r);
        // A frame always lies inside the picture.
        if (r.left < 0 || r.top < 0 || r.right > 20 || r.bottom > 16) std::abort();
    }
    for (auto [w, h] : {std::pair{1, 1}, std::pair{37, 23}, std::pair{8, 64}}) {
        RECT part{2, 1, 18, 15};
        ref_ptr<IQBg> a = CreateZoomBg(bg.Get(), nullptr, w, h);
        ref_ptr<IQBg> b = CreateZoomBg(bg.Get(), &part, w, h);
        if (a && (a->GetSizePtr()->cx != w || a->GetSizePtr()->cy != h)) std::abort();
        (void)b;
    }
    return 0;
}
