#include "tools/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace kavo::tool {
namespace {

// The new files that a signal must remove. A signal handler may neither lock nor allocate, so
// the paths live in fixed slots that a writer claims and releases with one atomic step each.
constexpr int kSlots = 128;
struct Slot {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 a file to remove
    char path[PATH_MAX];
};
Slot g_slots[kSlots];

int ClaimSlot(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (g_slots[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
            g_slots[i].state.store(2);
            return i;
        }
    }
    return -1;
}

void ReleaseSlot(int slot) {
    if (slot >= 0) g_slots[slot].state.store(0);
}

void OnSignal(int signal) {
    for (Slot& s : g_slots)
        if (s.state.load() == 2) unlink(s.path);
    std::signal(signal, SIG_DFL);
    raise(signal);
}

mode_t NewFileMode() {
    // umask can only be read by setting it; done once, before any thread of a batch starts.
    static const mode_t mask = [] {
        const mode_t m = umask(022);
        umask(m);
        return m;
    }();
    return 0666 & ~mask;
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteAll(int fd, const void* bytes, std::size_t size) {
    const auto* p = static_cast<const char*>(bytes);
    while (size) {
        const ssize_t n = write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void RemoveOutputsOnSignal() {
    NewFileMode();
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // A size limit then shows as a failed write (EFBIG), reported, instead of killing the tool
    // with the new file still there.
    std::signal(SIGXFSZ, SIG_IGN);
}

std::string OutputFile::Why(const std::string& reason) const {
    return (toStandardOutput_ ? std::string("standard output") : target_) + ": " +
           reason;
}

bool OutputFile::Open(const std::string& target, std::string* error) {
    target_ = target;
    if (target == "-") {
        if (isatty(STDOUT_FILENO)) {
            *error = Why("is a terminal; redirect it to a file or a pipe");
            return false;
        }
        fd_ = STDOUT_FILENO;
        toStandardOutput_ = true;
        return true;
    }
    if (target.empty()) {
        *error = "an output needs a name";
        return false;
    }
    finalPath_ = target;
    struct stat st;
    mode_t mode = NewFileMode();
    if (stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            *error = Why(std::strerror(EISDIR));
            return false;
        }
        if (!S_ISREG(st.st_mode)) {  // a device or a FIFO: written as it is
            writePath_ = target;
            return true;
        }
        if (access(target.c_str(), W_OK) != 0) {
            *error = Why(std::strerror(errno));
            return false;
        }
        mode = st.st_mode & 07777;
        // A symbolic link stays a link: the file it points to is the one replaced.
        char resolved[PATH_MAX];
        if (realpath(target.c_str(), resolved)) finalPath_ = resolved;
    } else if (errno != ENOENT) {
        *error = Why(std::strerror(errno));
        return false;
    }
    std::string name = BaseOf(finalPath_).substr(0, 200);
    std::string temp = DirectoryOf(finalPath_) + "/." + name + ".kavo-XXXXXX";
    fd_ = mkostemp(temp.data(), O_CLOEXEC);
    if (fd_ < 0) {
        *error = Why(std::strerror(errno));
        return false;
    }
    fchmod(fd_, mode);
    writePath_ = temp;
    replace_ = true;
    slot_ = ClaimSlot(temp);
    return true;
}

bool OutputFile::Write(const void* bytes, std::size_t size, std::string* error) {
    if (fd_ < 0 && !writePath_.empty()) {
        fd_ = open(writePath_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd_ < 0) {
            failed_ = true;
            *error = Why(std::strerror(errno));
            return false;
        }
    }
    if (fd_ < 0 || !WriteAll(fd_, bytes, size)) {
        failed_ = true;
        *error = Why(fd_ < 0 ? "is not open" : std::strerror(errno));
        return false;
    }
    return true;
}

bool OutputFile::Commit(std::string* error) {
    if (failed_) {
        Abandon();
        *error = Why("an earlier write failed");
        return false;
    }
    if (toStandardOutput_) return true;
    int err = 0;
    if (fd_ >= 0) {
        // A regular file's bytes reach the disk before the rename makes them the target's.
        if (replace_ && fsync(fd_) != 0 && errno != EINVAL) err = errno;
        if (close(fd_) != 0 && !err) err = errno;
        fd_ = -1;
    }
    if (!err && replace_ && rename(writePath_.c_str(), finalPath_.c_str()) != 0) err = errno;
    if (err) {
        Abandon();
        *error = Why(std::strerror(err));
        return false;
    }
    ReleaseSlot(slot_);
    slot_ = -1;
    replace_ = false;
    return true;
}

void OutputFile::Abandon() {
    if (!toStandardOutput_ && fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (replace_) unlink(writePath_.c_str());
    ReleaseSlot(slot_);
    slot_ = -1;
    replace_ = false;
}

bool WriteOutput(const std::string& target, const void* bytes, std::size_t size,
                 std::string* error) {
    OutputFile out;
    return out.Open(target, error) && out.Write(bytes, size, error) && out.Commit(error);
}

OutputFile::~OutputFile() {
    Abandon();
}

}  // namespace kavo::tool
