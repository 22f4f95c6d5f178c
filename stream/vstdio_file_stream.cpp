/*
 * Passes each stream operation to the C runtime on a single FILE, which this object owns and
 * closes. Writing calls clear errno first and hand their outcome to Noted, so writeErrno_ keeps
 * the reason of the first failure until the next Open. Apart from Open, Bad, ModTime and the
 * closing calls, operations need an open file, so callers check Bad first. CloseChecked is the way
 * to learn whether buffered bytes were written out.
 */
#include "stream/vstdio_file_stream.h"

#include <sys/stat.h>

#include <cstdarg>

using kavo::stream::Swap16;
using kavo::stream::Swap32;
using kavo::stream::Swap64;

VStdioFileStream::VStdioFileStream(const char* path, const char* mode) {
    Open(path, mode);
}

VStdioFileStream::~VStdioFileStream() {
    if (file) std::fclose(file);
}

bool VStdioFileStream::Open(const char* path, const char* mode) {
    // A stream that already holds a file closes it first rather than leaking it.
    Close();
    // The kept reason belongs to one file, so a new one starts without it.
    writeErrno_ = 0;
    errno = 0;
    // A null path or mode never reaches fopen; errno is then still 0 and Noted records EIO.
    file = path && mode ? std::fopen(path, mode) : nullptr;
    return Noted(!file, file != nullptr);
}

bool VStdioFileStream::Seek(std::int32_t offset, std::int32_t origin) {
    // fseek accepts only its three origins; anything else must not reach it as SEEK_*.
    if (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END) return false;
    return std::fseek(file, offset, origin) == 0;
}

bool VStdioFileStream::Eof() {
    return std::feof(file) != 0;
}
bool VStdioFileStream::Bad() {
    return file == nullptr;
}
bool VStdioFileStream::Error() {
    return std::ferror(file) != 0;
}

std::int32_t VStdioFileStream::Tell() {
    return static_cast<std::int32_t>(std::ftell(file));
}

std::uint32_t VStdioFileStream::Size() {
    const long position = std::ftell(file);
    // fstat sees only what has left the runtime's buffer, hence the flush. The position is taken
    // before it and set again after it; where ftell fails, as on a pipe, no seek is tried.
    std::fflush(file);
    if (position >= 0) std::fseek(file, position, SEEK_SET);
    struct stat st;
    // A failure answers 4294967295, the unsigned form of -1.
    if (fstat(fileno(file), &st) != 0) return static_cast<std::uint32_t>(-1);
    return static_cast<std::uint32_t>(st.st_size);
}

std::uint32_t VStdioFileStream::ModTime() {
    struct stat st;
    if (!file || fstat(fileno(file), &st) != 0) return 0;
    return static_cast<std::uint32_t>(st.st_mtime);
}

char VStdioFileStream::GetC() {
    // The end of the file becomes the same char as a 0xFF byte, so Eof must be asked.
    return static_cast<char>(std::fgetc(file));
}

std::uint16_t VStdioFileStream::Read16() {
    // Starts at 0 so that a read that gets nothing answers 0.
    std::uint16_t v = 0;
    std::fread(&v, sizeof v, 1, file);
    return swapBytes ? Swap16(v) : v;
}

std::uint32_t VStdioFileStream::Read32() {
    std::uint32_t v = 0;
    std::fread(&v, sizeof v, 1, file);
    return swapBytes ? Swap32(v) : v;
}

std::uint64_t VStdioFileStream::Read64() {
    std::uint64_t v = 0;
    std::fread(&v, sizeof v, 1, file);
    return swapBytes ? Swap64(v) : v;
}

std::uint32_t VStdioFileStream::Read(void* buffer, std::uint32_t size, std::uint32_t count) {
    return static_cast<std::uint32_t>(std::fread(buffer, size, count, file));
}

char* VStdioFileStream::GetS(char* buffer, std::int32_t n) {
    return std::fgets(buffer, n, file);
}

std::int32_t VStdioFileStream::PutC(std::int32_t c) {
    errno = 0;
    const std::int32_t r = std::fputc(static_cast<unsigned char>(c), file);
    return Noted(r == EOF, r);
}

std::uint32_t VStdioFileStream::Write16(std::uint16_t value) {
    if (swapBytes) value = Swap16(value);
    return Write(&value, sizeof value, 1);
}

std::uint32_t VStdioFileStream::Write32(std::uint32_t value) {
    if (swapBytes) value = Swap32(value);
    return Write(&value, sizeof value, 1);
}

std::uint32_t VStdioFileStream::Write64(std::uint64_t value) {
    if (swapBytes) value = Swap64(value);
    return Write(&value, sizeof value, 1);
}

std::uint32_t VStdioFileStream::Write(const void* buffer, std::uint32_t size, std::uint32_t count) {
    if (!buffer) return 0;
    // Otherwise a value left by some earlier call could be taken for the reason of this failure.
    errno = 0;
    const auto n = static_cast<std::uint32_t>(std::fwrite(buffer, size, count, file));
    // fwrite answers 0 for items of size 0 whatever the count, which is no failure.
    return Noted(n != count && size != 0, n);
}

std::int32_t VStdioFileStream::PutS(const char* text) {
    errno = 0;
    const std::int32_t r = std::fputs(text, file);
    return Noted(r == EOF, r);
}

std::int32_t VStdioFileStream::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    errno = 0;
    const int n = std::vfprintf(file, format, args);
    va_end(args);
    return Noted(n < 0, n);
}

void VStdioFileStream::Close() {
    if (file) std::fclose(file);
    // Keeps the destructor or a later Open from closing the same FILE twice.
    file = nullptr;
}

bool VStdioFileStream::CloseChecked() {
    // With no file there is nothing to lose, so this is also the answer after a failed open;
    // WriteErrno still holds that reason.
    if (!file) return true;
    errno = 0;
    // Flushed apart from the close so that its errno is noted before fclose can change it.
    bool clean = std::fflush(file) == 0;
    Noted(!clean, 0);
    // The flush can succeed after an earlier write has failed, so the FILE's lasting error flag is
    // asked as well.
    if (std::ferror(file)) clean = false;  // a failed write before, already noted
    errno = 0;
    if (std::fclose(file) != 0) clean = Noted(true, false);
    // fclose gives up the FILE even when it fails, so the pointer is dropped either way.
    file = nullptr;
    return clean;
}
