// The memory limits every fuzz target runs with unless its command line sets them: a
// parser that allocates what a tiny input declares (a chunk of gigabytes in a file of
// a few dozen bytes) stops the run as a finding. No real input of the corpus size needs
// a single allocation of more than a few megabytes. libFuzzer reads the options after
// LLVMFuzzerInitialize; the replay driver (standalone_main.cpp) does the same.
#include <cstring>
#include <vector>

namespace {

const char* const kDefaults[] = {"-malloc_limit_mb=128", "-rss_limit_mb=1024"};

bool Given(int argc, char** argv, const char* option) {
    const size_t name = std::strchr(option, '=') - option + 1;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], option, name) == 0) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    for (const char* option : kDefaults)
        if (!Given(*argc, *argv, option)) args.insert(args.begin() + 1, const_cast<char*>(option));
    args.push_back(nullptr);
    *argc = int(args.size()) - 1;
    *argv = args.data();
    return 0;
}
