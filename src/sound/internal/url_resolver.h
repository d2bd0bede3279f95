#pragma once
// What a network open may reach: http and https only, also through nested opens, and the
// entries of .pls and .m3u answers, which we resolve ourselves.

#include <string>

namespace kestrova::sound::internal {

// The protocols every network open allows FFmpeg, nested opens (playlists, segments) included.
inline constexpr const char* kNetworkWhitelist = "http,https,tcp,tls";

// True for an http:// or https:// address (the scheme in any letter case).
bool IsNetworkURL(const std::string& url);
// An answer that is a playlist, by its Content-Type or the address's extension.
bool IsPlaylistAnswer(const std::string& mimeType, const std::string& url);
// A playlist of HTTP Live Streaming, which FFmpeg's own demuxer plays (segment by segment).
bool IsHlsPlaylist(const std::string& text);
// The first http or https entry of a .pls or .m3u text; empty when there is none.
std::string FirstNetworkEntry(const std::string& text);
// FFmpeg's demuxer for a Content-Type, so that a stream starts without format probing;
// empty when the type does not say.
std::string DemuxerForMimeType(const std::string& mimeType);

} // namespace kestrova::sound::internal
