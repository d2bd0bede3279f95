/*
 * Builds a playlist from the lines of an M3U list, including "#Kestrova" directives for
 * containers, streams, database items and more. Read stores the lines and starts ReadLevel, which
 * passes them to ReadLine one by one; containers call ReadLevel again for their content. The
 * levels share the cursor m_next, so an outer level goes on behind the line that ended the inner
 * one. Colour, type and fix time wait in the TPending of their level until Add applies them to the
 * next item. A failing line becomes an error item where the target accepts one, but too deep
 * nesting ends the import.
 */
#include "playlist/storage/m3u_level_reader.h"

#include "core/color_codec.h"
#include "core/contracts/logger.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/date_time.h"
#include "core/enum_names.h"
#include "core/format.h"
#include "core/observable.h"
#include "core/time_text.h"
#include "core/translate.h"
#include "playlist/infinite_stream_playlist_item.h"
#include "playlist/storage/import_nesting.h"

#include <charconv>
#include <filesystem>

namespace kestrova {

namespace {

// In the order they are tried: the first that matches decides.
constexpr std::array<const char*, 15> kDirectivePatterns = {
    R"(^#Kestrova\s+ENDCONTAINER)",
    R"(^#Kestrova\s+BEGINCONTAINER(\s+(.*))?)",
    R"(^#Kestrova\s+ENDREGIONCONTAINER$)",
    R"(^#Kestrova\s+ENDREGION$)",
    R"(^#Kestrova\s+BEGINREGIONCONTAINER(\s+(.*))?)",
    R"(^#Kestrova\s+DUMMY(\s+(\S+)(\s+(\S+.*))?)?)",
    R"(^#Kestrova\s+SILENCE(\s+(\S+)(\s+(\S+.*))?)?)",
    R"(^#Kestrova\s+BREAK(\s+(\S+.*))?)",
    R"(^#Kestrova\s+COMMAND\s+(\[(.*)\]\s+)?(.*))",
    R"(^#Kestrova\s+STREAM\s+(\S+)\s+(\[(.*)\]\s+)?(.*))",
    R"(^#Kestrova\s+ID\s+(\S+)(\s+(.*))?)",
    R"(^#Kestrova\s+INCLUDE\s+(.*))",
    R"(^#Kestrova\s+FIXTIME\s+(\d\d):(\d\d):(\d\d)(\s+(.*))?)",
    R"(^#Kestrova\s+COLOR\s+(#([0-9a-fA-F]){6})$)",
    R"(^#Kestrova\s+TYPE\s+(\S+))",
};

// Matched on the untrimmed line, with single blanks, inside a region container only.
constexpr const char* kBeginRegionPattern = R"(^#Kestrova BEGINREGION (\d+))";
constexpr const char* kEndRegionContainerLine = "#Kestrova ENDREGIONCONTAINER";

// Requested when ReadFile has the factory make an item from a file, that is, when the reference
// database did not supply one.
constexpr TFileImportTasks kAllImportTasks = {fitKMD,     fitTags,    fitNativeTags,
                                              fitDuration, fitTilde, fitAutoCue,
                                              fitDatabaseLookup};

// Blanks and control characters at both ends removed.
std::string Trimmed(const std::string& line) {
    // The casts matter: where char is signed, the bytes of non-ASCII UTF-8 letters are negative
    // and would be cut off as blanks. A line of blanks gives an empty string.
    size_t first = 0, last = line.size();
    while (first < last && static_cast<unsigned char>(line[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(line[last - 1]) <= ' ')
        --last;
    return line.substr(first, last - first);
}

// Leading zeros are accepted: "08" gives 8. Empty or overflowing input gives 0, as from_chars
// leaves value untouched when it fails.
int ToInt(const std::string& digits) {
    int value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

} // namespace

TM3ULevelReader::TM3ULevelReader(const TInstanceRef& iInstance, std::string iListFolder,
                                 TRef<IDatabase> iReferenceDatabase)
    : m_instance(iInstance), m_listFolder(std::move(iListFolder)),
      m_referenceDatabase(std::move(iReferenceDatabase)), m_beginRegion(kBeginRegionPattern) {
    // The index of a pattern is also its TDirective value, since Match casts one to the other. A
    // new pattern therefore needs the same place in both.
    for (size_t i = 0; i < kDirectivePatterns.size(); ++i)
        m_directives[i] = std::make_unique<TKestrovaRegExpr>(kDirectivePatterns[i]);
}

TM3ULevelReader::~TM3ULevelReader() = default;

// Works on the text of the path only, so the file need not exist and links are not followed. With
// the folder "/lists", the name "..\music\a.mp3" first becomes "/lists/../music/a.mp3" and then
// "/music/a.mp3". An absolute name ignores the folder.
std::string TM3ULevelReader::ResolveName(const std::string& iFolder, const std::string& iName) {
    std::string name = iName;
    for (char& c : name)
        if (c == '\\')
            c = '/';
    std::filesystem::path path(name);
    if (path.is_relative())
        path = std::filesystem::path(iFolder) / path;
    return path.lexically_normal().string();
}

void TM3ULevelReader::Read(std::vector<std::string> iLines, const TRef<IPlaylist>& iTarget) {
    // Lines and cursor are both set anew, so one reader can read several lists in turn.
    m_lines = std::move(iLines);
    m_next = 0;
    ReadLevel(iTarget, 0);
}

IFactory& TM3ULevelReader::Factory() {
    IFactory* factory = m_instance->GetFactory();
    if (!factory)
        throw ELogicError("The instance has no factory");
    return *factory;
}

// Reads up to an end line or the last line; running out of lines closes the open levels without an
// error. pending belongs to this call, so a colour set inside a container does not reach the items
// behind it, and what no item has used is dropped with the level.
void TM3ULevelReader::ReadLevel(const TRef<IPlaylist>& target, int depth) {
    TPending pending;
    while (m_next < m_lines.size()) {
        const std::string line = m_lines[m_next++];
        if (line.empty())
            continue;
        try {
            if (ReadLine(line, target, pending, depth) == TLineResult::EndLevel)
                return;
        } catch (const EM3UNestingTooDeep&) {
            // This has to get past the handler below. Turned into an error item at an inner level,
            // it would let reading go on with the lines of the refused container as if they
            // belonged to the level around it.
            throw;
        } catch (const std::exception& error) {
            AddLineErrorItem(target, pending, line, error.what());
        }
    }
}

// Containers hold cueable items only and refuse the error item too; then the line is left out
// and logged, so the rest of the container is still read into it.
void TM3ULevelReader::AddLineErrorItem(const TRef<IPlaylist>& target, TPending& pending,
                                       const std::string& line, const std::string& message) {
    try {
        TRef<IDummyPlaylistItem> item = Factory().CreateDummyPlaylistItem();
        item->SetTitle("M3U IMPORT ERROR: " + line);
        item->GetAttributes()->Add("Error Message=" + message);
        Add(target, TRef<IPlaylistItem>(item.get()), pending);
    } catch (const std::exception&) {
        if (TRef<ILogger> logger = m_instance->GetLogger())
            logger->SystemLog(lcWarning, Format(_("M3U import: line left out: %s (%s)"), line,
                                                message));
    }
}

TM3ULevelReader::TLineResult TM3ULevelReader::ReadLine(const std::string& line,
                                                       const TRef<IPlaylist>& target,
                                                       TPending& pending, int depth) {
    const TDirective directive = Match(Trimmed(line));
    switch (directive) {
    // Any of the three end lines closes the current level, whichever kind of container opened it.
    case mdEndContainer:
    case mdEndRegionContainer:
    case mdEndRegion:
        return TLineResult::EndLevel;
    case mdBeginContainer:
        ReadContainer(target, pending, depth + 1);
        break;
    case mdBeginRegionContainer:
        ReadRegionContainer(target, depth + 1);
        break;
    case mdDummy:
    case mdSilence:
    case mdBreak:
    case mdCommand:
        Add(target, MakeSimpleItem(directive), pending);
        break;
    case mdStream:
        Add(target, MakeStreamItem(), pending);
        break;
    case mdID:
        ReadDatabaseItem(target, pending);
        break;
    case mdInclude:
        Include(target);
        break;
    case mdFixTime:
        SetFixTime(pending);
        break;
    case mdColor:
        pending.Color = HTMLToColor(Group(mdColor, 1), 0);
        pending.ColorSet = true;
        break;
    case mdType:
        pending.Type = StrToPlaylistItemType(Group(mdType, 1), pitUnknown);
        break;
    // No directive matched. A line starting with "#" is then a comment or an unknown directive and
    // is ignored; anything else names a file. front() is valid because ReadLevel skips empty
    // lines.
    case mdCount:
        if (line.front() != '#')
            ReadFile(line, target, pending);
        break;
    }
    return TLineResult::Continue;
}

// Returns mdCount when nothing matches. Exec leaves the groups in the expression that matched,
// where Group reads them. They last only until that expression runs again, so a caller has to
// fetch them before it reads further lines.
TM3ULevelReader::TDirective TM3ULevelReader::Match(const std::string& trimmed) {
    for (int i = 0; i < mdCount; ++i) {
        m_directives[i]->SetInputString(trimmed);
        if (m_directives[i]->Exec())
            return static_cast<TDirective>(i);
    }
    return mdCount;
}

std::string TM3ULevelReader::Group(TDirective directive, int index) const {
    return m_directives[directive]->Match(index);
}

void TM3ULevelReader::ReadContainer(const TRef<IPlaylist>& target, TPending& pending, int depth) {
    if (depth > kMaxNesting)
        throw EM3UNestingTooDeep(
            Format(_("Containers are nested more than %d levels deep"), kMaxNesting));
    TRef<IContainerPlaylistItem> container = Factory().CreateContainerPlaylistItem();
    // The title has to be fetched before ReadLevel, since a nested BEGINCONTAINER line runs the
    // same expression and replaces its groups.
    container->SetTitle(Group(mdBeginContainer, 2));
    ReadLevel(container->GetPlaylist(), depth);
    // pending is the one of the outer level, so a colour, type or fix time given before
    // BEGINCONTAINER goes to the container itself and not to its first item.
    Add(target, TRef<IPlaylistItem>(container.get()), pending);
}

// Only BEGINREGION lines open a level here; every other line up to the end line is skipped.
// The container goes into the target without the pending properties of the level.
void TM3ULevelReader::ReadRegionContainer(const TRef<IPlaylist>& target, int depth) {
    if (depth > kMaxNesting)
        throw EM3UNestingTooDeep(
            Format(_("Containers are nested more than %d levels deep"), kMaxNesting));
    TRef<IRegionContainerPlaylistItem> container = Factory().CreateRegionContainerPlaylistItem();
    container->SetTitle(Group(mdBeginRegionContainer, 2));
    while (m_next < m_lines.size()) {
        const std::string line = m_lines[m_next++];
        if (line == kEndRegionContainerLine)
            break;
        m_beginRegion.SetInputString(line);
        if (!m_beginRegion.Exec())
            continue;
        // A number outside the regions opens none: its lines are skipped like any other
        // line outside a region, instead of failing the container half-read.
        const std::string digits = m_beginRegion.Match(1);
        // More than three digits count as 0, which is no region, so ToInt gets 999 at most.
        const int region = digits.size() > 3 ? 0 : ToInt(digits);
        if (region >= 1 && region <= kLastRegion)
            ReadLevel(container->GetContent(static_cast<TRegion>(region)), depth);
    }
    // This goes around Add, so the waiting properties are not used up and pass to the next item of
    // the level.
    target->Add(IBaseList::TItem(container.get()));
}

// ReadLine calls this for four directives, so the default case is mdCommand. The groups differ by
// pattern: in "DUMMY 0:30 Jingle" group 2 is the duration and group 4 the title, while in "COMMAND
// [Lights] on" group 2 is the title and group 3 the command. An empty duration or title leaves
// what the factory set.
TRef<IPlaylistItem> TM3ULevelReader::MakeSimpleItem(TDirective directive) {
    IFactory& factory = Factory();
    TRef<IPlaylistItem> item;
    std::string title;
    switch (directive) {
    case mdDummy:
    case mdSilence: {
        item = directive == mdDummy ? TRef<IPlaylistItem>(factory.CreateDummyPlaylistItem().get())
                                    : TRef<IPlaylistItem>(factory.CreateSilencePlaylistItem().get());
        const std::string duration = Group(directive, 2);
        if (!duration.empty())
            item->SetDuration(ParseDuration(duration));
        title = Group(directive, 4);
        break;
    }
    case mdBreak:
        item = TRef<IPlaylistItem>(factory.CreateBreakPlaylistItem().get());
        title = Group(mdBreak, 2);
        break;
    default: {
        TRef<ICommandPlaylistItem> command = factory.CreateCommandPlaylistItem();
        command->SetCommand(Group(mdCommand, 3));
        item = TRef<IPlaylistItem>(command.get());
        title = Group(mdCommand, 2);
        break;
    }
    }
    if (!title.empty())
        item->SetTitle(title);
    return item;
}

// A duration of 0 is a stream without end, as the stream actions read it; "-" keeps the
// item's default duration.
TRef<IPlaylistItem> TM3ULevelReader::MakeStreamItem() {
    const std::string duration = Group(mdStream, 1);
    // The -1 only marks that no duration was given. It is not 0, which would choose the infinite
    // stream, and not above 0, so SetDuration is not called.
    const TTimeValue seconds = duration == "-" ? -1 : ParseDuration(duration);
    TRef<IStreamPlaylistItem> stream;
    if (seconds == 0)
        stream = TRef<IStreamPlaylistItem>(New<TInfiniteStreamPlaylistItem>(m_instance).get());
    else
        stream = Factory().CreateStreamPlaylistItem();
    if (seconds > 0)
        stream->SetDuration(seconds);
    const std::string url = Group(mdStream, 4);
    // The title in brackets is optional; without it the URL serves as the title.
    const std::string title = Group(mdStream, 3);
    stream->SetURL(url);
    stream->SetTitle(title.empty() ? url : title);
    return TRef<IPlaylistItem>(stream.get());
}

// A given ID either finds its database or yields null; it never falls back to another one. Without
// an ID the reference database is preferred, then the first in the list. If the instance has no
// database list, an ID cannot be resolved and only the reference database remains.
TRef<IDatabase> TM3ULevelReader::ChooseDatabase(const std::string& uniqueID) {
    TRef<IDatabaseList> databases = m_instance->GetDatabases();
    if (!databases)
        return uniqueID.empty() ? m_referenceDatabase : nullptr;
    TReadBracket<IDatabaseList> bracket(databases.get());
    if (!uniqueID.empty())
        return databases->FindByUniqueID(uniqueID);
    if (m_referenceDatabase)
        return m_referenceDatabase;
    return databases->GetCount() > 0 ? databases->GetItem(0) : nullptr;
}

// When the database is not found or fails to create the item, an error item with just the message
// is added here, and ReadLevel does not see the failure. The waiting properties are kept for the
// next item in that case.
void TM3ULevelReader::ReadDatabaseItem(const TRef<IPlaylist>& target, TPending& pending) {
    const std::string id = Group(mdID, 1);
    TRef<IDatabase> database = ChooseDatabase(Group(mdID, 3));
    if (!database) {
        AddErrorItem(target, _("Invalid database"));
        return;
    }
    TRef<IPlaylistItem> item;
    try {
        auto connection = Supports<IDBConnection>(database);
        // The external form of the call is used only if the database is a connection and has the
        // option set; otherwise the ID goes to the plain call.
        if (connection && connection->GetOptions().Contains(dboUseExternalIDs))
            item = connection->CreatePlaylistItemEx(id, true);
        else
            item = database->CreatePlaylistItem(id);
    } catch (const std::exception& error) {
        AddErrorItem(target, error.what());
        return;
    }
    // A database may return no item without raising; the line then adds nothing.
    if (item)
        Add(target, item, pending);
}

void TM3ULevelReader::Include(const TRef<IPlaylist>& target) {
    const std::string name = ResolveName(m_listFolder, Group(mdInclude, 1));
    // Checked before the factory opens the file, so a cycle is caught at the line that would close
    // it. The exception travels to ReadLevel, which makes this line an error item and reads on.
    TImportNesting::CheckInclude(name);
    TRef<IPlaylist> included = Factory().CreatePlaylistFromFile(name);
    target->Append(TRef<IBaseList>(included.get()), true);
}

void TM3ULevelReader::SetFixTime(TPending& pending) {
    TDateTime time;
    // The pattern accepts any two digits, so 25:00:00 gets this far and is refused here. The
    // exception turns the line into an error item.
    if (!TryEncodeTime(ToInt(Group(mdFixTime, 1)), ToInt(Group(mdFixTime, 2)),
                       ToInt(Group(mdFixTime, 3)), 0, time))
        throw EConvertError(Format(_("Invalid time: %s:%s:%s"), Group(mdFixTime, 1),
                                   Group(mdFixTime, 2), Group(mdFixTime, 3)));
    pending.FixTime = time;
}

void TM3ULevelReader::ReadFile(const std::string& line, const TRef<IPlaylist>& target,
                               TPending& pending) {
    const std::string name = ResolveName(m_listFolder, line);
    // A reference database that can look up items by file name is asked first, and its item is
    // used instead of a new one. Without a hit the file itself is imported.
    if (m_referenceDatabase && m_referenceDatabase->GetCapabilities().Contains(dcReverseLookup))
        if (TRef<IPlaylistItem> found = m_referenceDatabase->ReverseLookup(name)) {
            Add(target, found, pending);
            return;
        }
    Add(target, Factory().CreatePlaylistItemFromFile(name, kAllImportTasks), pending);
}

// Applies the waiting properties and clears them as the last step. If the target refuses the item
// by an exception, they are still set and go to the error item that AddLineErrorItem adds in its
// place.
void TM3ULevelReader::Add(const TRef<IPlaylist>& target, const TRef<IPlaylistItem>& item,
                          TPending& pending) {
    if (pending.ColorSet) {
        item->SetColored(true);
        item->SetColor(pending.Color);
    }
    if (pending.Type != pitUnknown)
        item->SetItemType(pending.Type);
    const int32_t index = target->Add(IBaseList::TItem(item.get()));
    // With >= a fix time of exactly 0 counts as set, so an unset one has to be negative. The
    // timing goes to the item fetched back from the target at the index Add returned, after it has
    // joined the list.
    if (pending.FixTime >= TDateTime(0)) {
        TRef<IPlaylistItem> added = target->GetItem(index);
        added->SetTiming(timHard);
        added->SetFixTime(pending.FixTime);
    }
    pending = TPending{};
}

// Adds directly to the target and takes no pending, so the properties meant for a real item are
// not spent on the message.
void TM3ULevelReader::AddErrorItem(const TRef<IPlaylist>& target, const std::string& message) {
    TRef<IDummyPlaylistItem> item = Factory().CreateDummyPlaylistItem();
    item->SetTitle(message);
    item->GetArtists()->Add(_("Error"));
    target->Add(IBaseList::TItem(item.get()));
}

} // namespace kestrova
