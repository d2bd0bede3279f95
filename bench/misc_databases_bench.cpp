// The databases without a server at library size.
// - On-the-fly: a rescan of 100,000 zero-length "*.mp3" files in 1,000 folders whose cache is
//   complete (the walk plus one hash look-up per file, no new file), beside a bare
//   std::filesystem::recursive_directory_iterator walk of the same tree.
// - Music library: a 100,000-track library written by Python's plistlib: parsing the file,
//   reading the tracks out of the parsed document, and the whole connect (which holds the
//   database's lock throughout), with the memory the parsed document holds and the process's
//   peak. Then the eight fields of the first 5,000 tracks, each read by GetPlistString (one walk
//   of the dictionary per field), beside one XPath query per field; the database's own reader
//   takes all eight fields in one walk per track (BM_iTunesReadTracks, for all tracks).
// The data sets are generated once and kept under build/bench/bench-data.

#include "core/contracts/file_type_handler.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/factory.h"
#include "core/strings_adapter.h"
#include "core/xml.h"
#include "db/misc/itunes_database.h"
#include "db/misc/itunes_library.h"
#include "db/misc/on_the_fly_database.h"
#include "playlist/playlist_item.h"
#include "playlist/playlist_registration.h"
#include "support/test_files.h"
#include "support/test_instance.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

using namespace kestrova;

namespace {

namespace fs = std::filesystem;

constexpr int kMiscBenchFolders = 1000;
constexpr int kMiscBenchFilesPerFolder = 100;
constexpr int kMiscBenchTracks = 100000;
constexpr int kMiscBenchXPathTracks = 5000;

std::string MiscBenchDataFolder() {
    return std::string(KESTROVA_BENCH_DATA_DIR);
}

// The tree of zero-length files; the marker file is written last, so a broken run starts over.
std::string MiscBenchFolderTree() {
    const std::string root = MiscBenchDataFolder() + "/onthefly-100k";
    if (fs::exists(root + "/.complete"))
        return root;
    fs::remove_all(root);
    for (int f = 0; f < kMiscBenchFolders; ++f) {
        const std::string folder = root + "/folder" + std::to_string(f);
        fs::create_directories(folder);
        for (int i = 0; i < kMiscBenchFilesPerFolder; ++i)
            std::ofstream(folder + "/track" + std::to_string(i) + ".mp3");
    }
    std::ofstream(root + "/.complete");
    return root;
}

// The library file, written by plistlib with the fields a real library carries.
std::string MiscBenchLibrary() {
    const std::string file = MiscBenchDataFolder() + "/itunes-100k.xml";
    if (fs::exists(file))
        return file;
    fs::create_directories(MiscBenchDataFolder());
    const std::string script = MiscBenchDataFolder() + "/itunes-100k.py";
    test::WriteBytes(script, R"(import datetime, plistlib, sys
n = int(sys.argv[1])
tracks = {}
for i in range(1, n + 1):
    tracks[str(i)] = {"Track ID": i, "Name": "Title %d" % i, "Artist": "Artist %d" % (i % 5000),
        "Album Artist": "Artist %d" % (i % 5000), "Composer": "Composer %d" % (i % 700),
        "Album": "Album %d" % (i % 9000), "Genre": "Genre %d" % (i % 40), "Kind": "MPEG audio file",
        "Size": 4000000 + i, "Total Time": 180000 + i % 60000, "Disc Number": 1, "Disc Count": 1,
        "Track Number": i % 14 + 1, "Track Count": 14, "Year": 1970 + i % 50,
        "Date Modified": datetime.datetime(2012, 1, 1), "Date Added": datetime.datetime(2012, 1, 2),
        "Bit Rate": 192, "Sample Rate": 44100, "Play Count": i % 30,
        "Play Date UTC": datetime.datetime(2012, 2, 1), "Persistent ID": "%016X" % i,
        "Track Type": "File", "File Folder Count": 5, "Library Folder Count": 1,
        "Location": "file://localhost/C:/Users/Studio/Music/iTunes/iTunes%%20Media/Music/Artist%%20%d/Album%%20%d/%02d%%20Title%%20%d.mp3" % (i % 5000, i % 9000, i % 14 + 1, i)}
playlists = [{"Name": "Kestrova-2012-03-%02d-%02d" % (1 + d, h), "Playlist ID": d * 24 + h,
              "Playlist Items": [{"Track ID": 1 + (d * 24 + h) * 15 + k} for k in range(15)]}
             for d in range(28) for h in range(24)]
library = {"Major Version": 1, "Minor Version": 1, "Date": datetime.datetime(2012, 3, 1),
           "Application Version": "10.6", "Tracks": tracks, "Playlists": playlists}
with open(sys.argv[2], "wb") as out:
    plistlib.dump(library, out, fmt=plistlib.FMT_XML)
)");
    const std::string partial = file + ".part";
    test::RunTool("python3 " + test::ShellQuote(script) + " " + std::to_string(kMiscBenchTracks) +
                  " " + test::ShellQuote(partial));
    fs::rename(partial, file);
    return file;
}

// Stands in for the file item of a cached entry: the rescan only asks for its file name.
class TMiscBenchFileItem : public TPlaylistItem, public virtual IFilePlaylistItem {
    KESTROVA_CLASS(TMiscBenchFileItem)
public:
    using TPlaylistItem::TPlaylistItem;
    std::string GetFilename() override { return m_filename; }
    void SetFilename(const std::string& iValue) override { m_filename = iValue; }
    std::string GetFileTagData(const std::string&) override { return {}; }
    TRef<IStream> GetFileData() override { return {}; }
    void SetFileData(const TRef<IStream>&) override {}
    bool LoadKMD() override { return false; }
    void SaveKMD() override {}
    TCuePositionTypes UpdateTilde() override { return {}; }
    TRef<IFileTypeHandler> GetFileTypeHandler() override { return {}; }
    TRef<IStream> CreateFileStream() override { return {}; }

private:
    std::string m_filename;
};
KESTROVA_CLASS_IMPL(TMiscBenchFileItem)

// The on-the-fly database with its items filled as a complete cache would.
class TMiscBenchOnTheFlyDatabase : public TOnTheFlyDatabase {
public:
    using TOnTheFlyDatabase::TOnTheFlyDatabase;
    void FillCache(const std::string& root) {
        TUpdateBracket bracket(Items().get());
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file() && entry.path().extension() == ".mp3") {
                auto item = New<TMiscBenchFileItem>(Instance());
                item->SetFilename(entry.path().string());
                Items()->Add(IBaseList::TItem(static_cast<IPlaylistItem*>(item.get())));
            }
    }
    int32_t Count() { return Items()->GetCount(); }
};

