// The sprite library's factory rows and the creation helpers built on them.
#include <gtest/gtest.h>

#include <set>

#include "core/engine_factories.h"
#include "core/if_singleton.h"
#include "image/bg_mng.h"
#include "platform/message_box.h"
#include "sprite/root_job.h"
#include "sprite/sprite_effector.h"
#include "sprite_fakes.h"

TEST(SpriteFactoryRows, RootJobPictureSpriteAndEffector) {
    // The rows are added before the interface manager is constructed, in this test and the next.
    QLibAddSpriteFactoryRows();
    std::set<int> rows;
    // A set makes the check independent of the order of the rows and of repeats, since other tests
    // in the same process add these rows as well.
    for (const auto& r : QLibGetEngineFactoryRows()) rows.insert(r.row);
    for (int row : {2, 8, 21, 22, 24, 30}) EXPECT_TRUE(rows.count(row)) << row;
    // Not named again: the creation below goes through QLibGetInterfaceMng() and needs a manager
    // to exist.
    QLibInterfaceMng mng;
    for (const GUID& clsid : {QLibRootJob::CLSID, QLibSpriteBg::CLSID, QLibSpriteEffector::CLSID}) {
        ref_ptr<IUnknown> object;
        ASSERT_EQ(QLibGetInterfaceMng()->CreateInstance(clsid, object.OutPtr()), QLIB_S_OK);
        EXPECT_NE(dynamic_cast<QLibJob*>(object.Get()), nullptr);
    }
}

TEST(SpriteFactoryRows, CreateSpriteBgAndLoadBg) {
    // A picture that is not there is reported in a box.
    platform::MessageBoxCapture boxes;
    QLibAddSpriteFactoryRows();
    QLibInterfaceMng mng;
    ref_ptr<QLibSpriteBg> sprite = CreateSpriteBg();
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->GetFlags(), JobFlags::Sprite | JobFlags::Draws);
    EXPECT_FALSE(LoadBg("nothing.png"));  // no image manager registered
    ref_ptr<QLibBgMng> bgMng(new QLibBgMng);
    QLibIfSingleton<IQBgMng>::Set(IID_IQBgMng, bgMng.Get());
    ref_ptr<IQBg> picture = CreateBg(4, 4, false, false);
    // Registered under its name, the picture is found without any file, and LoadBg hands back the
    // same object and not a copy.
    bgMng->Register("cached.png", picture.Get(), 0);
    ref_ptr<IQBg> loaded = LoadBg("cached.png");
    EXPECT_EQ(loaded.Get(), picture.Get());
    EXPECT_FALSE(LoadBg("missing.png"));
    EXPECT_FALSE(LoadBg(nullptr));
    // Clears the slot so that no later test finds this test's image manager.
    QLibIfSingleton<IQBgMng>::Set(IID_IQBgMng, nullptr);
}
