// IoContext: the one stream of a file function's call. From the path, the HostIo and a C mode it
// opens a file, a fixed memory source over the host's block, or a growable memory sink; Finish
// hands a sink's buffer and length to the host and destroys the stream. The destructor finishes
// a context that was not finished, so an exception leaving the entry point still closes it.
#pragma once

#include "boundary/host_io.h"
#include "stream/vmem_stream.h"
#include "stream/vstdio_file_stream.h"
#include "stream/vstream.h"

class IoContext {
  public:
    IoContext(const char* path, HostIo* io, const char* mode);
    IoContext(const IoContext&) = delete;
    IoContext& operator=(const IoContext&) = delete;
    ~IoContext();

    // True when the call cannot go on: the stream is Bad, or there is no stream object.
    bool Unusable() const;
    // False when a file target's buffered bytes could not be flushed or the file not closed
    // (a full disk, a size limit, a device that refuses): the call's writes are then lost.
    bool Finish();
    // The system's reason for the file target's first failed open, write, flush or close; 0 when
    // none failed (or the target is memory).
    int WriteErrno() const { return writeErrno_; }

    VStream* stream = nullptr;  // fileStream or memStream; null when neither could be allocated
    VStdioFileStream* fileStream = nullptr;
    VMemStream* memStream = nullptr;
    HostIo* io;
    bool handBack = false;  // a memory sink: Finish hands its buffer to io

  private:
    bool finished_ = false;
    bool closedClean_ = true;
    int writeErrno_ = 0;
};
