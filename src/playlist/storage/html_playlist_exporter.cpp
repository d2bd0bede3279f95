/*
 * Writes a playlist as a printable HTML page. SavePlaylist collects the page as a list of lines:
 * the header frame, one table row per item from AddRow, then the footer frame. The title chosen by
 * PageTitle is encoded once and put into both frames by AddFrame. The frames go in as markup,
 * while item titles and artists pass through HTMLEncode on their way into a row.
 */
#include "playlist/storage/html_playlist_exporter.h"

#include "core/format_date_time.h"
#include "core/observable.h"
#include "core/ramp_countdown.h"
#include "core/resource_text.h"
#include "core/text_file.h"
#include "core/time_text.h"
#include "core/translate.h"
#include "playlist/storage/html_encode.h"

#include <vector>

namespace kestrova {

KESTROVA_CLASS_IMPL(THTMLPlaylistExporter)

namespace {

constexpr const char* kTitlePlaceholder = "%PLAYLISTTITLE%";

// The playlist's own title wins. Without one the base time is used, and a base time of 0 or less
// counts as not set. The result is plain text, so the caller has to encode it before it goes into
// a frame.
std::string PageTitle(const TRef<IPlaylist>& playlist) {
    std::string title = playlist->GetTitle();
    if (!title.empty())
        return title;
    const TDateTime baseTime = playlist->GetBaseTime();
    if (baseTime > TDateTime(0))
        return FormatDateTimeEx("ddddd t", baseTime);
    return _("Untitled");
}

// The frame's lines with the title in place of every placeholder.
void AddFrame(const std::string& resource, const std::string& encodedTitle,
              std::vector<std::string>& lines) {
    std::string text = ReadResourceText(resource, "TEXT");
    const std::string placeholder = kTitlePlaceholder;
    // The search resumes behind the inserted title. A title that itself contains the placeholder
    // is therefore not expanded again, which would never end.
    for (size_t pos = text.find(placeholder); pos != std::string::npos;
         pos = text.find(placeholder, pos + encodedTitle.size()))
        text.replace(pos, placeholder.size(), encodedTitle);
    for (std::string& line : SplitTextLines(text))
        lines.push_back(std::move(line));
}

void AddRow(int32_t position, const TRef<IPlaylistItem>& item, std::vector<std::string>& lines) {
    const std::string duration =
        FormatTimeValue("hh:nn:ss", true, item->GetEffectivePlaybackDuration());
    const std::string ramps = FormatRampTimes(item, nullptr, "nn:ss", false, true, false, "/");
    lines.push_back("<tr class=\"item\">");
    lines.push_back("<td class=\"itemposition\">" + std::to_string(position) + "</td>");
    lines.push_back("<td>");
    lines.push_back("<span class=\"itemtitle\">" + HTMLEncode(item->GetTitle()) + "</span><br />");
    lines.push_back("<span class=\"itemartist\">" + HTMLEncode(item->GetArtistsString()) +
                    "</span><br />");
    lines.push_back("</td>");
    lines.push_back("<td class=\"itemduration\">" + HTMLEncode(duration) + "</td>");
    lines.push_back("<td class=\"itemramp\">" + ramps + "</td>");
    // The end type comes from tags (a WAV "BEND" chunk, for one): text, not markup.
    lines.push_back("<td class=\"itemending\">" + HTMLEncode(item->GetEndType()) + "</td>");
    lines.push_back("</tr>");
}

} // namespace

bool THTMLPlaylistExporter::SupportsExtension(const std::string& iExtension) {
    return ExtensionIsOneOf(iExtension, {"HTML"});
}

TRef<IStrings> THTMLPlaylistExporter::GetFileFilter() {
    TRef<IStrings> filter = TBaseFileStorage::GetFileFilter();
    AddFilterEntry(filter, _("Printable HTML File"), "*.html");
    return filter;
}

void THTMLPlaylistExporter::SavePlaylist(const TRef<IPlaylist>& iPlaylist,
                                         const std::string& iFilename,
                                         const TRef<IProgressIndicator>& iProgressIndicator) {
    const std::string title = HTMLEncode(PageTitle(iPlaylist));
    std::vector<std::string> lines;
    AddFrame("playlistexport_header.html", title, lines);
    {
        // The count and the items are read inside one bracket, which ends before the footer is
        // added and the file is written.
        TReadBracket<IPlaylist> bracket(iPlaylist.get());
        for (int32_t i = 0; i < iPlaylist->GetCount(); ++i)
            AddRow(i + 1, iPlaylist->GetItem(i), lines);
    }
    AddFrame("playlistexport_footer.html", title, lines);
    // The file is written only once all lines exist, so an exception from a frame or an item
    // leaves the target file as it was.
    WriteFileReplacing(iFilename, JoinLinesCRLF(lines));
}

} // namespace kestrova
