#pragma once
// The calling thread's last error of the sound layer's calls.

#include <cstdint>

namespace kestrova::sound::internal {

void SetLastError(int32_t code);
int32_t LastError();

// Sets the code and returns value: `return Fail(ERROR_HANDLE, false);`.
template <class T> T Fail(int32_t code, T value) {
    SetLastError(code);
    return value;
}
template <class T> T Succeed(T value) {
    SetLastError(0);
    return value;
}

} // namespace kestrova::sound::internal
