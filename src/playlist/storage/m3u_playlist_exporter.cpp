/*
 * Turns a playlist into M3U text lines and writes them to a file. SavePlaylist has WriteLevel
 * collect the lines of the whole tree before the file is touched. WriteLevel hands each item to
 * WriteItem, which calls WriteLevel again for the content of containers and regions, so nested
 * lists land between their begin and end directives. Titles, file names, commands and stream
 * addresses pass through OneLine on the way, which keeps each directive on one line.
 */
#include "playlist/storage/m3u_playlist_exporter.h"

#include "core/contracts/playlist_item_kinds.h"
#include "core/format.h"
#include "core/text_file.h"
#include "core/translate.h"
#include "playlist/infinite_stream_playlist_item.h"

#include <cmath>

namespace kestrova {

KESTROVA_CLASS_IMPL(TM3UPlaylistExporter)

namespace {

// A title read from a tag may hold line breaks; written as they are they would start a line of
// their own, which the next import reads as a directive (a command run on air, for one).
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

// Folders are written with "/" so that the list reads the same on systems where "\" is no
// separator.
std::string Name(std::string text) {
    for (char& c : text)
        if (c == '\\')
            c = '/';
    return OneLine(std::move(text));
}

// Cuts the fraction off instead of rounding, as the directives carry whole numbers: 3.9 seconds
// are written as 3.
int WholeSeconds(TTimeValue duration) {
    return static_cast<int>(std::trunc(duration));
}

// A stream without end is written with duration 0, which the import reads back as one.
int StreamSeconds(const TRef<IStreamPlaylistItem>& stream) {
    if (Supports<TInfiniteStreamPlaylistItem>(stream))
        return 0;
    return WholeSeconds(stream->GetDuration());
}

// The first kind in the chain that the item supports decides the directive, so the order of the
// tests matters for an item that supports several. An item that supports none of them adds no
// line.
void WriteItem(const TRef<IPlaylistItem>& item, std::vector<std::string>& lines) {
    const std::string title = OneLine(item->GetTitle());
    if (auto file = Supports<IFilePlaylistItem>(item)) {
        lines.push_back(Name(file->GetFilename()));
    } else if (Supports<IBreakPlaylistItem>(item)) {
        lines.push_back(Format("#Kestrova BREAK %s", title));
    } else if (Supports<IDummyPlaylistItem>(item)) {
        lines.push_back(Format("#Kestrova DUMMY %d %s", WholeSeconds(item->GetDuration()), title));
    } else if (auto command = Supports<ICommandPlaylistItem>(item)) {
        lines.push_back(Format("#Kestrova COMMAND [%s] %s", title, OneLine(command->GetCommand())));
    } else if (Supports<ISilencePlaylistItem>(item)) {
        lines.push_back(
            Format("#Kestrova SILENCE %d %s", WholeSeconds(item->GetDuration()), title));
    } else if (auto stream = Supports<IStreamPlaylistItem>(item)) {
        lines.push_back(Format("#Kestrova STREAM %d [%s] %s", StreamSeconds(stream), title,
                               OneLine(stream->GetURL())));
    } else if (auto regions = Supports<IRegionContainerPlaylistItem>(item)) {
        lines.push_back(Format("#Kestrova BEGINREGIONCONTAINER %s", title));
        // Regions are numbered from 1 up to and including kLastRegion. An empty region gets no
        // BEGINREGION line, and its content is not asked for.
        for (int region = 1; region <= kLastRegion; ++region) {
            if (!regions->HasContent(static_cast<TRegion>(region)))
                continue;
            lines.push_back(Format("#Kestrova BEGINREGION %d", region));
            for (std::string& line :
                 TM3UPlaylistExporter::WriteLevel(regions->GetContent(static_cast<TRegion>(region))))
                lines.push_back(std::move(line));
            lines.push_back("#Kestrova ENDREGION");
        }
        lines.push_back("#Kestrova ENDREGIONCONTAINER");
    } else if (auto container = Supports<IContainerPlaylistItem>(item)) {
        lines.push_back(Format("#Kestrova BEGINCONTAINER %s", title));
        // The lines come in a temporary vector that lives until the loop ends, so they can be
        // moved out instead of copied.
        for (std::string& line : TM3UPlaylistExporter::WriteLevel(container->GetPlaylist()))
            lines.push_back(std::move(line));
        lines.push_back("#Kestrova ENDCONTAINER");
    }
}

} // namespace

bool TM3UPlaylistExporter::SupportsExtension(const std::string& iExtension) {
    return ExtensionIsOneOf(iExtension, {"M3U"});
}

TRef<IStrings> TM3UPlaylistExporter::GetFileFilter() {
    TRef<IStrings> filter = TBaseFileStorage::GetFileFilter();
    AddFilterEntry(filter, _("M3U playlist"), "*.m3u");
    return filter;
}

std::vector<std::string> TM3UPlaylistExporter::WriteLevel(const TRef<IPlaylist>& iPlaylist) {
    std::vector<std::string> lines;
    // The bracket stays open until the return and so spans the count, the item access and the
    // recursion into nested lists, which open brackets of their own.
    TReadBracket<IPlaylist> bracket(iPlaylist.get());
    for (int32_t i = 0; i < iPlaylist->GetCount(); ++i)
        WriteItem(iPlaylist->GetItem(i), lines);
    return lines;
}

void TM3UPlaylistExporter::SavePlaylist(const TRef<IPlaylist>& iPlaylist,
                                        const std::string& iFilename,
                                        const TRef<IProgressIndicator>& iProgressIndicator) {
    WriteFileReplacing(iFilename, JoinLinesCRLF(WriteLevel(iPlaylist)));
}

} // namespace kestrova
