// Test fixture: a fresh interface manager for each test, released after it
// (unless the test released it itself).
#pragma once
#include <gtest/gtest.h>

#include "core/interface_mng.h"

class WithInterfaceMng : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(QLibCreateInterfaceMng(), QLIB_S_OK); }
    void TearDown() override {
        if (QLibGetInterfaceMng()) QLibReleaseInterfaceMng();
    }
};
