#pragma once
// The built-in stream server: an encoder's program output served over HTTP to listeners that
// connect to this computer directly. Every GET is answered with the raw stream (no length, no
// chunked coding) until the listener leaves or the encoder stops.
//
// The encoder's reader writes into one ring of the given size and never waits for a listener.
// A new listener first gets the burst (the newest bytes, at most the burst size), then live data;
// one that falls a whole ring behind is dropped. An Ogg stream's header pages are kept and sent
// to every listener first, and its burst starts on a page boundary, so a late listener can
// decode what it gets. At most kInternalServerMaxListeners are served at once; more get 503.

#include "sound/encode/encode.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrova::sound {

inline constexpr int32_t kInternalServerMaxListeners = 100;

// Serves the encoder's output on the port of "address" ("host:port"; an empty host listens on
// every interface, port 0 takes any free one). content is the Content-Type of the answers.
// Returns the port, or 0 on failure: 5 an unknown encoder, 14 the port cannot be bound (or the
// encoder already has an output), 20 an address without a port.
uint32_t Encode_ServerInit(HENCODE handle, const std::string& address, uint32_t buffer, uint32_t burst,
                           uint32_t flags, const std::string& content);

// Ours: the system's own reason for the calling thread's last failed Encode_ServerInit.
std::string Encode_ServerLastReason();

// Ours: the listeners the encoder's server serves now (0 without a server).
int32_t Encode_ServerListenerCount(HENCODE handle);

} // namespace kestrova::sound
