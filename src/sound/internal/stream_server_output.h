#pragma once
// The built-in stream server behind Encode_ServerInit, on its own: an encoder output that serves
// what is written to it over HTTP (see sound/encode/server.h for the rules). The benchmark feeds
// one directly.

#include "sound/internal/encoder_output.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kestrova::sound::internal {

// Binds host:port (port 0: any free one) and serves; null with oError (14) when the port cannot
// be bound, the system's reason in oReason. oPort is the port bound.
std::shared_ptr<TEncoderOutput> StartStreamServer(const std::string& iHost, int iPort, size_t iBuffer, size_t iBurst,
                                                  const std::string& iContent, uint32_t& oPort, int32_t& oError,
                                                  std::string& oReason);
// The listeners a server made by StartStreamServer serves now (0 for any other output).
int32_t StreamServerListeners(const std::shared_ptr<TEncoderOutput>& iOutput);

} // namespace kestrova::sound::internal
