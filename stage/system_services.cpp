/*
 * Answers the scenario player's system calls by finding the wanted service at the moment of the
 * call and passing the request on. No service pointer is kept between calls, so a service
 * registered, replaced or withdrawn later is seen by the next call. When a service is missing,
 * setters do nothing and queries give a neutral answer such as zero, false or null. The user's
 * folders take a second route: UserFolder is handed to the player as a callback. The start and
 * stop functions at the end install and remove both routes together.
 */
#include "stage/system_services.h"

#include "core/app_base.h"
#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "core/interface_guids.h"
#include "core/interface_mng.h"
#include "image/bg.h"
#include "image/jpeg_saver.h"
#include "scenario/scenario_player.h"
#include "shell/app.h"
#include "shell/display.h"
#include "shell/draw_target.h"
#include "shell/input.h"
#include "shell/mouse.h"
#include "shell/scene_fader.h"
#include "sound/music_mng.h"
#include "sound/pcm_interfaces.h"
#include "sound/se_mng.h"
#include "sprite/root_job.h"
#include "sprite/ui_sprite.h"
#include "storage/safe_file.h"

namespace {

IQInput* Input() { return QLibIfSingleton<IQInput>::Get(IID_IQInput); }
IQMouse* Mouse() { return QLibIfSingleton<IQMouse>::Get(IID_IQMouse); }
IQDisplay* Display() { return QLibIfSingleton<IQDisplay>::Get(IID_IQDisplay); }
// The cast gives null for an application of another class. Folders and frame periods are then
// unavailable, while IsAppActive still works because it needs only the IQApp interface.
QLibApp* App() { return dynamic_cast<QLibApp*>(GetCurrentApp()); }

// The root job: the display's, else the one published with the interface manager.
QLibRootJob* RootJob() {
    if (IQDisplay* display = Display())
        if (auto* root = dynamic_cast<QLibRootJob*>(display->GetRootJob())) return root;
    // This reference ends with the function, so the raw pointer returned below counts on another
    // owner to keep the root job alive. Callers use it at once and do not store it.
    ref_ptr<IUnknown> published;
    if (IQInterfaceMng* mng = QLibGetInterfaceMng()) mng->GetInstance(IID_QLibRootJob, published.OutPtr());
    return dynamic_cast<QLibRootJob*>(published.Get());
}

// The application's user folder with the sub-path appended (empty without an
// application or a user folder).
std::string UserFolder(const char* subPath) {
    QLibApp* app = App();
    QLibSpecialFolder* folder = app ? app->GetSpecialFolder() : nullptr;
    return folder ? folder->GetPath(subPath) : std::string();
}

}  // namespace

IQInput* QLibScSystemServices::GetInput() { return Input(); }

uint32_t QLibScSystemServices::GetButtonState(uint32_t button) {
    IQInput* input = Input();
    return input ? input->GetState(button) : 0;
}

void QLibScSystemServices::RemoveButton(uint32_t button) {
    if (IQInput* input = Input()) input->RemoveButton(button);
}

void QLibScSystemServices::AddButton(uint32_t button, bool repeat) {
    if (IQInput* input = Input()) input->AddButton(button, repeat ? 1 : 0);
}

// Key 0 is ignored rather than passed on, so it cannot be used to clear a binding.
void QLibScSystemServices::BindKey(uint32_t button, uint32_t key) {
    if (IQInput* input = Input(); input && key) input->BindKey(button, key);
}

void QLibScSystemServices::FocusCentre(const SpriteDrawState& state, int32_t* x, int32_t* y) {
    // For example, an untransformed sprite at x 10.7 with width 25 gives 10 + 12 = 22: both parts
    // are cut to integers before they are added.
    if (!state.transform) {
        *x = int32_t(state.x) + state.width / 2;
        *y = int32_t(state.y) + state.height / 2;
        return;
    }
    // With a transform the position and size no longer describe the place on the screen, so the
    // corners are averaged. Corner x values 0, 10, 12 and 2 sum to 24 and give 6.
    float sx = 0, sy = 0;
    for (const auto& corner : state.corners) {
        sx += corner[0];
        sy += corner[1];
    }
    *x = int32_t(sx * 0.25f);
    *y = int32_t(sy * 0.25f);
}

QLibScFocus QLibScSystemServices::GetFocus() {
    QLibScFocus out;
    QLibRootJob* root = RootJob();
    QLibUISprite* focus = root ? root->GetFocus() : nullptr;
    // Set before the early return, because a click on a disabled sprite must be reported even when
    // nothing has the focus.
    out.clickOnDisabled = root && root->IsClickOnDisabled();
    if (!focus) return out;
    out.sprite = focus;
    out.hasLinks = focus->GetFocusLinks() != nullptr;
    // A focused sprite without a draw state is still reported, with x and y left at the defaults
    // of QLibScFocus.
    if (const SpriteDrawState* state = focus->GetDrawState()) FocusCentre(*state, &out.x, &out.y);
    return out;
}

bool QLibScSystemServices::IsSceneFading() {
    IQDisplay* display = Display();
    IQSceneFader* fader = display ? display->GetSceneFader() : nullptr;
    return fader && fader->IsFading();
}