struct TMiscBenchWorld {
    TMiscBenchWorld() {
        factory = std::make_unique<TFactory>(*instance);
        RegisterPlaylistCreators(*factory);
        instance->SetFactory(factory.get());
        TRef<IStrings> extensions = TStringsAdapter::Create();
        extensions->Add(".mp3");
        instance->SetSupportedFileExtensions(extensions);
    }
    ~TMiscBenchWorld() {
        instance->ReleaseParts();
        instance->SetFactory(nullptr);
    }
    TInstanceRef Inst() { return TInstanceRef(instance.get()); }

    TRef<test::TTestInstance> instance = test::NewTestInstance();
    std::unique_ptr<TFactory> factory;
};

TMiscBenchWorld& MiscBenchWorld() {
    static TMiscBenchWorld world;
    return world;
}

double MiscBenchResidentMB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

double MiscBenchPeakMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_OnTheFlyRescanCompleteCache(benchmark::State& state) {
    const std::string root = MiscBenchFolderTree();
    auto database = New<TMiscBenchOnTheFlyDatabase>(MiscBenchWorld().Inst());
    database->SetDirectory(root);
    database->FillCache(root);
    for (auto _ : state)
        database->Rescan();
    if (database->Count() != kMiscBenchFolders * kMiscBenchFilesPerFolder)
        state.SkipWithError("the rescan changed the items");
    state.counters["files"] = database->Count();
}
BENCHMARK(BM_OnTheFlyRescanCompleteCache)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OnTheFlyBareWalk(benchmark::State& state) {
    const std::string root = MiscBenchFolderTree();
    int64_t files = 0;
    for (auto _ : state) {
        files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            files += entry.is_regular_file() && entry.path().extension() == ".mp3";
    }
    state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_OnTheFlyBareWalk)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_iTunesParseLibrary(benchmark::State& state) {
    const std::string file = MiscBenchLibrary();
    double held = 0;
    for (auto _ : state) {
        const double before = MiscBenchResidentMB();
        TRef<XmlDocument> document = LoadXMLFile(file);
        held = MiscBenchResidentMB() - before;
        benchmark::DoNotOptimize(document.get());
    }
    state.counters["file_MB"] = static_cast<double>(fs::file_size(file)) / 1048576.0;
    state.counters["document_MB"] = held;
    state.counters["peak_MB"] = MiscBenchPeakMB();
}
BENCHMARK(BM_iTunesParseLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_iTunesReadTracks(benchmark::State& state) {
    TRef<XmlDocument> document = LoadXMLFile(MiscBenchLibrary());
    size_t tracks = 0;
    for (auto _ : state)
        tracks = ReadiTunesLibrary(document, nullptr).Tracks.size();
    state.counters["tracks"] = static_cast<double>(tracks);
}
BENCHMARK(BM_iTunesReadTracks)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole connect: parse and read, all under the database's lock.
void BM_iTunesConnect(benchmark::State& state) {
    auto database = New<TiTunesDatabase>(MiscBenchWorld().Inst());
    database->SetMusicLibrary(MiscBenchLibrary());
    for (auto _ : state) {
        database->SetActiveSync();
        state.PauseTiming();
        database->SetActive(false);
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = MiscBenchPeakMB();
}
BENCHMARK(BM_iTunesConnect)->Unit(benchmark::kMillisecond)->Iterations(3);

const std::vector<std::string> kMiscBenchFields = {
    "Track ID", "Name", "Artist", "Album", "Track Number", "Total Time", "Location", "Genre"};

// The first 5,000 track dictionaries of the library, each field by its own dictionary walk.
void BM_iTunesFieldsByWalk(benchmark::State& state) {
    TRef<XmlDocument> document = LoadXMLFile(MiscBenchLibrary());
    XmlElement top = document->DocumentElement().FirstChild("dict");
    XmlElement tracks = FindNextSiblingNamed(top.FirstChild("key"), "dict");
    for (const XmlElement& key : top.ChildElements())
        if (key.NodeName() == "key" && key.Text() == "Tracks")
            tracks = FindNextSiblingNamed(key, "dict");
    std::vector<XmlElement> dicts;
    for (const XmlElement& child : tracks.ChildElements())
        if (child.NodeName() == "dict" && dicts.size() < kMiscBenchXPathTracks)
            dicts.push_back(child);
    size_t bytes = 0;
    for (auto _ : state)
        for (const XmlElement& dict : dicts)
            for (const std::string& field : kMiscBenchFields)
                bytes += GetPlistString(dict, field).size();
    benchmark::DoNotOptimize(bytes);
    state.counters["tracks"] = static_cast<double>(dicts.size());
}
BENCHMARK(BM_iTunesFieldsByWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same fields by one XPath query per field: "key[.='<field>']", then the element after it.
void BM_iTunesFieldsByXPath(benchmark::State& state) {
    pugi::xml_document document;
    document.load_file(MiscBenchLibrary().c_str());
    pugi::xml_node tracks =
        document.select_node("/plist/dict/key[.='Tracks']").node().next_sibling("dict");
    std::vector<pugi::xml_node> dicts;
    for (pugi::xml_node child : tracks.children("dict"))
        if (dicts.size() < kMiscBenchXPathTracks)
            dicts.push_back(child);
    std::vector<pugi::xpath_query> queries;
    for (const std::string& field : kMiscBenchFields)
        queries.emplace_back(("key[.='" + field + "']").c_str());
    size_t bytes = 0;
    for (auto _ : state)
        for (const pugi::xml_node& dict : dicts)
            for (const pugi::xpath_query& query : queries)
                if (pugi::xml_node key = query.evaluate_node(dict).node())
                    bytes += std::string(key.next_sibling().child_value()).size();
    benchmark::DoNotOptimize(bytes);
    state.counters["tracks"] = static_cast<double>(dicts.size());
}
BENCHMARK(BM_iTunesFieldsByXPath)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
