// Feeds arbitrary bytes to the backlog's stored-picture decoder, then resizes what it
// gives to a page's thumbnail size as the page's worker does.
#include "game/history_page_sprite.h"
#include "image/jpeg_loader.h"
#include "image/lanczos.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    ref_ptr<IQStream> stream(new QLibMemStream(data, static_cast<uint32_t>(size)));
    ref_ptr<IQBgLoader> loader = MakeRef<QLibJPEGLoader>();
    ref_ptr<IQBg> picture;
    if (QLibFailed(DecodeHistoryPicture(loader.Get(), stream.Get(), &picture))) {
        if (picture) std::abort();
        return 0;
    }
    int32_t w = 0, h = 0;
    picture->GetSize(&w, &h);
    if (w <= 0 || h <= 0 || w > kMaxHistoryPictureSide || h > kMaxHistoryPictureSide) std::abort();
    if (ref_ptr<IQBg> thumb = CreateBg(50, 40, false, false)) LanczosResizeBg(picture.Get(), thumb.Get(), 1);
    return 0;
}
