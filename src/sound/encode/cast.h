#pragma once
// Casting: an encoder's program output sent as a source stream to a streaming server. The
// server text chooses the protocol:
//   "host:port/mount"  an Icecast source: one HTTP/1.1 PUT as user "source" (Basic), announced
//                      with "Expect: 100-continue", then the bytes unchunked;
//   "host:port"        a Shoutcast source (ICY): the password line on port + 1, "OK2", then the
//                      icy- lines and the content type;
//   "host:port,sid"    the same with a stream ID, sent as the password "password:#sid".
// Any content type goes: the server gets it as given.
//
// After the login the encoder's own sender thread sends what the program writes. A send that
// fails (the server went away, or took nothing for the network time-out) ends the cast:
// Encode_IsActive turns ACTIVE_STOPPED, and the program's further output is read and dropped,
// so the feeding never blocks. Titles go to the same thread and are sent between two blocks
// (the latest one wins); Encode_CastSetTitle returns at once. No text sent to the server keeps
// a control character, and no error or log text holds the password.

#include "sound/encode/encode.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrova::sound {

inline constexpr int32_t ERROR_CAST_DENIED = 2100; // the server refused the login

// Logs in to the server (blocking, at most CONFIG_NET_TIMEOUT ms for the connection and again
// for the answer) and sends the encoder's output there from then on. headers: extra
// "name:value" lines (CR LF or LF apart) sent with the login. False on failure: 5 an unknown
// encoder, 14 an encoder that already casts, 20 a server text without host and port, 32 no
// connection, 40 no answer in time, 2100 the login refused (Icecast answers a busy mount the
// same way), -1 any other answer.
bool Encode_CastInit(HENCODE handle, const std::string& server, const std::string& password,
                     const std::string& content, const std::string& name, const std::string& url,
                     const std::string& genre, const std::string& description, const std::string& headers,
                     uint32_t bitrate, bool isPublic);
// Hands the title (and URL, Icecast ignores it) to the cast's sender, which asks the server's
// admin page (waiting at most CONFIG_NET_TIMEOUT ms); false (5) for an encoder that does not cast.
bool Encode_CastSetTitle(HENCODE handle, const std::string& title, const std::string& url);

// Ours: the text without control characters (C0, DEL and C1), cut to at most maxBytes bytes at
// a character boundary.
std::string CastCleanText(std::string_view text, size_t maxBytes = std::string_view::npos);

} // namespace kestrova::sound