bool QLibScSystemServices::IsAppActive() {
    IQApp* app = GetCurrentApp();
    return app && app->IsActive();
}

void QLibScSystemServices::MoveCursor(int32_t x, int32_t y) {
    if (IQMouse* mouse = Mouse()) {
        mouse->ResetHideTimer();
        mouse->SetPos(x, y, true);
    }
}

void QLibScSystemServices::SetCursorHideTime(int32_t ms) {
    if (IQMouse* mouse = Mouse()) mouse->SetHideTime(ms);
}

void QLibScSystemServices::SetMasterVolume(int32_t level) {
    if (IQPcmDevice* device = QLibIfSingleton<IQPcmDevice>::Get(IQPcmDevice::IID)) device->SetMasterVolume(level);
}

void QLibScSystemServices::SetMusicVolume(int32_t level) {
    if (IQMusicMng* music = QLibIfSingleton<IQMusicMng>::Get(IQMusicMng::IID)) music->SetVolume(level);
}

void QLibScSystemServices::SetEffectVolume(int32_t level) {
    if (IQSeMng* se = QLibIfSingleton<IQSeMng>::Get(IQSeMng::IID)) se->SetVolume(level);
}

bool QLibScSystemServices::PlaySystemSound(const char* name) {
    IQSeMng* se = QLibIfSingleton<IQSeMng>::Get(IQSeMng::IID);
    return se && QLibSucceeded(se->PlayByName(name, false, nullptr));
}

// On false the caller's structure is untouched.
bool QLibScSystemServices::GetScreenMode(QLibScScreenMode* mode) {
    IQDisplay* display = Display();
    if (!display || !mode) return false;
    // The display reports full screen as a byte, so it goes through a local before it becomes the
    // bool of the structure.
    uint8_t full = 0;
    display->GetMode(&mode->width, &mode->height, &mode->bitsPerPixel, &full);
    mode->fullScreen = full != 0;
    return true;
}

// The result of the switch is not reported back; a caller that needs the mode in effect has to ask
// GetScreenMode.
void QLibScSystemServices::RequestScreenMode(const QLibScScreenMode& mode) {
    if (IQDisplay* display = Display())
        display->SetMode(mode.width, mode.height, mode.bitsPerPixel, mode.fullScreen ? 1 : 0);
}

void QLibScSystemServices::SetFramePeriods(uint32_t activeMs, uint32_t inactiveMs) {
    if (QLibApp* app = App()) app->SetFramePeriods(activeMs, inactiveMs);
}

std::string QLibScSystemServices::GetScreenshotPath(const char* fileName) {
    QLibApp* app = App();
    QLibSpecialFolder* folder = app ? app->GetSpecialFolder() : nullptr;
    // Without a folder the bare name comes back, and a null name becomes an empty string.
    // SaveScreenshot checks for the folder itself, so such a name is not written to.
    if (!folder) return fileName ? fileName : "";
    return folder->GetScreenshotPath(fileName);
}

// The steps run from the harmless to the lasting: picture and path are checked and the encoder is
// created before the folder is made, and the file is opened last. A missing picture or encoder
// therefore leaves neither a folder nor a file behind.
HRESULT QLibScSystemServices::SaveScreenshot(const char* path, const char* options) {
    IQDisplay* display = Display();
    IQDrawTarget* target = display ? display->GetDrawTarget() : nullptr;
    IQBg* picture = target ? target->GetBg() : nullptr;
    if (!picture || !picture->GetPixels() || !path) return QLIB_E_NO_OBJECT;
    ref_ptr<IQBgSaver> saver;
    if (QLibFailed(CreateObject(QLibJPEGSaver::CLSID, saver)) || !saver) return QLIB_E_FAIL;
    // The screenshot folder comes into being with its first picture. Without the user's
    // folder there is nowhere to put it: a bare name would land in the current folder,
    // which is the game's, and the game's folder is never written.
    QLibApp* app = App();
    QLibSpecialFolder* folder = app ? app->GetSpecialFolder() : nullptr;
    if (!folder || !folder->CreateScreenshotFolder()) {
        QLibSystemLog().Printf("スクリーンショットを保存するフォルダがありません(%s)", path);
        return QLIB_E_FAIL;
    }
    ref_ptr<QLibSafeFileStream> file = MakeRef<QLibSafeFileStream>();
    if (!file->Open(path, "wb")) return QLIB_E_FAIL;
    if (QLibFailed(saver->Save(file.Get(), picture, options))) return QLIB_E_FAIL;  // Close discards the file
    // Only Commit makes the written file final, so success is reported from its result and not
    // from the encoder's.
    return file->Commit() ? QLIB_S_OK : QLIB_E_FAIL;
}

void QLibStartScenarioServices() {
    ref_ptr<QLibScSystemServices> services = MakeRef<QLibScSystemServices>();
    QLibIfSingleton<IQScSystem>::Set(IQScSystem::IID, services.Get());
    // The callback looks up the application each time it is called, so it gives the folder of the
    // application current at that moment, not of the one present here.
    QLibScenario::SetUserFolderLookup(&UserFolder);
}

void QLibStopScenarioServices() {
    QLibIfSingleton<IQScSystem>::Set(IQScSystem::IID, nullptr);
    QLibScenario::SetUserFolderLookup(nullptr);
}
