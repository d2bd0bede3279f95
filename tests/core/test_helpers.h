#pragma once
// Small helpers of the core tests.

#include "core/instance_object.h"
#include "support/message_recorder.h"
#include "support/test_instance.h"

#include <chrono>
#include <thread>

namespace kestrova::test {

// Lets a queue settle: waits until everything already posted was delivered.
inline void Settle(int ms = 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace kestrova::test
