// Table reading: 20 MB of CP932 CSV parsed into cells, beside reading the same bytes
// with fread (the floor for any parser that has to see every byte).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "storage/csv_read.h"

namespace {

const std::string& CsvText() {
    static const std::string text = [] {
        std::string t = "%line%,%seq%,%name%,%text%,%voice%,%wait%\r\n";
        // A scenario-like row with Japanese text (CP932 literals), numbers and empty cells.
        const std::string row = ",,花子,「今日は、いい天気ですね。」と彼女は言った。,v_0001,120\r\n";
        for (int i = 0; t.size() < 20u * 1024 * 1024; ++i) t += std::to_string(i) + row;
        return t;
    }();
    return text;
}

void BM_ParseCsv20MB(benchmark::State& state) {
    const std::string& text = CsvText();
    for (auto _ : state) {
        QLibCsvRead table;
        benchmark::DoNotOptimize(table.ParseText(text.data(), text.size()));
        benchmark::DoNotOptimize(table.GetRowCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseCsv20MB)->Unit(benchmark::kMillisecond);

void BM_FreadReference(benchmark::State& state) {
    const std::string& text = CsvText();
    std::string path = "/tmp/qlib_csv_bench.csv";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    std::vector<char> buffer(text.size());
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            state.SkipWithError("cannot open the temporary file");
            break;
        }
        benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), f));
        std::fclose(f);
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_FreadReference)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
