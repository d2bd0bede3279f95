/*
 * Adapts an IStream to the sound layer's file callbacks, with the stream passed as the user
 * pointer. Exceptions from the stream end here as each callback's failure value.
 */
#include "sound/bass_file_procs.h"

#include <cstdint>
#include <limits>

namespace kestrova {

namespace {

IStream& StreamOf(void* user) { return *static_cast<IStream*>(user); }

void Close(void*) {}

uint64_t Length(void* user) {
    try {
        const int64_t size = StreamOf(user).GetSize();
        // An unknown or failed size is reported as 0, since the unsigned result has no room for a
        // negative one.
        return size < 0 ? 0 : static_cast<uint64_t>(size);
    } catch (...) {
        return 0;
    }
}

int32_t Read(void* buffer, uint32_t length, void* user) {
    if (length > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return -1;
    try {
        const int32_t count = StreamOf(user).Read(buffer, static_cast<int32_t>(length));
        // A count above the requested length is refused too, so the caller never takes more bytes
        // as valid than its buffer holds.
        return count < 0 || static_cast<uint32_t>(count) > length ? -1 : count;
    } catch (...) {
        return -1;
    }
}

bool Seek(uint64_t offset, void* user) {
    if (offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    try {
        return StreamOf(user).Seek(static_cast<int64_t>(offset), TSeekOrigin::soBeginning) ==
               static_cast<int64_t>(offset);
    } catch (...) {
        return false;
    }
}

constexpr sound::TFileProcs kProcs{&Close, &Length, &Read, &Seek};

} // namespace

const sound::TFileProcs& BassStreamFileProcs() { return kProcs; }

} // namespace kestrova
