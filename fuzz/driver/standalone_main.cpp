// A stand-in for libFuzzer's driver where the compiler has none (gcc): runs the
// target on every file given (folders: every file in them), then, with -runs=N,
// on N mutations of those inputs (bit flips, byte changes, insertions, deletions,
// truncations, overwritten 32-bit fields) drawn from a fixed seed (-seed=S), so a
// failure can be replayed; -max_total_time=S mutates for S seconds instead. Meant for the sanitizer build (-DQLIB_SANITIZE=ON).
// The memory limits of libFuzzer hold here too (-malloc_limit_mb, -rss_limit_mb; their
// defaults come from memory_limits.cpp). Without the address sanitizer the allocation
// limit holds for the program's own allocations (operator new), not for C libraries'.
// The input of a failure (a crash, an abort, a limit passed) is written to the file
// "crash-input" in the current folder, or to -artifact_prefix=P followed by
// "crash-input": the file to put into the target's corpus once the fault is mended.
// An input that runs longer than -timeout=S seconds (60 unless given) is a failure too.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __sanitizer_set_death_callback(void (*callback)());
// The address sanitizer's allocation hooks (gcc ships the runtime without its header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

// -malloc_limit_mb: one allocation above it stops the run (with the address sanitizer,
// which reports every allocation); -rss_limit_mb: the peak resident memory is checked
// after every input.
size_t g_mallocLimit = 0;
unsigned long g_rssLimitMb = 0;
const char* g_current = "";  // what runs: "seed 3" or "mutation 1234"
// The input that runs, and where it goes when it fails (set before the first run).
const uint8_t* g_input = nullptr;
size_t g_inputSize = 0;
std::string g_artifact = "crash-input";

