/*
 * Makes the small JPEG pictures stored with saves and reads them back. WriteThumbnail finds the
 * display's back buffer and leaves scaling and encoding to WritePicture, which works on any
 * picture with pixels. Installing registers both directions together, the maker as a singleton and
 * the decoder as a function pointer, and removal clears both.
 */
#include "shell/thumbnail_maker.h"

#include "core/if_singleton.h"
#include "core/interface_guids.h"
#include "core/ref_ptr.h"
#include "image/bg.h"
#include "image/jpeg_loader.h"
#include "image/jpeg_saver.h"
#include "scenario/save_record.h"
#include "shell/display.h"
#include "shell/draw_target.h"

HRESULT QLibThumbnailMaker::WriteThumbnail(IQStream* out, const char* options) {
    IQDisplay* display = QLibIfSingleton<IQDisplay>::Get(IID_IQDisplay);
    IQDrawTarget* target = display ? display->GetDrawTarget() : nullptr;
    return WritePicture(target ? target->GetBg() : nullptr, out, options);
}

HRESULT QLibThumbnailMaker::WritePicture(IQBg* backBuffer, IQStream* out, const char* options) {
    if (!backBuffer || !backBuffer->GetPixels()) return QLIB_E_NO_OBJECT;
    if (!out) return QLIB_E_FAIL;
    int32_t width = 0, height = 0;
    backBuffer->GetSize(&width, &height);
    // Integer division drops an odd pixel: 801 x 601 becomes 400 x 300. The blit below must use
    // the same size to fill the picture.
    ref_ptr<IQBg> thumbnail = CreateBg(width / 2, height / 2, false, false);
    if (!thumbnail) return QLIB_E_FAIL;  // a side below 2 pixels has no half-size picture
    const SIZE size{width / 2, height / 2};
    thumbnail->Blt(backBuffer, 0, 0, 255, nullptr, &size, nullptr, BgBltMode::Alpha);

    // By class through the interface manager; made directly when no manager runs or the
    // class is not registered there.
    ref_ptr<IQBgSaver> saver;
    if (!QLibGetInterfaceMng() || QLibFailed(CreateObject(QLibJPEGSaver::CLSID, saver)) || !saver)
        saver = MakeRef<QLibJPEGSaver>();
    if (!saver) return QLIB_E_FAIL;
    const HRESULT r = saver->Save(out, thumbnail.Get(), options);
    // Other success codes are folded into QLIB_S_OK, so callers may compare with it directly.
    return QLibSucceeded(r) ? QLIB_S_OK : r;
}

bool QLibDecodeSaveThumbnail(IQStream* jpeg, IQBg** out) {
    if (!jpeg || !out) return false;
    ref_ptr<QLibJPEGLoader> loader = MakeRef<QLibJPEGLoader>();
    IQBg* picture = nullptr;
    // out is written only on success; on failure the caller's pointer keeps its old value.
    if (QLibFailed(loader->Load(jpeg, &picture, false)) || !picture) return false;
    *out = picture;
    return true;
}

// Installing again replaces the maker registered before.
void QLibInstallThumbnailMaker() {
    ref_ptr<QLibThumbnailMaker> maker = MakeRef<QLibThumbnailMaker>();
    QLibIfSingleton<IQScThumbnailMaker>::Set(IQScThumbnailMaker::IID, maker.Get());
    saverecord::SetThumbnailDecoder(&QLibDecodeSaveThumbnail);
}

void QLibRemoveThumbnailMaker() {
    QLibIfSingleton<IQScThumbnailMaker>::Set(IQScThumbnailMaker::IID, nullptr);
    saverecord::SetThumbnailDecoder(nullptr);
}
