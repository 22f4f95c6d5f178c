// Counts what operator new hands out while a probe is open, so that tests can show that a
// declared size was not trusted: the largest single allocation and the peak of live bytes during
// a call stay a small multiple of the input, whatever the file claims.
#pragma once

#include <cstddef>
#include <functional>

namespace kavo::test {

struct AllocationReport {
    std::size_t largest = 0;  // largest single allocation
    std::size_t peak = 0;     // most bytes live at once, counted from the probe's start
};

// Runs `fn` with counting on (for the whole process: run it on one thread).
AllocationReport ProbeAllocations(const std::function<void()>& fn);

}  // namespace kavo::test
