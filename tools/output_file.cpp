#include "tools/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "tools/paths.h"

namespace kavo::tool {
namespace {

// The signals that remove the new files before the process ends by them.
constexpr int kRemovingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The new files that a signal must remove. A signal handler may neither lock nor allocate, so
// the paths live in fixed slots that a writer claims and releases with one atomic step each.
constexpr int kSlots = 128;
struct Slot {
    std::atomic<int> state{0};  // 0 free, 1 its file being created, 2 a file to remove
    char path[PATH_MAX];
};
Slot g_slots[kSlots];

// Holds the removing signals off this thread while it lives: a file is created and listed, or
// renamed and unlisted, as one step for a handler running on this thread.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (const int s : kRemovingSignals) sigaddset(&set, s);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t old_;
};

// Creates a new file from `pattern` (ending in XXXXXX) right in a claimed slot; *path is its
// name, *slot the slot (-1 when all are taken: the file is made, but no signal removes it).
int CreateListed(const std::string& pattern, std::string* path, int* slot) {
    *slot = -1;
    if (pattern.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    SignalsHeld held;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (!g_slots[i].state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(g_slots[i].path, pattern.c_str(), pattern.size() + 1);
        const int fd = mkostemp(g_slots[i].path, O_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            g_slots[i].state.store(0);
            errno = err;
            return -1;
        }
        *path = g_slots[i].path;
        g_slots[i].state.store(2);
        *slot = i;
        return fd;
    }
    std::string name = pattern;
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) *path = name;
    return fd;
}

void ReleaseSlot(int slot) {
    if (slot >= 0) g_slots[slot].state.store(0);
}

void OnSignal(int signal) {
    for (Slot& s : g_slots) {
        int state;
        // A slot being filled belongs to another thread that holds this signal off until its
        // file is listed, a few instructions away: wait for it rather than miss the file.
        while ((state = s.state.load()) == 1) {
        }
        if (state == 2) unlink(s.path);
    }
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

std::string Canonical(const char* path) {
    char resolved[PATH_MAX];
    return realpath(path, resolved) ? std::string(resolved) : std::string();
}

// Where an output name leads: the file at the end of its chain of symbolic links (also where a
// dangling link points), or a descriptor when a link of the chain is one of /proc's descriptor
// links (/dev/stdout, /dev/fd/N, /proc/self/fd/N).
struct Destination {
    std::string path;
    int ownDescriptor = -1;        // a descriptor of this process
    bool otherDescriptor = false;  // /proc/PID/fd/N of another process: path is that link
};

Destination Follow(const std::string& target) {
    Destination d;
    std::string p = target;
    for (int hop = 0; hop < 40; ++hop) {
        const std::string base = BaseOf(p);
        if (!base.empty() && base.size() < 10 &&
            base.find_first_not_of("0123456789") == std::string::npos) {
            const std::string dir = Canonical(DirectoryOf(p).c_str());
            if (!dir.empty() &&
                (dir == Canonical("/proc/self/fd") || dir == Canonical("/proc/thread-self/fd"))) {
                d.ownDescriptor = std::atoi(base.c_str());
                return d;
            }
            if (dir.rfind("/proc/", 0) == 0 && dir.size() > 9 &&
                dir.compare(dir.size() - 3, 3, "/fd") == 0) {
                d.path = p;
                d.otherDescriptor = true;
                return d;
            }
        }
        char link[PATH_MAX];
        const ssize_t n = readlink(p.c_str(), link, sizeof link - 1);
        if (n < 0) break;  // not a link, or nothing there: p is the file
        link[n] = '\0';
        p = link[0] == '/' ? std::string(link) : DirectoryOf(p) + "/" + link;
    }
    d.path = p;
    return d;
}

}  // namespace

void RemoveOutputsOnSignal() {
    NewFileMode();
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (const int s : kRemovingSignals) sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESTART;
    for (const int s : kRemovingSignals) {
        struct sigaction old {};
        // A hang-up that nohup ignores stays ignored: such a run is meant to outlive its terminal.
        if (s == SIGHUP && sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
    // A size limit then shows as a failed write (EFBIG), reported, instead of killing the tool
    // with the new file still there.
    std::signal(SIGXFSZ, SIG_IGN);
}

std::string OutputFile::Why(const std::string& reason) const {
    return OutputName(target_) + ": " + reason;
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
    const Destination to = Follow(target);
    if (to.ownDescriptor >= 0) {
        // What the shell opened (> or >>) is written through a copy of the descriptor, keeping
        // its position and append mode: reopening the name would truncate it, and a rename
        // would put a new file where the shell's file was.
        fd_ = fcntl(to.ownDescriptor, F_DUPFD_CLOEXEC, 0);
        if (fd_ < 0) {
            *error = Why(std::strerror(errno));
            return false;
        }
        return true;
    }
    if (to.otherDescriptor) {
        writePath_ = target;
        inPlaceFlags_ = O_WRONLY | O_APPEND;
        return true;
    }
    finalPath_ = to.path;
    struct stat st;
    mode_t mode = NewFileMode();
    const bool exists = stat(finalPath_.c_str(), &st) == 0;
    if (exists) {
        if (S_ISDIR(st.st_mode)) {
            *error = Why(std::strerror(EISDIR));
            return false;
        }
        if (!S_ISREG(st.st_mode)) {  // a device or a FIFO: written as it is
            writePath_ = target;
            return true;
        }
        if (access(finalPath_.c_str(), W_OK) != 0) {
            *error = Why(std::strerror(errno));
            return false;
        }
        // No set-id or sticky bit: they would be the old owner's rights given to new content.
        mode = st.st_mode & 0777;
    } else if (errno != ENOENT) {
        *error = Why(std::strerror(errno));
        return false;
    }
    const std::string pattern =
        DirectoryOf(finalPath_) + "/." + BaseOf(finalPath_).substr(0, 200) + ".kavo-XXXXXX";
    fd_ = CreateListed(pattern, &writePath_, &slot_);
    if (fd_ < 0) {
        *error = Why(std::strerror(errno));
        return false;
    }
    replace_ = true;
    // The replaced file's owner and group stay; only root may give a file away, so EPERM
    // leaves a user's own file theirs (with the group when the user is in it).
    int err = 0;
    if (exists && fchown(fd_, st.st_uid, st.st_gid) != 0) {
        err = errno;
        if (err == EPERM) err = fchown(fd_, static_cast<uid_t>(-1), st.st_gid) != 0 ? errno : 0;
        if (err == EPERM) err = 0;
    }
    if (!err && fchmod(fd_, mode) != 0) err = errno;
    if (err) {
        Abandon();
        *error = Why(std::strerror(err));
        return false;
    }
    return true;
}

bool OutputFile::Write(const void* bytes, std::size_t size, std::string* error) {
    if (fd_ < 0 && !writePath_.empty()) {
        fd_ = open(writePath_.c_str(), inPlaceFlags_ | O_CLOEXEC);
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
    if (!err && replace_) {
        SignalsHeld held;
        if (rename(writePath_.c_str(), finalPath_.c_str()) != 0) {
            err = errno;
        } else {
            ReleaseSlot(slot_);
            slot_ = -1;
            replace_ = false;
        }
    }
    if (err) {
        Abandon();
        *error = Why(std::strerror(err));
        return false;
    }
    return true;
}

void OutputFile::Abandon() {
    if (!toStandardOutput_ && fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    SignalsHeld held;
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
