#include "tools/input_file.h"

#include <fcntl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/inspect.h"

namespace kavo::tool {
namespace {

// Nothing kavo reads is larger; a stream that goes on is cut one byte past it, so the readers
// still see a file too large rather than a plausible prefix.
const std::uint64_t kMostBytes = kavo::inspect::LargestMetafileBytes() + 1;

std::string Why(const std::string& path, const std::string& reason) {
    return InputName(path) + ": " + reason;
}

std::string NotRegular(mode_t mode) {
    const char* what = S_ISFIFO(mode)   ? "a FIFO"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "not a regular file";
    return std::string("is ") + what + ", not a file (give - to read a stream from standard input)";
}

// Opens without blocking on a FIFO that has no writer; the file's kind decides the rest.
int OpenRegular(const std::string& path, std::string* error, struct stat* st) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = Why(path, std::strerror(errno));
        return -1;
    }
    if (fstat(fd, st) != 0) {
        *error = Why(path, std::strerror(errno));
    } else if (S_ISDIR(st->st_mode)) {
        *error = Why(path, std::strerror(EISDIR));
    } else if (!S_ISREG(st->st_mode)) {
        *error = Why(path, NotRegular(st->st_mode));
    } else if (st->st_size == 0) {
        *error = Why(path, "is empty");
    } else {
        return fd;
    }
    close(fd);
    return -1;
}

bool ReadAll(int fd, const std::string& path, std::vector<std::uint8_t>* bytes,
             std::string* error) {
    std::uint8_t buffer[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {  // a non-blocking descriptor inherited as standard input
                fd_set set;
                FD_ZERO(&set);
                FD_SET(fd, &set);
                select(fd + 1, &set, nullptr, nullptr, nullptr);
                continue;
            }
            *error = Why(path, std::strerror(errno));
            return false;
        }
        if (n == 0) break;
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(n, kMostBytes - bytes->size()));
        bytes->insert(bytes->end(), buffer, buffer + take);
        if (bytes->size() >= kMostBytes) break;
    }
    if (bytes->empty()) {
        *error = Why(path, "is empty");
        return false;
    }
    return true;
}

}  // namespace

std::string InputName(const std::string& path) {
    return IsStdStream(path) ? "standard input" : path;
}

bool ReadInput(const std::string& path, std::vector<std::uint8_t>* bytes, std::string* error) {
    bytes->clear();
    if (IsStdStream(path)) return ReadAll(STDIN_FILENO, path, bytes, error);
    struct stat st;
    const int fd = OpenRegular(path, error, &st);
    if (fd < 0) return false;
    // Back to blocking reads now that it is known to be a regular file.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (static_cast<std::uint64_t>(st.st_size) < kMostBytes) {
        bytes->reserve(static_cast<std::size_t>(st.st_size));
    }
    const bool ok = ReadAll(fd, path, bytes, error);
    close(fd);
    return ok;
}

bool CheckInputPath(const std::string& path, std::string* error) {
    struct stat st;
    const int fd = OpenRegular(path, error, &st);
    if (fd < 0) return false;
    close(fd);
    return true;
}

}  // namespace kavo::tool
