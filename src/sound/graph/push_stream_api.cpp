// Putting data on push streams.
#include "sound/graph/push_stream.h"
#include "sound/internal/handle_table.h"
#include "sound/internal/last_error.h"
#include "sound/sound.h"

namespace kestrova::sound {

using namespace internal;

// Ends at once and leaves the buffer untouched, as it has no data of its own to give.
uint32_t PushStreamProc(HSTREAM, void*, uint32_t, void*) { return STREAMPROC_END; }

int32_t StreamPutData(HSTREAM handle, const void* buffer, uint32_t length) {
    auto channel = FindHandle(handle);
    if (!channel) return Fail(ERROR_HANDLE, -1);
    auto* push = dynamic_cast<TPushChannel*>(channel.get());
    if (!push) return Fail(ERROR_NOTAVAIL, -1);
    // A null buffer is accepted when no byte count comes with it, so STREAMPROC_END alone can end
    // the stream.
    if (!buffer && (length & ~STREAMPROC_END) != 0) return Fail(ERROR_ILLPARAM, -1);
    return Succeed(push->Put(buffer, length));
}

} // namespace kestrova::sound
