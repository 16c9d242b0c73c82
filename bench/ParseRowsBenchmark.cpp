// parseRows against the speed limit of a splitter: a plain memchr split of the same text into rows of
// strings (a vector of strings a row), and a memchr scan that only counts the cells. Prints throughput
// and the ratios, then the memory that parsed rows hold per byte of a 10 MB tabular text.
#include "KarvoCore/Rows.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr std::size_t MB = 1024 * 1024;

using StringRows = std::vector<std::vector<std::string>>;

// Deterministic scores, eight to a row, as a spreadsheet copies them.
std::string scoreText(std::size_t size, const char* cellSeparator, const char* rowSeparator) {
    static const char* const values[] = {"3", "2.5", "0", "1", "2", "1.5", "90", "85", "", "2.75"};
    std::string text;
    text.reserve(size + 64);
    std::uint32_t state = 12345;
    while (text.size() < size) {
        for (int column = 0; column < 8; ++column) {
            state = state * 1664525u + 1013904223u;
            if (column > 0)
                text += cellSeparator;
            text += values[(state >> 16) % 10];
        }
        text += rowSeparator;
    }
    return text;
}

// The densest cells a spreadsheet gives: one digit each, ten to a row.
std::string digitText(std::size_t size) {
    std::string text;
    text.reserve(size + 32);
    for (std::size_t row = 0; text.size() < size; ++row)
        for (std::size_t column = 0; column < 10; ++column) {
            text += static_cast<char>('0' + (row * 7 + column * 3) % 4);
            text += column < 9 ? '\t' : '\n';
        }
    return text;
}

std::string thaiLine(std::size_t size) {
    static const char* const words[] = {"สมชาย", "ใจดี", "๙๐", "ก่า", "e\u0301", "85"};
    std::string text;
    std::size_t i = 0;
    while (text.size() < size) {
        text += words[i++ % 6];
        text += i % 3 ? " " : "\u00a0";
    }
    return text;
}

const char* findByte(const char* from, const char* end, char c) {
    const void* hit = from == end ? nullptr : std::memchr(from, c, static_cast<std::size_t>(end - from));
    return hit ? static_cast<const char*>(hit) : end;
}

// The same tabular cells as parseRows, with nothing but memchr (text without CR).
StringRows memchrSplit(std::string_view text) {
    StringRows rows;
    const char* p = text.data();
    const char* end = p + text.size();
    std::size_t width = 1;
    while (p != end) {
        const char* eol = findByte(p, end, '\n');
        std::vector<std::string>& row = rows.emplace_back();
        row.reserve(width);
        for (const char* cell = p;;) {
            const char* tab = findByte(cell, eol, '\t');
            row.emplace_back(cell, tab);
            if (tab == eol)
                break;
            cell = tab + 1;
        }
        width = row.size();
        p = eol == end ? end : eol + 1;
    }
    return rows;
}

// The same single-line cells for ASCII text split at spaces only.
std::vector<std::string> memchrSplitSpaces(std::string_view text) {
    std::vector<std::string> row;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p != end) {
        const char* space = findByte(p, end, ' ');
        if (space != p)
            row.emplace_back(p, space);
        p = space == end ? end : space + 1;
    }
    return row;
}

std::size_t memchrCountCells(std::string_view text, char separator) {
    std::size_t cells = 1;
    for (const char *p = text.data(), *end = p + text.size(); (p = findByte(p, end, separator)) != end; ++p)
        ++cells;
    return cells;
}

template <class Split>
void run(benchmark::State& state, const std::string& text, Split split) {
    // Once untimed, so that no contender pays for the allocator's first touch of fresh pages.
    benchmark::DoNotOptimize(split(text));
    for (auto _ : state)
        benchmark::DoNotOptimize(split(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}

struct Input {
    std::string name;
    std::string text;
    bool tabular;
};

// Keeps each benchmark's throughput, averaged over its repetitions, for the table of ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (auto it = run.counters.find("bytes_per_second");
                run.run_type == Run::RT_Iteration && it != run.counters.end()) {
                Rate& rate = rates[run.run_name.function_name];
                rate.sum += it->second;
                ++rate.count;
            }
        ConsoleReporter::ReportRuns(runs);
    }
    double megabytesPerSecond(const std::string& name) const {
        const auto it = rates.find(name);
        return it == rates.end() ? 0.0 : it->second.sum / it->second.count / MB;
    }

private:
    struct Rate {
        double sum = 0;
        int count = 0;
    };
    std::map<std::string, Rate> rates;
};

#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33)
// Heap bytes in use as glibc counts them: allocated chunks with their headers, and mapped blocks.
std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}
#else
std::size_t heapInUse() { return 0; }
#endif

