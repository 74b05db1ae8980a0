// The application's start-up with the sprite library's classes registered: it makes
// and publishes the image manager and the root job, hands the root job the mouse and
// the keyboard, and takes them all back at the end.
#include <gtest/gtest.h>

#include "core/if_singleton.h"
#include "core/interface_guids.h"
#include "image/bg_mng.h"
#include "platform/window.h"
#include "shell/app.h"
#include "sprite/root_job.h"
#include "sprite/sprite_factories.h"

TEST(AppStartup, ImageManagerAndRootJobWithInputDevices) {
    QLibAddSpriteFactoryRows();
    QLibInterfaceMng mng;
    if (!platform::VideoAvailable())
        GTEST_FAIL() << "no video driver: SDL could not start its video (SDL_VIDEODRIVER=dummy for headless runs)";
    ref_ptr<QLibApp> app(new QLibApp);
    AppInfo info;
    info.title = "startup";
    app->SetAppInfo(&info, nullptr);
    app->Initialize();
    EXPECT_NE(QLibIfSingleton<IQBgMng>::Get(IID_IQBgMng), nullptr);
    QLibRootJob* root = QLibGetRootJob();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(static_cast<QLibFrameRoot*>(root), app->GetDisplay()->GetRootJob());
    IQMouse* mouse = nullptr;
    IQInput* input = nullptr;
    root->GetInputDevices(&mouse, &input);
    EXPECT_EQ(mouse, app->GetMouse());
    EXPECT_EQ(input, app->GetInput());
    if (mouse) mouse->Release();
    if (input) input->Release();
    app->DoFrame();
    EXPECT_NE(root->GetDrawTarget(), nullptr);
    app->Terminate();
    EXPECT_EQ(QLibIfSingleton<IQBgMng>::Get(IID_IQBgMng), nullptr);
    EXPECT_EQ(QLibGetRootJob(), nullptr);
}
