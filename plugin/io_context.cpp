/*
 * Picks the stream from memSize and the mode: zero means the file at the path, anything else means
 * memory, where a leading 'w' makes a growing sink. Finish does its work once; later calls, the
 * destructor's included, just return the first result.
 */
#include "plugin/io_context.h"

#include <cstdlib>

#include "foundation/allocation.h"

namespace {
constexpr std::uint32_t kDefaultBlock = 65535;
}

IoContext::IoContext(const char* path, HostIo* io, const char* mode) : io(io) {
    if (io->memSize == 0) {
        fileStream = gen::make<VStdioFileStream>(path, mode);
        stream = fileStream;
    } else if (mode && mode[0] == 'w') {
        // The stream replaces all three host callbacks itself when memAlloc is null.
        memStream = gen::make<VMemStream>(io->memAlloc, io->memFree, io->memRealloc,
                                          io->memInitialSize ? io->memInitialSize : kDefaultBlock,
                                          io->memGrowBy ? io->memGrowBy : kDefaultBlock);
        stream = memStream;
        handBack = true;
    } else {
        memStream = gen::make<VMemStream>(io->memData, io->memSize);
        stream = memStream;
    }
}

IoContext::~IoContext() {
    Finish();
}

bool IoContext::Unusable() const {
    return !stream || stream->Bad();
}

bool IoContext::Finish() {
    if (finished_) return closedClean_;
    finished_ = true;
    if (handBack) {
        if (memStream) {
            // Detached before the stream is deleted below, so the buffer outlives it. A null
            // buffer is reported with length 0.
            io->memData = memStream->DetachBuffer();
            io->memSize = io->memData ? memStream->Size() : 0;
        } else {
            // The sink was never made, so the nonzero memSize that selected memory must not be
            // left looking like an output length.
            io->memData = nullptr;
            io->memSize = 0;
        }
    }
    if (fileStream) {
        closedClean_ = fileStream->CloseChecked();
        writeErrno_ = fileStream->WriteErrno();
    }
    delete fileStream;
    fileStream = nullptr;
    delete memStream;
    memStream = nullptr;
    stream = nullptr;
    return closedClean_;
}
