// Sorting a column of 10,000 titles in natural order against a plain byte compare: every sorted
// playlist and browser column sorts this way on each header click.

#include "gui/natural_compare.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// "Artist - Title (Remix) 2" and the like: numbers with and without leading zeros, mixed case,
// a few accented letters.
std::vector<std::string> RealisticTitles(size_t count) {
    static const char* artists[] = {"The Night Owls", "mira", "DJ Kestrel", "\xC3\x89milie Roux",
                                    "Band 4", "ZEBRA crossing", "Ana Lu\xC3\xADsa", "808 State"};
    static const char* titles[] = {"Morning Light", "track", "Hit Mix", "Intro",
                                   "Sonntag", "Part", "\xC3\xBC" "ber alles", "Jingle"};
    static const char* suffixes[] = {"", " (Remix)", " (Radio Edit)", " (Live 2019)", " - Take"};
    std::mt19937 random(42);
    std::vector<std::string> result;
    result.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        char number[16];
        unsigned n = random() % 120;
        std::snprintf(number, sizeof number, random() % 3 == 0 ? "%03u" : "%u", n);
        result.push_back(std::string(artists[random() % 8]) + " - " + titles[random() % 8] +
                         suffixes[random() % 5] + " " + number);
    }
    return result;
}

void BM_SortNatural(benchmark::State& state) {
    const auto titles = RealisticTitles(10000);
    for (auto _ : state) {
        auto copy = titles;
        std::sort(copy.begin(), copy.end(), [](const std::string& a, const std::string& b) {
            return kestrova::CompareNatural(a, b) < 0;
        });
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_SortNatural)->Unit(benchmark::kMillisecond);

void BM_SortBytes(benchmark::State& state) {
    const auto titles = RealisticTitles(10000);
    for (auto _ : state) {
        auto copy = titles;
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_SortBytes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
