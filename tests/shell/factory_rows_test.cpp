// The engine factory table as far as the libraries up to the shell fill it: every
// row whose class exists below the sprites is there, and each creates its class.
#include <gtest/gtest.h>

#include <set>

#include "core/engine_factories.h"
#include "core/factory.h"
#include "platform/message_box.h"
#include "shell/shell_factories.h"

TEST(ShellFactoryRows, EveryRowBelowTheSpritesIsRegistered) {
    // Time counters made without a frame clock say so in a box.
    platform::MessageBoxCapture boxes;
    QLibAddShellFactoryRows();
    QLibAddShellFactoryRows();  // twice changes nothing
    std::set<int> rows;
    for (const auto& r : QLibGetEngineFactoryRows()) {
        EXPECT_TRUE(rows.insert(r.row).second) << "row " << r.row << " twice";
        IQFactory* f = r.make();
        ASSERT_NE(f, nullptr) << r.row;
        f->AddRef();
        IUnknown* object = f->CreateObject();
        EXPECT_NE(object, nullptr) << "row " << r.row;
        if (object) {
            object->AddRef();
            object->Release();
        }
        f->Release();
    }
    // Missing so far: the root job (8), fonts (11, 12), sprites (22-24) and sound (25-29).
    std::set<int> expected = {1,  2,  3,  4,  5,  6,  7,  9,  10, 13, 14, 15, 16,
                              17, 18, 19, 20, 21, 30, 31, 32, 33, 34, 35, 36};
    EXPECT_EQ(rows, expected);
}
