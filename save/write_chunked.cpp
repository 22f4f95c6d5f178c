/*
 * Cuts an encoded block into equal chunks and a tail and writes them in order, asking the host
 * before each chunk whether to go on. One record serves every report.
 */
#include "save/write_chunked.h"

#include "boundary/result_codes.h"
#include "save/progress.h"

namespace kavo::save {

std::uint32_t WriteChunked(VStream* stream, const std::uint8_t* block, std::uint32_t length,
                           HostIo* io) {
    const std::uint32_t steps = ProgressStepCount(length);
    // With 1003 bytes and 10 steps, chunk is 100 and remainder 3. With 0 steps the whole block is
    // one chunk.
    const std::uint32_t chunk = steps ? length / steps : length;
    const std::uint32_t remainder = steps ? length - steps * chunk : 0;

    ProgressRecord record(length, io->progressData, "saving...");
    Report(io, record);

    std::uint32_t result = RCOK;
    const std::uint8_t* p = block;
    std::uint32_t left = length;
    while (left > remainder) {
        if (io->progressCallback) {
            record.current = static_cast<std::int32_t>(length - left);
            if (!io->progressCallback(&record)) {
                result = USRA;
                break;
            }
        }
        if (stream->Write(p, chunk, 1) != 1) {
            result = WERR;
            break;
        }
        left -= chunk;
        p += chunk;
    }
    // The tail has no report of its own and follows only a full run of chunks.
    if (result == RCOK && remainder != 0 && stream->Write(p, remainder, 1) != 1) result = WERR;

    record.current = -2;
    Report(io, record);
    return result;
}

}  // namespace kavo::save
