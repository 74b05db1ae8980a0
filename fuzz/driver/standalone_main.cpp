// A stand-in for libFuzzer's driver where the compiler has none (gcc): runs the
// target on every file given (folders: every file in them), then, with -runs=N,
// on N mutations of those inputs (bit flips, byte changes, insertions, deletions,
// truncations, overwritten 32-bit fields) drawn from a fixed seed (-seed=S), so a
// failure can be replayed; -max_total_time=S mutates for S seconds instead. Meant for the sanitizer build (-DQLIB_SANITIZE=ON).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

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
    std::vector<Bytes> inputs;
    unsigned long runs = 0, seed = 1, seconds = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-runs=", 6) == 0)
            runs = std::strtoul(argv[i] + 6, nullptr, 10);
        else if (std::strncmp(argv[i], "-max_total_time=", 16) == 0)
            seconds = std::strtoul(argv[i] + 16, nullptr, 10);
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
    for (const Bytes& b : inputs) LLVMFuzzerTestOneInput(b.data(), b.size());
    std::mt19937 rng{static_cast<uint32_t>(seed)};
    // -max_total_time=S mutates for S seconds (also past -runs, as libFuzzer does).
    // (<chrono> does not build under the CP932 execution character set: time() it is.)
    const std::time_t end = std::time(nullptr) + std::time_t(seconds);
    unsigned long done = 0;
    for (; seconds ? std::time(nullptr) < end : done < runs; ++done) {
        Bytes b = inputs[rng() % inputs.size()];
        Mutate(b, rng);
        LLVMFuzzerTestOneInput(b.data(), b.size());
    }
    std::printf("%zu inputs, %lu mutations: no failure\n", inputs.size(), done);
    return 0;
}
