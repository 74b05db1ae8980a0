#include "platform/environment.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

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
    OwnVariables().push_back(std::string(name) + "=");
    return true;
}

std::vector<char*> ChildEnvironment() {
    std::vector<char*> out;
    for (char** e = environ; e && *e; ++e) {
        bool own = false;
        for (const std::string& prefix : OwnVariables()) own |= ::strncmp(*e, prefix.c_str(), prefix.size()) == 0;
        if (!own) out.push_back(*e);
    }
    out.push_back(nullptr);
    return out;
}

}  // namespace platform
