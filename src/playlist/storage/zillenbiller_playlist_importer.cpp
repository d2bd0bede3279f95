/*
 * Builds a playlist from a fixed-layout text file and works in the commercial blocks of a second
 * file beside it. LoadPlaylist runs in two passes: TZillenbillerReader first turns each playlist
 * line into an item, then ReadBlocks makes containers from the commercial file and PlaceBlock
 * inserts them by time of day. The second pass depends on the calculated start times of the first,
 * so the order cannot be swapped. The reader's methods pass matched text to each other through one
 * shared expression object.
 */
#include "playlist/storage/zillenbiller_playlist_importer.h"

#include "core/ascii_text.h"
#include "core/contracts/configuration.h"
#include "core/contracts/factory.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/contracts/playlist_item_metadata.h"
#include "core/dummy_progress_indicator.h"
#include "core/kestrova_reg_expr.h"
#include "core/observable.h"
#include "core/paths.h"
#include "core/text_compare.h"
#include "core/text_file.h"
#include "core/translate.h"
#include "playlist/storage/fixed_format_text.h"

#include <cmath>
#include <filesystem>
#include <optional>

namespace kestrova {

KESTROVA_CLASS_IMPL(TZillenbillerPlaylistImporter)

namespace {

// TColor is $00BBGGRR.
constexpr TColor kTopOfHourColor = 0x00FF00;  // green
constexpr TColor kJingleColor = 0x00FFFF;     // yellow
constexpr TColor kCommercialColor = 0x0000FF; // red

// An "M" follows the time here, where music and jingle lines have a "D". Group 1 is the full time,
// as in "13:00:00M---".
constexpr const char* kTopOfHourPattern = R"(^(\d\d:\d\d:\d\d)M---)";
// Groups 1 and 2 name the folder and file, 3 to 8 are the times SetTimes reads, 9 is the artist
// and 10 the title. Changing a group shifts the numbers used in AddMusic.
constexpr const char* kMusicPattern =
    R"(^\d\d:\d\d:\d\dD-M-(\d\d\d\d)-(\d\d)\t<(\d\d:\d\d)>\t+(\d\d)\t\((\d\d:\d\d):(\d\d)\s-\s)"
    R"((\d\d:\d\d):(\d\d)\)\t(.*)\t(.*))";
// Groups 1 to 6 are the times in the same order as in the music pattern, and group 7 is the file
// name.
constexpr const char* kJinglePattern =
    R"(^\d\d:\d\d:\d\dD-B\t+<(\d\d:\d\d)>\t+(\d\d)\t\((\d\d:\d\d):(\d\d)\s-\s(\d\d:\d\d):(\d\d)\)\t(.*))";
// Group 1 is the start of the block and group 2 its title. The second time must be there for a
// match but is not captured.
constexpr const char* kBlockHeaderPattern = R"(^(\d\d:\d\d)\s(.*)\s+\d\d:\d\d)";

// Spot lines: the title in characters 11 to 25, the file from character 37 (counted from 1).
constexpr size_t kSpotTitleStart = 10;
constexpr size_t kSpotTitleLength = 15;
constexpr size_t kSpotFileStart = 36;

constexpr TFileImportTasks kSpotImportTasks = {fitKMD,      fitTags,  fitNativeTags,
                                               fitDuration, fitTilde, fitDatabaseLookup};

// The patterns only let digits through, so the parses below cannot fail on a matched line.
double Seconds(const std::string& minutesSeconds) {
    return ParseMinutesSeconds(minutesSeconds).value_or(0);
}
TDateTime TimeOfDay(const std::string& text) {
    return ParseTimeOfDay(text).value_or(TDateTime(0));
}

// Every successful match leaves its groups in m_regExpr, and the Add methods read them from there.
// They must therefore run straight after the match, before another pattern is tried.
class TZillenbillerReader {
public:
    TZillenbillerReader(const TInstanceRef& instance, TRef<IPlaylist> playlist)
        : m_factory(*instance->GetFactory()), m_playlist(std::move(playlist)) {
        TRef<IConfiguration> config = instance->GetConfig();
        m_musicFolder = config->ReadString("Kestrova", "Zillenbiller", "MusicFolder", "");
        // An unset folder stays empty, so that AddMusic then builds a relative name such as
        // "0123/45.mp3".
        if (!m_musicFolder.empty())
            m_musicFolder = IncludeTrailingPathDelimiter(ForwardSlashes(m_musicFolder));
        m_topOfHourDuration = config->ReadInteger("Kestrova", "Zillenbiller", "TOHDuration", 210);
    }