template <class Parse>
std::size_t heapHeldBy(const std::string& text, Parse parse) {
    const std::size_t before = heapInUse();
    const auto result = parse(text);
    const std::size_t held = heapInUse() - before;
    benchmark::DoNotOptimize(result);
    return held;
}

// What the parsed rows keep once parsing is done, per byte of text, measured by the allocator; for Rows
// also by the capacities it reports. The memchr split holds the cells as the former rows of strings did.
void printMemory() {
    const struct {
        const char* name;
        std::string text;
    } texts[] = {{"tabular_10MB", scoreText(10 * MB, "\t", "\n")},
                 {"tabular_digits_10MB", digitText(10 * MB)}};
    std::printf(
        "\nmemory held after parsing, per byte of text (heap in use by glibc's count, headers included)\n");
    std::printf("%-24s %14s %18s %20s\n", "text", "parseRows", "parseRows by size", "memchr split");
    for (const auto& t : texts) {
        const double bytes = static_cast<double>(t.text.size());
        const std::size_t rowsHeld = heapHeldBy(t.text, karvo::parseRows);
        const std::size_t capacities = karvo::parseRows(t.text).memoryBytes();
        const std::size_t splitHeld = heapHeldBy(t.text, memchrSplit);
        std::printf("%-24s %14.2f %18.2f %20.2f\n", t.name, rowsHeld / bytes, capacities / bytes,
                    splitHeld / bytes);
    }
}

} // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // Keep freed memory in the process: otherwise whichever contender runs first pays for glibc handing
    // hundreds of megabytes back to the kernel and faulting them in again, and the order decides the ratio.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
#endif
    benchmark::Initialize(&argc, argv);
    static const std::vector<Input> inputs = {
        {"tabular_1MB", scoreText(1 * MB, "\t", "\n"), true},
        {"tabular_50MB", scoreText(50 * MB, "\t", "\n"), true},
        {"tabular_crlf_1MB", scoreText(1 * MB, "\t", "\r\n"), true},
        {"single_line_ascii_1MB", scoreText(1 * MB, " ", " "), false},
        {"single_line_thai_1MB", thaiLine(1 * MB), false},
    };
    for (const Input& input : inputs) {
        const std::string& text = input.text;
        benchmark::RegisterBenchmark(("parseRows/" + input.name).c_str(),
                                     [&text](benchmark::State& s) { run(s, text, karvo::parseRows); })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
        if (input.tabular && text.find('\r') == std::string::npos)
            benchmark::RegisterBenchmark(("memchrSplit/" + input.name).c_str(),
                                         [&text](benchmark::State& s) { run(s, text, memchrSplit); })
                ->Unit(benchmark::kMillisecond)
                ->MinTime(1.0);
        if (!input.tabular && input.name.find("ascii") != std::string::npos)
            benchmark::RegisterBenchmark(("memchrSplit/" + input.name).c_str(),
                                         [&text](benchmark::State& s) { run(s, text, memchrSplitSpaces); })
                ->Unit(benchmark::kMillisecond)
                ->MinTime(1.0);
        const char separator = input.tabular ? '\t' : ' ';
        benchmark::RegisterBenchmark(
            ("memchrCount/" + input.name).c_str(),
            [&text, separator](benchmark::State& s) {
                run(s, text, [separator](std::string_view t) { return memchrCountCells(t, separator); });
            })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // memchr split builds the same rows of strings as parseRows; memchr count only finds the separators.
    std::printf("\n%-24s %15s %18s %18s %12s %12s\n", "text", "parseRows MB/s", "memchr split MB/s",
                "memchr count MB/s", "parse/split", "parse/count");
    auto number = [](const char* format, double value) {
        char text[32] = "-";
        if (value > 0.0)
            std::snprintf(text, sizeof text, format, value);
        return std::string(text);
    };
    for (const Input& input : inputs) {
        auto rate = [&](const char* kind) {
            return reporter.megabytesPerSecond(std::string(kind) + "/" + input.name);
        };
        const double parse = rate("parseRows"), split = rate("memchrSplit"), count = rate("memchrCount");
        if (parse == 0.0)
            continue; // filtered out
        std::printf("%-24s %15.1f %18s %18.1f %12s %12s\n", input.name.c_str(), parse,
                    number("%.1f", split).c_str(), count,
                    number("%.0f%%", split > 0 ? 100 * parse / split : 0).c_str(),
                    number("%.0f%%", 100 * parse / count).c_str());
    }
    printMemory();
    benchmark::Shutdown();
    return 0;
}
