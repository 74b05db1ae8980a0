// scripts/install-deps with stand-ins for the package system (dpkg-query answers that the
// packages of a list are missing, apt-get and sudo note their calls) and for id: ./play's
// call installs only what building and running the player and the demo need, ./test's
// (--tests) what the tests need besides; not root, it goes through sudo, and without sudo
// it says in one line what to run as root and fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/read_file.h"
#include "common/temp_folder.h"
#include "run_tool.h"

namespace fs = std::filesystem;

namespace {

void WriteStandIn(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

TEST(InstallDepsScript, InstallsWhatTheCommandNeedsAndSaysWhatToRunWithoutSudo) {
    struct Case {
        const char* what;
        const char* arguments;
        const char* uid;
        bool sudo;            // sudo is installed
        const char* missing;  // the packages dpkg does not have
        int status;
        const char* calls;  // of apt-get and sudo
        const char* said;   // a line the output holds ("": nothing said)
    };
    const Case cases[] = {
        {"everything there", "", "1000", false, "", 0, "", ""},
        {"a test's package missing, for ./play", "", "1000", false, "stress-ng openbox", 0, "", ""},
        {"a test's package missing, for ./test", "--tests", "1000", true, "stress-ng openbox", 0,
         "sudo apt-get update -qq\nsudo apt-get install -y -qq --no-install-recommends openbox stress-ng\n",
         "install-deps: installing openbox stress-ng"},
        {"root", "--tests", "0", false, "libsdl2-dev xvfb", 0,
         "apt-get update -qq\napt-get install -y -qq --no-install-recommends libsdl2-dev xvfb\n",
         "install-deps: installing libsdl2-dev xvfb"},
        {"no sudo", "", "1000", false, "libsdl2-dev espeak-ng", 1, "",
         "install-deps: sudo is not installed; run as root, then start again: su -c 'apt-get update && apt-get "
         "install -y --no-install-recommends libsdl2-dev espeak-ng'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qlibtest::TempFolder folder("qlib-install-deps");
        ASSERT_FALSE(folder.Root().empty()) << "no temporary folder";
        const fs::path bin = fs::path(folder.Root()) / "bin";
        fs::create_directories(bin);
        const std::string log = folder.Path("calls.txt");
        WriteStandIn(bin / "id", std::string("echo ") + c.uid + "\n");
        WriteStandIn(bin / "dpkg-query", std::string("for p in \"$@\"; do\n"
                                                     "  case $p in -*) continue ;; esac\n"
                                                     "  case ' ") +
                                             c.missing +
                                             " ' in *\" $p \"*) ;; *) echo \"$p install ok installed\" ;; esac\n"
                                             "done\n");
        WriteStandIn(bin / "apt-get", "echo \"apt-get $*\" >>'" + log + "'\n");
        if (c.sudo) WriteStandIn(bin / "sudo", "echo \"sudo $*\" >>'" + log + "'\n");
        // Only the stand-ins are on the path: whatever the machine has, no real package
        // system is asked.
        const ToolRun run = RunCommand("env -u QLIB_EXTRA_DEPS PATH='" + bin.string() + "' /bin/bash " +
                                       QLIB_INSTALL_DEPS_SCRIPT + " " + c.arguments + " 2>&1");
        EXPECT_EQ(run.status, c.status) << run.out;
        EXPECT_EQ(fs::exists(log) ? qlibtest::ReadFile(log) : "", c.calls) << run.out;
        if (*c.said)
            EXPECT_NE(run.out.find(std::string(c.said) + "\n"), std::string::npos) << run.out;
        else
            EXPECT_EQ(run.out, "");
        if (c.status != 0) {
            EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
        }
    }
}

}  // namespace