// Writes the running input to the artifact file; only calls that a signal handler may make.
void SaveInput() {
    static volatile sig_atomic_t saved = 0;
    if (saved || !g_input) return;
    saved = 1;
    const int fd = ::open(g_artifact.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    for (size_t done = 0; done < g_inputSize;) {
        const ssize_t n = ::write(fd, g_input + done, g_inputSize - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    ::close(fd);
    static const char kNote[] = "==the failing input is in the crash-input file\n";
    if (::write(2, kNote, sizeof kNote - 1) < 0) {}
}

void OnTimeout(int) {
    static const char kNote[] = "==ERROR: an input ran past -timeout\n";
    if (::write(2, kNote, sizeof kNote - 1) < 0) {}
    SaveInput();
    ::signal(SIGABRT, SIG_DFL);
    std::abort();
}

void OnFatalSignal(int sig) {
    SaveInput();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

#if defined(__SANITIZE_ADDRESS__)
void MallocHook(const volatile void*, size_t size) {
    if (g_mallocLimit == 0 || size <= g_mallocLimit) return;
    OverMallocLimit(size);
}
void FreeHook(const volatile void*) {}  // the runtime installs the pair only
#endif

[[noreturn]] void OverMallocLimit(size_t size) {
    std::fprintf(stderr, "==ERROR: out-of-memory (malloc(%zu)) above -malloc_limit_mb in %s\n", size, g_current);
    std::abort();
}

unsigned long PeakResidentMb() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    unsigned long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %lu kB", &kb) == 1) break;
    std::fclose(f);
    return kb / 1024;
}

void CheckResident() {
    if (g_rssLimitMb == 0) return;
    const unsigned long peak = PeakResidentMb();
    if (peak <= g_rssLimitMb) return;
    std::fprintf(stderr, "==ERROR: out-of-memory (used: %luMb; exceeds: %luMb) after %s\n", peak, g_rssLimitMb,
                 g_current);
    std::abort();
}

using Bytes = std::vector<uint8_t>;

void AddFile(const std::filesystem::path& p, std::vector<Bytes>& inputs) {
    std::ifstream in(p, std::ios::binary);
    inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Mutate(Bytes& b, std::mt19937& rng) {
    auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
    int steps = 1 + int(rng() % 4);
    for (int s = 0; s < steps; ++s) {
        switch (rng() % 6) {
            case 0:
                if (!b.empty()) b[pick(b.size())] ^= uint8_t(1u << (rng() % 8));
                break;
            case 1:
                if (!b.empty()) b[pick(b.size())] = uint8_t(rng());
                break;
            case 2: b.insert(b.begin() + std::ptrdiff_t(pick(b.size() + 1)), uint8_t(rng())); break;
            case 3:
                if (!b.empty()) b.erase(b.begin() + std::ptrdiff_t(pick(b.size())));
                break;
            case 4:
                if (!b.empty()) b.resize(pick(b.size()));
                break;
            case 5: {
                static const uint32_t kValues[] = {0, 1, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 24, 16};
                if (b.size() >= 4) {
                    uint32_t v = (rng() % 2) ? kValues[rng() % 7] : uint32_t(rng());
                    size_t at = pick(b.size() - 3) & ~size_t(3);
                    std::memcpy(&b[at], &v, 4);
                }
                break;
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    LLVMFuzzerInitialize(&argc, &argv);
    std::vector<Bytes> inputs;
    unsigned long runs = 0, seed = 1, seconds = 0, timeout = 60;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-malloc_limit_mb=", 17) == 0)
            g_mallocLimit = size_t(std::strtoul(argv[i] + 17, nullptr, 10)) << 20;
        else if (std::strncmp(argv[i], "-rss_limit_mb=", 14) == 0)
            g_rssLimitMb = std::strtoul(argv[i] + 14, nullptr, 10);
        else if (std::strncmp(argv[i], "-runs=", 6) == 0)
            runs = std::strtoul(argv[i] + 6, nullptr, 10);
        else if (std::strncmp(argv[i], "-max_total_time=", 16) == 0)
            seconds = std::strtoul(argv[i] + 16, nullptr, 10);
        else if (std::strncmp(argv[i], "-timeout=", 9) == 0)
            timeout = std::strtoul(argv[i] + 9, nullptr, 10);
        else if (std::strncmp(argv[i], "-artifact_prefix=", 17) == 0)
            g_artifact = std::string(argv[i] + 17) + "crash-input";
        else if (std::strncmp(argv[i], "-seed=", 6) == 0)
            seed = std::strtoul(argv[i] + 6, nullptr, 10);
        else if (argv[i][0] == '-')
            continue;  // libFuzzer options that mean nothing here
        else if (std::filesystem::is_directory(argv[i])) {
            for (auto& e : std::filesystem::directory_iterator(argv[i]))
                if (e.is_regular_file()) AddFile(e.path(), inputs);
        } else {
            AddFile(argv[i], inputs);
        }
    }
    if (inputs.empty()) inputs.emplace_back();
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_install_malloc_and_free_hooks(MallocHook, FreeHook);
    __sanitizer_set_death_callback(SaveInput);
#endif
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) ::signal(sig, OnFatalSignal);
    ::signal(SIGALRM, OnTimeout);
    char what[64];
    g_current = what;
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::snprintf(what, sizeof what, "input %zu", i + 1);
        g_input = inputs[i].data();
        g_inputSize = inputs[i].size();
        ::alarm(unsigned(timeout));
        LLVMFuzzerTestOneInput(inputs[i].data(), inputs[i].size());
        ::alarm(0);
        CheckResident();
    }
    std::mt19937 rng{static_cast<uint32_t>(seed)};
    // -max_total_time=S mutates for S seconds (also past -runs, as libFuzzer does).
    // (<chrono> does not build under the CP932 execution character set: time() it is.)
    const std::time_t end = std::time(nullptr) + std::time_t(seconds);
    unsigned long done = 0;
    for (; seconds ? std::time(nullptr) < end : done < runs; ++done) {
        Bytes b = inputs[rng() % inputs.size()];
        Mutate(b, rng);
        std::snprintf(what, sizeof what, "mutation %lu of -seed=%lu", done + 1, seed);
        g_input = b.data();
        g_inputSize = b.size();
        ::alarm(unsigned(timeout));
        LLVMFuzzerTestOneInput(b.data(), b.size());
        ::alarm(0);
        CheckResident();
    }
    std::printf("%zu inputs, %lu mutations: no failure\n", inputs.size(), done);
    return 0;
}

#if !defined(__SANITIZE_ADDRESS__)
// Without the sanitizer's hooks the limit holds for operator new (the deleting forms
// stay the library's: they free what malloc gave).
void* operator new(size_t size) {
    if (g_mallocLimit != 0 && size > g_mallocLimit) OverMallocLimit(size);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return ::operator new(size); }
#endif
