// Root passes over file modes: a test of a folder the user may not read or write runs its
// check in a forked child that becomes another user (nobody, 65534).
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>

#include "common/temp_folder.h"

namespace qlibtest {

// Every folder from folder up to the root gets the others' search right, so that another
// user can reach what lies below it.
inline void LetOthersReach(const std::filesystem::path& folder) {
    std::error_code ec;
    for (auto p = folder; !p.empty() && p != p.root_path(); p = p.parent_path())
        std::filesystem::permissions(p, std::filesystem::perms::others_exec, std::filesystem::perm_options::add, ec);
}

// A folder of its own for the other user's child to write (its system log, say): the
// system's temporary folder may be one that only root may write (mode 755, as mkdir
// makes it).
class AnotherUsersFolder {
public:
    AnotherUsersFolder() {
        if (m_folder.Root().empty() || ::chown(m_folder.Root().c_str(), 65534, 65534) != 0) return;
        LetOthersReach(m_folder.Root());
        m_root = m_folder.Root();
    }
    // Empty when the folder could not be made or given to the other user.
    const std::string& Root() const { return m_root; }

private:
    TempFolder m_folder{"qlib-test-other-user"};
    std::string m_root;
};

// Runs check in a child that is another user and returns what the child ended with: the
// number check returned, 10 when the child could not become another user, 100 + the
// signal that ended it (a child that hangs is ended after two minutes), -1 when there was
// no child.
inline int AsAnotherUser(const std::function<int()>& check) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        alarm(120);
        if (geteuid() == 0 && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)) _exit(10);
        _exit(check());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

}  // namespace qlibtest
