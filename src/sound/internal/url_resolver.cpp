/*
 * Decides from text alone how a network open goes on: whether an answer is a playlist, which of
 * its entries to open, and which demuxer suits a stream. IsNetworkURL is also the filter for
 * playlist entries, so relative paths and other schemes are passed over. Content types are
 * compared exactly, so they match only in lower case and without parameters such as a charset.
 */
#include "sound/internal/url_resolver.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

namespace kestrova::sound::internal {

namespace {

std::string Lower(std::string text) {
    // The unsigned char parameter keeps bytes above 127 from reaching tolower as negative values,
    // for which it is undefined.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text of nothing but blanks must leave here, because substr throws when it starts at npos.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

bool IsNetworkURL(const std::string& url) {
    const std::string lower = Lower(url.substr(0, 8));
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

bool IsPlaylistAnswer(const std::string& mimeType, const std::string& url) {
    static const char* const kTypes[] = {"audio/x-scpls",   "audio/scpls",         "audio/x-mpegurl",
                                         "audio/mpegurl",   "application/x-mpegurl", "application/vnd.apple.mpegurl",
                                         "application/pls+xml"};
    for (const char* type : kTypes)
        if (mimeType == type) return true;
    // The query and fragment are cut off first, so "/live.M3U?id=7" is tested as "/live.m3u".
    const std::string path = Lower(url.substr(0, url.find_first_of("?#")));
    return EndsWith(path, ".pls") || EndsWith(path, ".m3u") || EndsWith(path, ".m3u8");
}

// Tags with this prefix belong to HTTP Live Streaming; a plain extended .m3u has #EXTM3U and
// #EXTINF, which do not match.
bool IsHlsPlaylist(const std::string& text) { return text.find("#EXT-X-") != std::string::npos; }

std::string FirstNetworkEntry(const std::string& text) {
    // .pls: "FileN=address", taken in the order of N; .m3u: every line that is not a comment.
    std::map<int, std::string> numbered;
    // Both formats are gathered in one pass, since the text does not have to say which it is. A
    // numbered entry wins over a plain line, even one that came earlier.
    std::string firstLine;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        line = Trim(line);
        if (line.empty() || line[0] == '#' || line[0] == '[') continue;
        const std::string lower = Lower(line);
        if (lower.rfind("file", 0) == 0 && line.find('=') != std::string::npos) {
            const std::string number = line.substr(4, line.find('=') - 4);
            if (!number.empty() && std::all_of(number.begin(), number.end(), ::isdigit)) {
                const std::string entry = Trim(line.substr(line.find('=') + 1));
                // The integer key puts File2 before File10, which text order would not. For a
                // repeated number emplace keeps the first entry.
                if (IsNetworkURL(entry)) numbered.emplace(std::stoi(number), entry);
            }
            // A line that starts with "file" and has a "=" ends here even when its number or
            // address is unusable, so it never counts as a plain line.
            continue;
        }
        if (line.find('=') != std::string::npos && !IsNetworkURL(line)) continue; // other .pls keys
        if (firstLine.empty() && IsNetworkURL(line)) firstLine = line;
    }
    if (!numbered.empty()) return numbered.begin()->second;
    return firstLine;
}

std::string DemuxerForMimeType(const std::string& mimeType) {
    static const std::map<std::string, std::string> kDemuxers{
        {"audio/mpeg", "mp3"},       {"audio/mp3", "mp3"},       {"audio/mpeg3", "mp3"},
        {"audio/aac", "aac"},        {"audio/aacp", "aac"},      {"audio/x-aac", "aac"},
        {"audio/ogg", "ogg"},        {"application/ogg", "ogg"}, {"audio/vorbis", "ogg"},
        {"audio/flac", "flac"},      {"audio/x-flac", "flac"},   {"audio/wav", "wav"},
        {"audio/x-wav", "wav"},      {"audio/wave", "wav"},
    };
    auto it = kDemuxers.find(mimeType);
    return it == kDemuxers.end() ? std::string() : it->second;
}

} // namespace kestrova::sound::internal
