/*
 * Sets environment variables for this process alone and builds the environment for a child without
 * them. The setter records each name it added, and the builder leaves out the entries that match.
 */
#include "platform/environment.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace platform {
namespace {

// "name=" of each variable this process set for itself.
std::vector<std::string>& OwnVariables() {
    static std::vector<std::string> own;
    return own;
}

}  // namespace

bool SetOwnEnvironmentVariable(const char* name, const char* value) {
    if (::getenv(name) || ::setenv(name, value, 0) != 0) return false;
    // The "=" keeps a recorded "AB" from also hiding "ABC=1".
    OwnVariables().push_back(std::string(name) + "=");
    return true;
}

std::vector<char*> ChildEnvironment() {
    std::vector<char*> out;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry = *e;
        if (std::none_of(OwnVariables().begin(), OwnVariables().end(),
                         [entry](const std::string& prefix) { return entry.starts_with(prefix); }))
            out.push_back(*e);
    }
    // The entries still point into environ's strings; only the array is new.
    out.push_back(nullptr);
    return out;
}

}  // namespace platform
