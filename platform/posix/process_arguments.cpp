/*
 * Reads the process's own command line from /proc and splits it at the NUL bytes; if it cannot be
 * opened, the list is empty.
 */
#include "platform/process_arguments.h"

#include <fstream>
#include <iterator>

namespace platform {

std::vector<std::string> ProcessArguments() {
    std::vector<std::string> args;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    if (!in) return args;
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        args.push_back(all.substr(start, end - start));
        // Skipping just one NUL keeps empty arguments in place.
        start = end + 1;
    }
    return args;
}

}  // namespace platform