    // The first matching pattern wins, and each line gives exactly one item. A line that fits no
    // pattern, even an empty one, is kept as a dummy, so nothing of the file is dropped.
    void AddLine(const std::string& line) {
        if (m_regExpr.ExecPatternOn(kTopOfHourPattern, line))
            AddTopOfHour();
        else if (m_regExpr.ExecPatternOn(kMusicPattern, line))
            AddMusic();
        else if (m_regExpr.ExecPatternOn(kJinglePattern, line))
            AddJingle();
        else
            AddUnknown(line);
    }

    // The blocks of the commercial file as containers, in file order.
    std::vector<TRef<IContainerPlaylistItem>> ReadBlocks(const std::vector<std::string>& lines) {
        std::vector<TRef<IContainerPlaylistItem>> blocks;
        // The block that spot lines currently go to; none before the first header and after an
        // empty line. Other lines met in that state are skipped.
        TRef<IContainerPlaylistItem> open;
        for (const std::string& line : lines) {
            if (m_regExpr.ExecPatternOn(kBlockHeaderPattern, line)) {
                open = m_factory.CreateContainerPlaylistItem();
                open->SetColored(true);
                open->SetColor(kCommercialColor);
                open->SetTitle(m_regExpr.Match(2));
                open->SetTiming(timSoft);
                open->SetFixTime(TimeOfDay(m_regExpr.Match(1)));
                // Listed while still empty: open and the list refer to the same container, so
                // spots added later show up in it, and a block without spots is kept too.
                blocks.push_back(open);
            } else if (line.empty()) {
                open = nullptr;
            } else if (open) {
                // Columns are counted in code points, not bytes, so an umlaut in the title does
                // not shift the file name behind it. Start 10 and length 15 cover characters 11 to
                // 25.
                const std::string title = std::string(
                    TrimBlanks(CopyCodePoints(line, kSpotTitleStart, kSpotTitleLength)));
                const std::string file =
                    ForwardSlashes(CopyCodePoints(line, kSpotFileStart, std::string::npos));
                TRef<IFilePlaylistItem> spot =
                    m_factory.CreateFilePlaylistItem(file, kSpotImportTasks);
                spot->SetTitle(title);
                open->GetPlaylist()->Add(IBaseList::TItem(spot.get()));
            }
        }
        return blocks;
    }

private:
    void Append(const TRef<IPlaylistItem>& item) { m_playlist->Add(IBaseList::TItem(item.get())); }

    void AddTopOfHour() {
        TRef<IDummyPlaylistItem> item = m_factory.CreateDummyPlaylistItem();
        item->SetTitle(_("Top of the hour"));
        // The artist shows the hour as it stands in the line, for example "13:00:00".
        item->GetArtists()->Add(m_regExpr.Match(1));
        item->SetDuration(m_topOfHourDuration);
        item->SetTiming(timHard);
        item->SetFixTime(TimeOfDay(m_regExpr.Match(1)));
        item->SetColored(true);
        item->SetColor(kTopOfHourColor);
        Append(TRef<IPlaylistItem>(item.get()));
    }

    // Duration, intro, start and fade points from the groups starting at first.
    void SetTimes(const TRef<IFilePlaylistItem>& item, int first) {
        // Six groups in a row are used. "03:45", "12", "00:01", "50", "03:40" and "25" give a
        // duration of 225 seconds, an intro of 12, a start at 1.5 and a fade at 220.25; the two
        // digits after each point are hundredths.
        item->SetDuration(Seconds(m_regExpr.Match(first)));
        // The intro is two digits of whole seconds, not a time text.
        item->SetCuePosition(ptRamp1, std::stoi(m_regExpr.Match(first + 1)));
        item->SetCuePosition(ptCueIn, Seconds(m_regExpr.Match(first + 2)) +
                                          std::stoi(m_regExpr.Match(first + 3)) / 100.0);
        item->SetCuePosition(ptFadeOut, Seconds(m_regExpr.Match(first + 4)) +
                                            std::stoi(m_regExpr.Match(first + 5)) / 100.0);
    }

    void AddMusic() {
        // A line with "-M-0123-45" gives "0123/45.mp3" below the music folder.
        const std::string file =
            m_musicFolder + m_regExpr.Match(1) + "/" + m_regExpr.Match(2) + ".mp3";
        // No import tasks are requested: times, artist and title all come from the line.
        TRef<IFilePlaylistItem> item = m_factory.CreateFilePlaylistItem(file, {});
        SetTimes(item, 3);
        item->GetArtists()->Add(m_regExpr.Match(9));
        item->SetTitle(m_regExpr.Match(10));
        Append(TRef<IPlaylistItem>(item.get()));
    }

    void AddJingle() {
        TRef<IFilePlaylistItem> item =
            m_factory.CreateFilePlaylistItem(ForwardSlashes(m_regExpr.Match(7)), {});
        SetTimes(item, 1);
        item->SetColored(true);
        item->SetColor(kJingleColor);
        Append(TRef<IPlaylistItem>(item.get()));
    }

