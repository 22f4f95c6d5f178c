// ProgressRecord: what a save hands the host's progress callback. The host reads it during the
// call only; both sides compile it from this header, in the host's field order.
#pragma once

#include <cstdint>

#include "foundation/boundary.h"
#include "foundation/string.h"

struct KAVO_BOUNDARY ProgressRecord {
    // Throws gen::genlib_out_of_memory when the message cannot be stored.
    ProgressRecord(std::uint32_t total, std::uint32_t hostValue, const char* message)
        : total(total), current(-1), hostValue(hostValue), hostFlag(true), message(message) {}
    ProgressRecord(const ProgressRecord&) = delete;
    ProgressRecord& operator=(const ProgressRecord&) = delete;

    std::uint32_t total;      // units of the operation: bytes written, or rows drawn
    std::int32_t current;     // -1 on the first report, units done before a step, -2 at the end
    std::uint32_t hostValue;  // HostIo::progressData, untouched
    bool hostFlag;            // always set; its meaning is the host's
    gen::basic_string<char> message;
};
