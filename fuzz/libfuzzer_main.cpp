// The libFuzzer entry of one target program: each fuzz_<name> links exactly one target.
#include "fuzz/target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kavo::fuzz::TargetAt(0).run(data, size);
    return 0;
}
