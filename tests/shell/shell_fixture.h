// A temporary HOME with the XDG variables unset and the current folder inside it, put
// back when the test ends.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

// Base for tests that change process-wide state, the environment and the current folder. SetUp
// saves that state before changing it, and TearDown puts it back before the folder is removed.
class TempHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart, and the test's name
        // keeps tests of one process apart.
        m_dir =
            std::filesystem::temp_directory_path() / ("qlib_shell_" + std::to_string(getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir / "cwd");
        for (const char* n : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char* v = getenv(n);
            // The flag tells an unset variable from an empty one; both are saved with the value
            // "".
            m_saved.push_back({n, v ? v : "", v != nullptr});
        }
        setenv("HOME", m_dir.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        m_oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(m_dir / "cwd");
    }
    void TearDown() override {
        // Leaves the temporary folder first, so that the process isn't left in a folder that no
        // longer exists.
        std::filesystem::current_path(m_oldCwd);
        for (auto& s : m_saved) {
            if (s.set)
                setenv(s.name.c_str(), s.value.c_str(), 1);
            else
                unsetenv(s.name.c_str());
        }
        std::filesystem::remove_all(m_dir);
    }
    std::string Home() const { return m_dir.string(); }

    struct Saved {
        std::string name, value;
        bool set;
    };
    std::filesystem::path m_dir, m_oldCwd;
    std::vector<Saved> m_saved;
};
