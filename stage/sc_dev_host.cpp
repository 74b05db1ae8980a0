#include "stage/sc_dev_host.h"

#include "core/if_singleton.h"
#include "image/bg_mng.h"
#include "shell/input.h"
#include "shell/window.h"
#include "sprite/root_job.h"
#include "sprite/text_sprite.h"

namespace {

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
    QLibRootJob* root = QLibGetRootJob();
    if (!root) return {};
    ref_ptr<QLibTextSprite> sprite = MakeRef<QLibTextSprite>();
    sprite->SetSize(width, height);
    if (grow) sprite->SetLayoutMode(true, true);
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

bool QLibScDevHostImpl::IsReleased(int32_t button) {
    IQInput* input = Input();
    return input && (input->GetState(uint32_t(button)) & QLIB_INPUT_RELEASED) != 0;
}

bool QLibScDevHostImpl::LoadPicture(const char* name) {
    IQBgMng* pictures = QLibIfSingleton<IQBgMng>::Get(IID_IQBgMng);
    if (!pictures) return false;
    IQBg* raw = nullptr;
    const HRESULT hr = pictures->Load(name, &raw, 5);
    ref_ptr<IQBg> picture = AdoptRef(raw);
    return QLibSucceeded(hr) && picture;
}

void QLibScDevHostImpl::SetWindowTitle(const char* title) {
    m_title = title ? title : "";
    if (IQWindow* window = Window()) window->SetTitle(m_title.c_str());
}

void QLibScDevHostImpl::SetWindowOnTop(bool onTop) {
    if (IQWindow* window = Window()) window->SetTopMost(onTop);
}

void RegisterScDevHost(const std::string& windowTitle, std::function<void()> stopMusic) {
    ref_ptr<QLibScDevHostImpl> host = MakeRef<QLibScDevHostImpl>(windowTitle, std::move(stopMusic));
    QLibIfSingleton<IQScDevHost>::Set(IQScDevHost::IID, host.Get());
}
