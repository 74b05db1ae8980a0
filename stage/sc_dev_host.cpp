#include "stage/sc_dev_host.h"

#include "core/channel_capture.h"
#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "image/bg_mng.h"
#include "shell/input.h"
#include "shell/input_buttons.h"
#include "shell/window.h"
#include "sprite/font_maker.h"
#include "sprite/font_setting.h"
#include "sprite/root_job.h"
#include "sprite/text_sprite.h"

namespace {

// The developer texts' font: white gothic with a black edge, readable over any scene.
constexpr GUID kDevFont = MakeGUID("{4c1f7d2a-93b0-4e6c-8d57-0a2be61f94c3}");
constexpr char kDevFace[] = "ＭＳ ゴシック";

// Registered again for every text: the registry belongs to the interface manager of
// the moment, and the developer texts are few.
bool DevFontReady() {
    return QLibSucceeded(
        CreateFontSetting(kDevFont, kDevFace, 18, "<font color=ffffffff><edge size=2 color=000000ff>"));
}

class DevText : public QLibUnknown<IQScDevText> {
public:
    explicit DevText(ref_ptr<QLibTextSprite> sprite) : m_sprite(std::move(sprite)) {}
    void Add(const char* text) override {
        m_sprite->AddText(text, nullptr);
        m_sprite->ShowAll();
    }
    void Close() override { m_sprite->Close(); }

private:
    ref_ptr<QLibTextSprite> m_sprite;
};

IQInput* Input() { return QLibIfSingleton<IQInput>::Get(IID_IQInput); }
IQWindow* Window() { return QLibIfSingleton<IQWindow>::Get(IID_IQWindow); }

}  // namespace

ref_ptr<IQScDevText> QLibScDevHostImpl::CreateText(int32_t width, int32_t height, int32_t priority, bool grow) {
    // A text sprite cannot live without the font maker: no text then.
    QLibRootJob* root = QLibGetRootJob();
    if (!root || !QLibIfSingleton<IQFontMaker>::Get(IID_IQFontMaker)) return {};
    ref_ptr<QLibTextSprite> sprite = MakeRef<QLibTextSprite>();
    sprite->SetSize(width, height);
    sprite->SetMargins(16, 16, 16, 16);
    if (grow) sprite->SetLayoutMode(true, true);
    if (DevFontReady()) {
        FontDesc desc;
        desc.textSetting = desc.rubySetting = kDevFont;
        desc.textFace = desc.rubyFace = kDevFace;
        desc.lineSpacing = 4;
        sprite->SetFont(desc);
    }
    root->AddChild(sprite.Get(), priority);
    return ref_ptr<IQScDevText>(new DevText(sprite));
}

bool QLibScDevHostImpl::AnyChanged() {
    IQInput* input = Input();
    return input && input->AnyChanged();
}

bool QLibScDevHostImpl::AnyPressed() {
    IQInput* input = Input();
    return input && input->AnyPressed();
}

bool QLibScDevHostImpl::IsReleased(int32_t button) { return ButtonReleased(Input(), uint32_t(button)); }

bool QLibScDevHostImpl::LoadPicture(const char* name) {
    IQBgMng* pictures = QLibIfSingleton<IQBgMng>::Get(IID_IQBgMng);
    if (!pictures) return false;
    // A missing picture is the finding itself: what the load says about it is kept
    // apart (the check reports it); what other threads say meanwhile is shown.
    IQBg* raw = nullptr;
    HRESULT hr;
    {
        QLibChannelCapture quiet(QLibErrorChannel());
        hr = pictures->Load(name, &raw, 5);
    }
    ref_ptr<IQBg> picture = AdoptRef(raw);
    return QLibSucceeded(hr) && picture;
}

void QLibScDevHostImpl::SetWindowTitle(const char* title) {
    m_title = title ? title : "";
    if (IQWindow* window = Window()) window->SetTitle(m_title.c_str());
}

void QLibScDevHostImpl::SetWindowOnTop(bool onTop) {
    IQWindow* window = Window();
    if (!window) return;
    HWND native = window->GetHWND();
    if (onTop && native && m_previousActive == 0) m_previousActive = native->GetDesktopActiveWindow();
    window->SetTopMost(onTop);
    if (!native) return;
    if (onTop) {
        // On top alone does not take the focus from the window the rows came from.
        native->Raise();
    } else if (m_previousActive != 0) {
        // The rows have played: the editor they came from gets its focus back.
        native->ActivateDesktopWindow(m_previousActive);
        m_previousActive = 0;
    }
}

void RegisterScDevHost(const std::string& windowTitle, std::function<void()> stopMusic) {
    ref_ptr<QLibScDevHostImpl> host = MakeRef<QLibScDevHostImpl>(windowTitle, std::move(stopMusic));
    QLibIfSingleton<IQScDevHost>::Set(IQScDevHost::IID, host.Get());
}
