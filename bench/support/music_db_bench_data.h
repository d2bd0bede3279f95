#pragma once
// The data set of the music database benchmarks: a SQLite music database of 1,000,000 items made
// once by a generator with a fixed seed and kept beside the benchmark builds for later runs.

#include "core/date_time.h"

#include <string>

namespace kestrova::bench {

// Terms of the search classes: a common word (about 83,000 hits), a medium one (about 7,000), a
// rare one (about 60) and two letters. No generated word contains the first three.
inline constexpr const char* kMusicDBCommonTerm = "Summer";
inline constexpr const char* kMusicDBMediumTerm = "quashi";
inline constexpr const char* kMusicDBRareTerm = "zelpriost";
inline constexpr const char* kMusicDBTwoLetterTerm = "ka";

// The "now" the benchmarks run at: the middle of the playlist rows' two years.
TDateTime MusicDBBenchNow();

// The path of the data set's file, generated first when it is not there yet: 1,000,000 items
// with titles of one to five words and one or two artists of 60,000 names (also as artist rows),
// 50 folders of 20,000 items, and 2 stations x 730 days x 24 hours x 15 playlist entries. It is
// written through the access layer in a few transactions, and the search index is filled with the
// items.
std::string MusicDBBenchDataSet();

} // namespace kestrova::bench
