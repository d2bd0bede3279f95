/*
 * Builds a large music database in SQLite once and hands out its path to later callers. Generation
 * draws a vocabulary and artist names from one seeded random sequence, then writes folders, items
 * with their search, folder and artist rows, and finally two years of playlist rows for two
 * stations. Since all draws come from the same generator, their order decides the content. The
 * file gets its final name only after generation has finished, and that name's existence is the
 * sole test for reuse. The fixed "now" lies in the middle of the playlist rows.
 */
#include "music_db_bench_data.h"

#include "db/db_registration.h"
#include "db/db_setup.h"
#include "sql/sql_registration.h"
#include "sql/sqlite_connection.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

namespace kestrova::bench {

namespace {

// 2026-01-01, the first day of the playlist rows.
constexpr double kMusicDBBenchFirstDay = 46023.0;
constexpr int kMusicDBBenchItems = 1000000;
constexpr int kMusicDBBenchArtists = 60000;
constexpr int kMusicDBBenchWords = 20000;
constexpr int kMusicDBBenchFolders = 50;

// Words of two to four consonant-vowel syllables. No consonant is "q", "s" or "z" and no two
// consonants meet, so no generated word or pair of words holds one of the search terms.
std::string MusicDBBenchWord(std::mt19937& random) {
    // The moduli below, 12 and 5, are the letter counts without the terminating null and must
    // change with these strings.
    static const char kConsonants[] = "bdfgklmnprtv";
    static const char kVowels[] = "aeiou";
    std::string word;
    int syllables = 2 + static_cast<int>(random() % 3);
    for (int i = 0; i < syllables; ++i) {
        word += kConsonants[random() % 12];
        word += kVowels[random() % 5];
    }
    word[0] = static_cast<char>(word[0] - 'a' + 'A');
    return word;
}

void GenerateMusicDBBenchDataSet(const std::string& path) {
    RegisterSQLLibrary();
    RegisterDatabaseLibrary();
    // The seed is fixed, so adding, removing or moving a draw changes the rows that follow it.
    std::mt19937 random(20261217);
    std::vector<std::string> words, artists;
    for (int i = 0; i < kMusicDBBenchWords; ++i)
        words.push_back(MusicDBBenchWord(random));
    for (int i = 0; i < kMusicDBBenchArtists; ++i)
        artists.push_back(MusicDBBenchWord(random) + " " + MusicDBBenchWord(random));

    TRef<ISQLConnection> connection = CreateSQLiteDatabase(path);
    SetupMusicDatabase(connection, "lite");
    // Groups the inserts into large transactions; in SQLite each insert would otherwise be a
    // transaction of its own, which is far slower.
    connection->SetAutoCommit(false);
    TRef<ISQLStatement> folder = connection->PrepareStatement("INSERT INTO folders (idx, name) VALUES (?,?)");
    for (int f = 1; f <= kMusicDBBenchFolders; ++f) {
        folder->SetInt(1, f);
        folder->SetString(2, "Folder " + std::to_string(f));
        folder->ExecuteUpdate();
    }
    TRef<ISQLStatement> item = connection->PrepareStatement(
        "INSERT INTO items (idx, title, artists, duration, xmltype) VALUES (?,?,?,?,'File')");
    // The rowid is set to the item's idx, so a search hit leads straight to its item.
    TRef<ISQLStatement> search =
        connection->PrepareStatement("INSERT INTO items_search (rowid, title, artists) VALUES (?,?,?)");
    TRef<ISQLStatement> member =
        connection->PrepareStatement("INSERT INTO item_folders (item, folder) VALUES (?,?)");
    TRef<ISQLStatement> artist =
        connection->PrepareStatement("INSERT INTO item_artists (item, pos, artist) VALUES (?,?,?)");
    // Per title word: 83,000 common, 7,000 medium and 60 rare hits among 3,000,000 words.
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    for (int id = 1; id <= kMusicDBBenchItems; ++id) {
        int count = 1 + static_cast<int>(random() % 5);
        std::string title;
        for (int w = 0; w < count; ++w) {
            // One draw picks the class of the word: 0.03 lies between 0.0283 and 0.0307 and gives
            // "Quashi", while 0.5 falls through to the vocabulary and takes a further draw for the
            // index.
            double draw = chance(random);
            std::string word = draw < 0.0283   ? kMusicDBCommonTerm
                               : draw < 0.0307 ? "Quashi"
                               : draw < 0.03072 ? "Zelpriost"
                                                : words[random() % words.size()];
            title += (w ? " " : "") + word;
        }
        std::string names = artists[random() % artists.size()];
        // About one item in four gets a second artist. The slash is the separator the artist rows
        // are split at below; generated names contain none.
        if (random() % 4 == 0)
            names += "/" + artists[random() % artists.size()];
        item->SetInt(1, id);
        item->SetString(2, title);
        item->SetString(3, names);
        item->SetFloat(4, static_cast<float>(120 + random() % 240));
        item->ExecuteUpdate();
        search->SetInt(1, id);
        search->SetString(2, title);
        search->SetString(3, names);
        search->ExecuteUpdate();
        member->SetInt(1, id);
        // Deals the items out in turn: item 50 goes to folder 50, item 51 to folder 1, which makes
        // 20,000 items per folder.
        member->SetInt(2, 1 + (id - 1) % kMusicDBBenchFolders);
        member->ExecuteUpdate();
        // The artist rows follow from the names drawn above, so every other row stays as before.
        for (size_t pos = 0, start = 0; start <= names.size(); ++pos) {
            // Without a further slash find returns npos, which min cuts to the length. "Bado
            // Kilu/Remo Tiva" has 19 characters: the first pass takes 0 to 9, the second 10 to 19,
            // then start is 20 and the loop ends.
            size_t end = std::min(names.find('/', start), names.size());
            artist->SetInt(1, id);
            artist->SetInt(2, static_cast<int32_t>(pos));
            artist->SetString(3, names.substr(start, end - start));
            artist->ExecuteUpdate();
            start = end + 1;
        }
        if (id % 200000 == 0)
            connection->Commit();
    }
    // Catches the items after the last full 200,000, should the item count stop being a multiple
    // of it.
    connection->Commit();
    TRef<ISQLStatement> entry = connection->PrepareStatement(
        "INSERT INTO playlist (station, subplaylist, slot, pos, item, duration) VALUES "
        "(?,0,?,?,?,180)");
    for (int station = 1; station <= 2; ++station) {
        for (int day = 0; day < 730; ++day) {
            for (int hour = 0; hour < 24; ++hour) {
                // Days are whole numbers and hours fractions, so 18:00 on the first day is
                // 46023.75. The 15 rows of a slot share this time and differ in pos.
                TDateTime slot(kMusicDBBenchFirstDay + day + hour / 24.0);
                for (int pos = 0; pos < 15; ++pos) {
                    entry->SetInt(1, station);
                    entry->SetTimestamp(2, slot);
                    entry->SetInt(3, pos);
                    entry->SetInt(4, 1 + static_cast<int>(random() % kMusicDBBenchItems));
                    entry->ExecuteUpdate();
                }
            }
        }
        // One transaction per station: 730 days of 24 slots with 15 entries are 262,800 rows.
        connection->Commit();
    }
    connection->SetAutoCommit(true);
    // Gathers the statistics SQLite's query planner uses to choose indexes, so it has to follow
    // the inserts.
    connection->ExecutePlain("ANALYZE");
}

} // namespace

TDateTime MusicDBBenchNow() {
    // Day 46388, with 365 days of rows before it and 365 from it on. A fixed date keeps queries
    // around "now" on the same rows whenever the benchmark runs.
    return TDateTime(kMusicDBBenchFirstDay + 365.0);
}

std::string MusicDBBenchDataSet() {
    const std::string folder = KESTROVA_BENCH_DATA_DIR;
    const std::string path = folder + "/music_1m_v2.db";
    // Only existence is checked, so a changed generator has no effect where this file is already
    // present, unless the name changes too.
    if (!std::filesystem::exists(path)) {
        std::filesystem::create_directories(folder);
        const std::string partial = path + ".partial";
        // Removes what an interrupted run left behind, so generation starts from a new file.
        std::filesystem::remove(partial);
        std::fprintf(stderr, "Generating the music database data set (once): %s\n", path.c_str());
        GenerateMusicDBBenchDataSet(partial);
        // The generator's connection and statements are local to it and released by now. Both
        // names are in one folder, so the rename needs no copying and a half-written file never
        // bears the final name.
        std::filesystem::rename(partial, path);
    }
    return path;
}

} // namespace kestrova::bench
