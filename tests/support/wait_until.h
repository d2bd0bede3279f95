#pragma once
// Waiting in tests for what another thread finishes a moment later: an object whose last reference
// goes on the thread that delivers a message to it, a count that drops there.

#include <chrono>
#include <thread>

namespace kestrova::test {

// Whether condition held within timeoutMs, looked at every 5 ms.
template <class F> bool WaitUntil(F&& condition, int timeoutMs = 3000) {
    for (int waited = 0; !condition() && waited < timeoutMs; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return condition();
}

} // namespace kestrova::test
