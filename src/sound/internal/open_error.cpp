/*
 * Maps FFmpeg error codes to the sound layer's codes through two independent switches; an unlisted
 * value, even 0, still comes back as an error, so call them only after a failure.
 */
#include "sound/internal/open_error.h"

#include "sound/sound_constants.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>

namespace kestrova::sound::internal {

int32_t FormatError(int averror) {
    switch (averror) {
    case AVERROR(ENOMEM): return ERROR_MEM;
    case AVERROR_DECODER_NOT_FOUND:
    // FFmpeg gives this for a feature it has not implemented.
    case AVERROR_PATCHWELCOME: return ERROR_CODEC;
    default: return ERROR_FILEFORM;
    }
}

int32_t NetworkError(int averror) {
    switch (averror) {
    case AVERROR(ECONNREFUSED):
    case AVERROR(EHOSTUNREACH):
    case AVERROR(ENETUNREACH):
    case AVERROR(ECONNRESET): return ERROR_NONET;
    case AVERROR(ETIMEDOUT):
    case AVERROR(EAGAIN):
    case AVERROR_EXIT: return ERROR_TIMEOUT; // our interrupt: a deadline passed
    default: return ERROR_FILEOPEN;
    }
}

} // namespace kestrova::sound::internal
