// The environment ctest gives the tests of a program: every variable the program's
// definition names (tests/environment/CMakeLists.txt), the real-window runs' own ones
// for those runs only, and the headless devices for all. These tests run under ctest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct Variable {
    const char* name;
    const char* value;  // null: not set
};

void ExpectEnvironment(std::initializer_list<Variable> variables) {
    for (const Variable& v : variables) {
        const char* seen = std::getenv(v.name);
        if (!v.value) {
            EXPECT_EQ(seen, nullptr) << v.name << " is set to \"" << seen << "\"";
            continue;
        }
        ASSERT_NE(seen, nullptr) << v.name << " is not set (is the test run by ctest?)";
        EXPECT_EQ(std::string(seen), v.value) << v.name;
    }
}

TEST(TestEnvironment, EveryVariableOfTheDefinitionIsSet) {
    ExpectEnvironment({{"QLIB_CHECK_FIRST", "one"},
                       {"QLIB_CHECK_SECOND", "two words"},
                       {"QLIB_CHECK_WINDOWED", nullptr},
                       {"SDL_VIDEODRIVER", "dummy"},
                       {"SDL_AUDIODRIVER", "dummy"}});
}

TEST(XvfbTestEnvironment, TheRealWindowRunsGetTheirOwnVariablesToo) {
    ExpectEnvironment({{"QLIB_CHECK_FIRST", "one"},
                       {"QLIB_CHECK_SECOND", "two words"},
                       {"QLIB_CHECK_WINDOWED", "three"},
                       {"SDL_VIDEODRIVER", "dummy"},
                       {"SDL_AUDIODRIVER", "dummy"}});
}

}  // namespace