    void AddUnknown(const std::string& line) {
        TRef<IDummyPlaylistItem> item = m_factory.CreateDummyPlaylistItem();
        item->SetTitle(line);
        item->GetArtists()->Add("?");
        Append(TRef<IPlaylistItem>(item.get()));
    }

    // Held by reference, so the instance's factory must outlive the reader.
    IFactory& m_factory;
    TRef<IPlaylist> m_playlist;
    TKestrovaRegExpr m_regExpr;
    std::string m_musicFolder;
    int32_t m_topOfHourDuration = 210;
};

// The commercial file beside the playlist: same name, extension ".sa1" in any case.
std::optional<std::filesystem::path> FindCommercialFile(const std::filesystem::path& playlist) {
    // Tries the lower-case extension directly, then scans the folder ignoring case, so "Mo.pl1"
    // also finds "MO.SA1". File system errors go into the error code, and a folder that cannot be
    // read counts as no commercial file.
    std::filesystem::path wanted = playlist;
    wanted.replace_extension(".sa1");
    std::error_code error;
    if (std::filesystem::is_regular_file(wanted, error))
        return wanted;
    const std::string wantedName = wanted.filename().string();
    // A bare file name has no parent path, and an empty path cannot be listed, so the current
    // folder is named as ".".
    const std::filesystem::path folder =
        playlist.has_parent_path() ? playlist.parent_path() : std::filesystem::path(".");
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        if (SameText(it->path().filename().string(), wantedName) && it->is_regular_file(error))
            return it->path();
    return std::nullopt;
}

// Drops the whole days, so that a start time with a date can be compared with a block's plain
// time: 45000.75 becomes 0.75, which is 18:00.
double TimeOfDayPart(TDateTime time) {
    return time.Value - std::floor(time.Value);
}

// Before the first item that starts later than the block's time and is no overflow.
void PlaceBlock(const TRef<IPlaylist>& playlist, const TRef<IContainerPlaylistItem>& block) {
    const double blockTime = TimeOfDayPart(block->GetFixTime());
    for (int32_t i = 0; i < playlist->GetCount(); ++i) {
        TRef<IPlaylistItemMetadata> metadata = playlist->GetMetadata(i);
        // The comparison is strict: with items at 9:56, 10:00 and 10:04, a 10:00 block goes before
        // the one at 10:04.
        if (TimeOfDayPart(metadata->GetStartTime(sttCalculated)) > blockTime &&
            !metadata->GetStatusFlags().Contains(pisfOverflow)) {
            playlist->Insert(i, IBaseList::TItem(block.get()));
            return;
        }
    }
    // No item starts later, or the playlist is empty: the block goes to the end.
    playlist->Add(IBaseList::TItem(block.get()));
}

} // namespace

bool TZillenbillerPlaylistImporter::SupportsExtension(const std::string& iExtension) {
    return ExtensionIsOneOf(iExtension, {"PL1"});
}

TRef<IStrings> TZillenbillerPlaylistImporter::GetFileFilter() {
    TRef<IStrings> filter = TBaseFileStorage::GetFileFilter();
    AddFilterEntry(filter, _("Zillenbiller playlist"), "*.pl1");
    return filter;
}

TRef<IPlaylist>
TZillenbillerPlaylistImporter::LoadPlaylist(const std::string& iFilename,
                                            const TRef<IDatabase>& iReferenceDatabase,
                                            const TRef<IProgressIndicator>& iProgressIndicator) {
    TRef<IProgressIndicator> progress = iProgressIndicator;
    if (!progress)
        progress = TRef<IProgressIndicator>(new TDummyProgressIndicator());
    TRef<IPlaylist> playlist = Instance()->GetFactory()->CreatePlaylist();
    TZillenbillerReader reader(Instance(), playlist);
    const std::vector<std::string> lines = ReadTextFileLines(iFilename);
    progress->SetMax(static_cast<int32_t>(lines.size()));
    progress->StartProgress();
    {
        // The inner scope closes the bracket before the start times are invalidated and read
        // below.
        TUpdateBracket bracket(playlist.get());
        for (const std::string& line : lines) {
            reader.AddLine(line);
            progress->StepIt();
        }
    }
    // The blocks are placed by the calculated start times, which must be current.
    playlist->Invalidate();
    // A missing commercial file is no error; the playlist then stays without blocks. The metadata
    // is read afresh for each block, after the earlier ones were inserted.
    if (std::optional<std::filesystem::path> commercials = FindCommercialFile(iFilename))
        for (const TRef<IContainerPlaylistItem>& block :
             reader.ReadBlocks(ReadTextFileLines(commercials->string())))
            PlaceBlock(playlist, block);
    progress->StopProgress();
    return playlist;
}

} // namespace kestrova
