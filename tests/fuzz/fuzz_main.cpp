// The libFuzzer program of one target: KESTROVA_FUZZ_ENTRY names its entry function.

#include "fuzz_targets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kestrova::fuzz::StartFuzzWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return kestrova::fuzz::KESTROVA_FUZZ_ENTRY(data, size);
}
