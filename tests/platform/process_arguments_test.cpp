/*
 * Checks that the process's argument list starts with the program and holds no NULs.
 */
#include <gtest/gtest.h>

#include "platform/process_arguments.h"

TEST(ProcessArguments, StartsWithTheProgram) {
    auto args = platform::ProcessArguments();
    ASSERT_FALSE(args.empty());
    // Fails if the test binary is renamed, unless its path still contains this text.
    EXPECT_NE(args[0].find("platform_tests"), std::string::npos) << args[0];
    for (const auto& a : args) EXPECT_EQ(a.find('\0'), std::string::npos);
}
