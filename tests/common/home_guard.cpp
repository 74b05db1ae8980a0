// Linked into every test program: the tests never reach the folders of the user who runs
// them. Before the first test HOME points at an empty folder of the program's own (and
// the per-user folders of the XDG variables follow it), so what a test writes there
// without making folders of its own lands in a place that is removed afterwards, and
// the test that wrote it fails with the paths it left: a test that means to use a home
// gives itself one (the variables, or the folders the code under test is handed).
// Caches that libraries keep under the home's .cache are left to them. Children (death
// tests, the tools a test starts) inherit the folders.
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// The variable that tells a child of a guarded program that the home is made already.
constexpr const char* kGuardedHome = "QLIB_TEST_GUARDED_HOME";

// What is in the home other than the libraries' caches (relative paths, sorted).
std::vector<std::string> Written(const fs::path& home) {
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(home, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path relative = it->path().lexically_relative(home);
        if (*relative.begin() == ".cache") {
            it.disable_recursion_pending();
            continue;
        }
        found.push_back(relative.string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Empties the home, the libraries' caches left in place.
void Empty(const fs::path& home) {
    std::error_code ec;
    for (fs::directory_iterator it(home, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename() != ".cache") fs::remove_all(it->path(), ec);
}

// The program's own home, made before anything else runs.
class Home {
public:
    Home() {
        if (const char* inherited = std::getenv(kGuardedHome)) {
            home = inherited;  // a child: its parent made the folders and checks them
            return;
        }
        std::string pattern = (fs::temp_directory_path() / "qlib-test-home-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return;  // every test fails (HomeCheck)
        m_root = pattern;
        home = m_root / "home";
        const fs::path runtime = m_root / "runtime";
        std::error_code ec;
        fs::create_directories(home, ec);
        fs::create_directories(runtime, ec);
        ::chmod(runtime.c_str(), 0700);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            ::unsetenv(name);
        ::setenv(kGuardedHome, home.c_str(), 1);
        owner = true;
    }
    ~Home() {
        std::error_code ec;
        if (owner) fs::remove_all(m_root, ec);
    }

    fs::path home;
    bool owner = false;

private:
    fs::path m_root;
};

Home g_home;

class HomeCheck : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override {
        if (g_home.home.empty()) ADD_FAILURE() << "the test program could not make its own home folder";
    }
    void OnTestEnd(const testing::TestInfo&) override {
        if (!g_home.owner) return;
        const std::vector<std::string> written = Written(g_home.home);
        if (written.empty()) return;
        std::string list;
        for (const std::string& path : written) list += "\n  ~/" + path;
        ADD_FAILURE() << "the test wrote into the home folder of the user who runs it:" << list;
        Empty(g_home.home);
    }
};

// Puts the check before the result printer (the one the command line chose), so that a
// test that wrote into the home is shown as failed.
class HomeCheckInstaller : public testing::Environment {
public:
    void SetUp() override {
        if (m_installed) return;  // a repeated run
        m_installed = true;
        testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
        testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer());
        listeners.Append(new HomeCheck);
        if (printer) listeners.Append(printer);
    }

private:
    bool m_installed = false;
};

const testing::Environment* const g_check = testing::AddGlobalTestEnvironment(new HomeCheckInstaller);

}  // namespace
