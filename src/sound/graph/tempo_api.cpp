// FX_TempoCreate: a tempo stream over a decoding channel.
#include "sound/graph/tempo_stream.h"
#include "sound/internal/handle_table.h"
#include "sound/internal/last_error.h"
#include "sound/sound.h"

namespace kestrova::sound {

using namespace internal;

HSTREAM FX_TempoCreate(HSTREAM source, uint32_t flags) {
    auto channel = FindHandle(source);
    if (!channel) return Fail(ERROR_HANDLE, HSTREAM{0});
    if (!channel->IsDecoding()) return Fail(ERROR_DECODE, HSTREAM{0});
    // The stream takes over this reference and so keeps the source alive as long as it lives; its
    // destructor undoes the pool registration made on the next line.
    auto tempo = std::make_shared<TTempoChannel>(std::move(channel), flags);
    TReadAheadPool::Instance().Add(tempo);
    return Succeed(AddHandle(tempo));
}

} // namespace kestrova::sound
