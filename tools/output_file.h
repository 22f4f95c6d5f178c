// Safe output for every kavo command that writes a file.
//
//   OutputFile out;
//   if (!out.Open(target, &error)) ...            // error: "OUT: reason"
//   write to out.WritePath() by name (the module's SaveImageData), or out.Write(bytes, n, &error)
//   if (!out.Commit(&error)) ...                  // only now does OUT change
//
// A regular target (or one that does not exist yet) is written as a new file beside it, which
// Commit flushes, closes and renames over it: until then OUT, and an input of the same name, are
// exactly as they were. The replacement keeps the old file's permission bits (never set-id or
// sticky ones) and, where the system allows it, its owner and group; a symbolic link stays a
// link, and a dangling one gets its file made where it points. A hard link's other names keep
// the old content. A target that exists and is not a regular file (a device such as /dev/null,
// a FIFO) is written in place, never replaced; "-" is standard output, and a name of a
// descriptor the process holds (/dev/stdout, /dev/fd/N, /proc/self/fd/N) is written through that
// descriptor. Without Commit (a failure, an early return) the destructor removes the new file,
// and so does SIGINT, SIGTERM or SIGHUP once RemoveOutputsOnSignal is in force, before the
// process ends by that signal.
#pragma once

#include <fcntl.h>

#include <cstddef>
#include <string>

namespace kavo::tool {

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    bool Open(const std::string& target, std::string* error);

    // The file to write by name: the new file beside the target, or the target itself when it
    // is written in place. Empty when only Write reaches the output.
    const std::string& WritePath() const { return writePath_; }
    // True when only Write reaches the output: standard output, or a descriptor the process
    // holds that the target names.
    bool ToStandardOutput() const { return writePath_.empty(); }

    bool Write(const void* bytes, std::size_t size, std::string* error);
    bool Commit(std::string* error);
    // Removes the new file; the target stays as it was.
    void Abandon();

  private:
    std::string Why(const std::string& reason) const;

    std::string target_;     // as the user named it
    std::string finalPath_;  // where the rename goes (a symbolic link's own target)
    std::string writePath_;
    int fd_ = -1;
    int slot_ = -1;  // in the signal handler's list of files to remove
    bool replace_ = false;
    bool toStandardOutput_ = false;          // fd_ is standard output, which is never closed
    int inPlaceFlags_ = O_WRONLY | O_TRUNC;  // how a target written in place is opened
    bool failed_ = false;
};

// Open, Write and Commit for an output held whole in memory; false with "OUT: reason".
bool WriteOutput(const std::string& target, const void* bytes, std::size_t size,
                 std::string* error);

// SIGINT, SIGTERM and SIGHUP (unless SIGHUP is ignored, as under nohup) remove every new file
// that is not yet committed, then end the process by the same signal (exit status 128 + signal
// in a shell).
void RemoveOutputsOnSignal();

}  // namespace kavo::tool
