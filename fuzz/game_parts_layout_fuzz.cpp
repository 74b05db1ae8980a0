// Feeds arbitrary bytes as the "info" attachment (a configuration tree in YWDB form) of
// a game parts picture, then lays the game's widgets out from it: the parts button's
// looks and part selection, the common windows' frame (text area, middle, tiles) and
// the zoom button's frame pictures. Rectangles, options and strip sizes all come from
// the bytes; every size that comes out must stay within what the picture can hold.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/counter.h"
#include "core/engine_factories.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "game/parts_picture.h"
#include "game/pt_button.h"
#include "game/window_frame.h"
#include "game/zoom_button.h"
#include "image/bg.h"
#include "image/image_factories.h"
#include "sprite/sprite_factories.h"
#include "storage/cdb_node.h"

namespace {

struct Setup {
    Setup() {
        RegisterCDBFactoryRows();
        QLibAddSpriteFactoryRows();
        QLibCreateInterfaceMng();
        QLibIfSingleton<IQCounter>::Set(IQCounter::IID, new QLibCounter);
    }
};

constexpr int32_t kW = 48, kH = 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (size > (1u << 16)) return 0;
    ref_ptr<IQBg> bg = MakeRef<QLibBg>();
    if (QLibFailed(bg->Create(kW, kH, true, false))) std::abort();
    for (int i = 0; i < kW * kH; ++i) bg->GetPixels()[i] = 0xFF000000u | uint32_t(i * 2654435761u);
    ref_ptr<IQBuffer> buffer = MakeRef<QLibBuffer>();
    buffer->Allocate(uint32_t(size));
    if (size) std::memcpy(buffer->GetData(), data, size);
    bg->SetAttachment("info", buffer.Get());

    for (const char* part : {"", "yes", "no", "ok"}) {
        ref_ptr<AVGPtButton> button(new AVGPtButton(bg.Get(), part));
        int32_t w = 0, h = 0;
        button->GetSize(&w, &h);
        if (w < 0 || h < 0 || w > kW || h > kH) std::abort();
        for (uint32_t flags : {0u, 0x1u, 0x10u, 0x11u, 0x4u, 0x5u})
            button->DrawState(button->GetStatePart(PtStateIndex(flags)));
    }

    const WindowFrame f = WindowFrame::Read(bg.Get());
    for (auto [cw, ch] : {std::pair{0, 0}, std::pair{37, 5}, std::pair{300, 120}}) {
        int32_t w = cw + RectWidth(f.frame) - RectWidth(f.text), h = ch + RectHeight(f.frame) - RectHeight(f.text);
        f.RoundUpToTiles(&w, &h);
        if (w < 0 || h < 0 || w > 4 * 300 + kW || h > 4 * 120 + kH) std::abort();
        if (w > 0 && h > 0 && w < 2000 && h < 2000) {
            ref_ptr<IQBg> window = f.Compose(bg.Get(), &f.frame, w, h);
            if (window && (window->GetSizePtr()->cx != w || window->GetSizePtr()->cy != h)) std::abort();
        }
    }

    ref_ptr<AVGZoomButton> zoom(new AVGZoomButton(bg.Get()));
    for (auto [w, h] : {std::pair{1, 1}, std::pair{90, 40}, std::pair{kW, kH}}) {
        zoom->SetSize(w, h);
        for (int32_t i = 0; i < 6; ++i)
            if (IQBg* p = zoom->GetFramePicture(i); p && (p->GetSizePtr()->cx > 4 * 90 || p->GetSizePtr()->cy > 4 * 40))
                std::abort();
        zoom->OnUpdate();
    }
    return 0;
}
