// The progress steps of a save, and the two reports every operation makes.
#pragma once

#include <cstdint>

#include "boundary/host_io.h"
#include "boundary/progress_record.h"

namespace kavo::save {

// Steps for n units: none below 90000 units, then the truncated 0.009 x sqrt(n - 90000), where
// fewer than 2 steps count as none. So 139382 units give 0 steps, 139383 give 2, and no 32-bit
// count gives more than 589.
std::uint32_t ProgressStepCount(std::uint32_t n);

// Calls the host's callback with the record when there is one; true when there is none. The
// answer of a first (-1) or last (-2) report is the caller's to ignore.
inline bool Report(const HostIo* io, ProgressRecord& record) {
    return !io->progressCallback || io->progressCallback(&record);
}

}  // namespace kavo::save
