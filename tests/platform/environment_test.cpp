#include "platform/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Set as this test program starts, as the presenter sets the renderer's variable.
const bool g_ownSet = platform::SetOwnEnvironmentVariable("QLIB_TEST_OWN_VARIABLE", "1");

bool InChildEnvironment(const char* name) {
    const std::string prefix = std::string(name) + "=";
    for (char* e : platform::ChildEnvironment())
        if (e && std::strncmp(e, prefix.c_str(), prefix.size()) == 0) return true;
    return false;
}

// A variable of the program's own is there for the program from its start, and not for
// the programs it starts; everything else is passed on as it is, and a variable the user
// set is never replaced.
TEST(ProcessEnvironment, OwnVariablesStayWithTheProgramAndTheRestGoesToItsChildren) {
    ASSERT_TRUE(g_ownSet);
    ASSERT_NE(std::getenv("QLIB_TEST_OWN_VARIABLE"), nullptr);
    EXPECT_STREQ(std::getenv("QLIB_TEST_OWN_VARIABLE"), "1");
    EXPECT_FALSE(InChildEnvironment("QLIB_TEST_OWN_VARIABLE"));
    ASSERT_NE(std::getenv("PATH"), nullptr);
    EXPECT_TRUE(InChildEnvironment("PATH"));
    const std::string path = std::getenv("PATH");
    EXPECT_FALSE(platform::SetOwnEnvironmentVariable("PATH", "/nowhere"));
    EXPECT_EQ(std::getenv("PATH"), path);
    EXPECT_TRUE(InChildEnvironment("PATH"));
    const std::vector<char*> child = platform::ChildEnvironment();
    ASSERT_FALSE(child.empty());
    EXPECT_EQ(child.back(), nullptr);
}

}  // namespace
