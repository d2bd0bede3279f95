#pragma once
// Where an encoder's program output can go besides the caller's procedure: the casts hand it to a
// streaming server. An encoder started without a procedure keeps what its program writes before
// an output is attached (the first bytes of an Ogg stream are its headers), up to a bound.

#include "sound/encode/encode.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kestrova::sound::internal {

class TEncoderOutput {
public:
    virtual ~TEncoderOutput() = default;
    // Called on the encoder's reader thread; never blocks for long. False: the output failed and
    // takes nothing more.
    virtual bool Write(const uint8_t* data, size_t size) = 0;
    // The output failed (a send to the server did); the encoder then counts as stopped.
    virtual bool Failed() const = 0;
};

// Hands the program's output to iOutput from now on, the kept first bytes first. False with
// error 5 for an unknown encoder, 14 when it already has one.
bool AttachEncoderOutput(HENCODE iHandle, std::shared_ptr<TEncoderOutput> iOutput);
// The encoder's output, or none.
std::shared_ptr<TEncoderOutput> EncoderOutputOf(HENCODE iHandle);

} // namespace kestrova::sound::internal
