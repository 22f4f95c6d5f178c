/*
 * Keeps a byte stream in memory, with one position shared by reads and writes. Reads are bounded
 * by Readable and set eof when they ask for more than is there; a successful Seek clears it. The
 * fixed-width, character and text writes of a growable stream all end in Write, which fills the
 * allocated space first and calls Grow for the rest. In that mode position <= size <= capacity
 * holds between calls, and a null data pointer marks a stream that was detached, closed or never
 * allocated.
 */
#include "stream/vmem_stream.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/huge_pages.h"

using kavo::stream::Swap16;
using kavo::stream::Swap32;
using kavo::stream::Swap64;

namespace {

constexpr std::uint32_t kDefaultBlock = 65535;  // 65535, not 65536
constexpr int kPrintfLimit = 1024;

void* RuntimeAlloc(std::uint32_t size) {
    return std::malloc(size);
}
void RuntimeFree(void* block) {
    if (block) std::free(block);
}
void* RuntimeRealloc(void* block, std::uint32_t size) {
    return std::realloc(block, size);
}

}  // namespace

VMemStream::VMemStream(std::uint8_t* block, std::uint32_t length)
    : fixedBlock(true), data(block), size(length) {}

VMemStream::VMemStream(MemAllocFn allocFn, MemFreeFn freeFn, MemReallocFn reallocFn,
                       std::uint32_t initialSize, std::uint32_t growStep)
    : fixedBlock(false),
      allocFn(allocFn),
      freeFn(freeFn),
      reallocFn(reallocFn),
      growStep(growStep ? growStep : kDefaultBlock) {
    // Host release functions without the host's allocator would free blocks malloc made.
    if (!this->allocFn) {
        this->allocFn = RuntimeAlloc;
        this->freeFn = RuntimeFree;
        this->reallocFn = RuntimeRealloc;
    }
    // Both sizes fall back to the default separately. If this first allocation fails, data stays
    // null and error is set, so Bad answers true and Write takes nothing.
    capacity = initialSize ? initialSize : kDefaultBlock;
    data = static_cast<std::uint8_t*>(this->allocFn(capacity));
    if (!data) {
        error = true;
        capacity = 0;
    }
}

VMemStream::~VMemStream() {
    Close();
}

// Clearing data keeps Close and the destructor from freeing the block, which the caller must now
// release with the counterpart of the allocator used. Later reads meet the end and later writes
// answer 0.
std::uint8_t* VMemStream::DetachBuffer() {
    if (fixedBlock) return nullptr;
    std::uint8_t* block = data;
    data = nullptr;
    return block;
}

bool VMemStream::Seek(std::int32_t offset, std::int32_t origin) {
    // Computed in 64 bits so that a large position plus an offset cannot wrap into the valid
    // range. With size 10 and position 4, offset -5 from the position gives -1 and is refused; a
    // target of 10, just past the last byte, is accepted. A refused seek changes neither position
    // nor eof.
    std::int64_t target;
    switch (origin) {
        case 0:
            target = offset;
            break;
        case 1:
            target = std::int64_t{position} + offset;
            break;
        case 2:
            target = std::int64_t{Size()} + offset;
            break;
        default:
            return false;
    }
    if (target < 0 || target > std::int64_t{Size()}) return false;
    position = static_cast<std::uint32_t>(target);
    eof = false;
    return true;
}

bool VMemStream::Eof() {
    return eof;
}
bool VMemStream::Bad() {
    // A fixed block is judged by its length alone, a growable one by whether it still holds a
    // buffer.
    return fixedBlock ? size == 0 : data == nullptr;
}
bool VMemStream::Error() {
    return error;
}
std::int32_t VMemStream::Tell() {
    return static_cast<std::int32_t>(position);
}
std::uint32_t VMemStream::Size() {
    return size;
}

// The bytes a read may take: none once the buffer has been handed over, although Size still
// reports what was written.
std::uint32_t VMemStream::Readable() const {
    return data ? size : 0;
}

// The 0 answered at the end looks like a stored zero byte; only Eof tells them apart.
char VMemStream::GetC() {
    if (position < Readable()) return static_cast<char>(data[position++]);
    eof = true;
    return 0;
}

template <class V>
V VMemStream::ReadFixed() {
    // A value is read whole or not at all: with 10 bytes and position 8, a 4-byte read sets eof,
    // answers 0 and leaves position at 8.
    if (std::uint64_t{position} + sizeof(V) > Readable()) {
        eof = true;
        return 0;
    }
    V v;
    // Copied rather than read through a cast pointer, as position need not be aligned for V.
    std::memcpy(&v, data + position, sizeof v);
    position += sizeof(V);
    return v;
}

std::uint16_t VMemStream::Read16() {
    const auto v = ReadFixed<std::uint16_t>();
    return swapBytes ? Swap16(v) : v;
}

std::uint32_t VMemStream::Read32() {
    const auto v = ReadFixed<std::uint32_t>();
    return swapBytes ? Swap32(v) : v;
}

std::uint64_t VMemStream::Read64() {
    const auto v = ReadFixed<std::uint64_t>();
    return swapBytes ? Swap64(v) : v;
}

std::uint32_t VMemStream::Read(void* buffer, std::uint32_t itemSize, std::uint32_t count) {
    if (itemSize == 0 || count == 0) return 0;
    // The product is taken in 64 bits: a wrapped 32-bit product would report a short read of a
    // request that was never made.
    const std::uint64_t wanted = std::uint64_t{itemSize} * count;
    const std::uint32_t readable = Readable();
    // After DetachBuffer readable is 0 while position keeps its value, so a plain unsigned
    // subtraction would wrap to a huge count.
    const std::uint64_t left = position < readable ? readable - position : 0;
    const std::uint64_t n = std::min(wanted, left);
    if (wanted > left) eof = true;
    if (n) std::memcpy(buffer, data + position, static_cast<std::size_t>(n));
    // Bytes of an incomplete last item are copied and passed over too, but not counted. With 10
    // bytes left, 3 items of 4 copy 10 bytes, answer 2 and set eof.
    position += static_cast<std::uint32_t>(n);
    return static_cast<std::uint32_t>(n / itemSize);
}

char* VMemStream::GetS(char* buffer, std::int32_t n) {
    // There must be room for one character and the terminator.
    if (n < 2) return nullptr;
    std::int32_t stored = 0;
    while (stored < n - 1) {
        const char c = GetC();
        if (eof) break;
        buffer[stored++] = c;
        // The line break is stored as its first character only, and a second one is consumed:
        // "ab\r\ncd" gives "ab\r", and the next call starts at c.
        if (c == '\r' || c == '\n') {
            const char next = GetC();
            // An ordinary character belongs to the next line and is put back. At the end nothing
            // was consumed, so there is nothing to put back.
            if (!eof && next != '\r' && next != '\n') Seek(-1, 1);
            break;
        }
    }
    if (stored == 0) return nullptr;
    buffer[stored] = 0;
    return buffer;
}

std::int32_t VMemStream::PutC(std::int32_t c) {
    // Going through an unsigned byte makes 0xFF come back as 255, distinct from EOF.
    const auto byte = static_cast<std::uint8_t>(c);
    if (fixedBlock) {
        if (position >= size) return EOF;
        data[position++] = byte;
        return byte;
    }
    return Write(&byte, 1, 1) == 1 ? byte : EOF;
}

std::uint32_t VMemStream::Write16(std::uint16_t value) {
    if (swapBytes) value = Swap16(value);
    return Write(&value, sizeof value, 1);
}

std::uint32_t VMemStream::Write32(std::uint32_t value) {
    if (swapBytes) value = Swap32(value);
    return Write(&value, sizeof value, 1);
}

std::uint32_t VMemStream::Write64(std::uint64_t value) {
    if (swapBytes) value = Swap64(value);
    return Write(&value, sizeof value, 1);
}

std::uint32_t VMemStream::Write(const void* buffer, std::uint32_t itemSize, std::uint32_t count) {
    if (error || itemSize == 0 || count == 0 || !buffer) return 0;
    const std::uint64_t n = std::uint64_t{itemSize} * count;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    if (fixedBlock) {
        // A fixed block takes what fits and drops the rest. With 2 bytes left, one 4-byte item
        // stores 2 bytes and answers 0, as no whole item went in.
        const std::uint64_t put = std::min<std::uint64_t>(Size() - position, n);
        if (put) std::memcpy(data + position, bytes, static_cast<std::size_t>(put));
        position += static_cast<std::uint32_t>(put);
        return static_cast<std::uint32_t>(put / itemSize);
    }
    if (!data) return 0;  // detached: the stream no longer has a buffer to write into
    std::uint64_t first = 0;
    if (position < capacity) {
        // Fills what is already allocated before growing. At capacity 65535 and position 65530, 10
        // bytes put 5 here; Grow(5) with the default step makes the capacity 131070, and the other
        // 5 end at 65540.
        first = std::min<std::uint64_t>(capacity - position, n);
        std::memcpy(data + position, bytes, static_cast<std::size_t>(first));
        position += static_cast<std::uint32_t>(first);
        // Overwriting earlier bytes after a Seek must not shorten the stream.
        size = std::max(size, position);
    }
    const std::uint64_t rest = n - first;
    if (rest) {
        // The first part stays in the buffer and is counted in size, even though the call answers
        // 0.
        if (!Grow(rest)) return 0;
        std::memcpy(data + position, bytes + first, static_cast<std::size_t>(rest));
        position += static_cast<std::uint32_t>(rest);
        // A rest exists only once position has reached the old capacity, so the new end is
        // position itself.
        size = position;
    }
    return static_cast<std::uint32_t>(n / itemSize);
}

// Makes room for rest more bytes at the end. On failure the old buffer and its bytes stay, error
// is set, and the stream takes no more writes.
bool VMemStream::Grow(std::uint64_t rest) {
    // Grows by growStep or by the request, whichever is larger, so one call is enough. The 64-bit
    // sum lets a capacity beyond 32 bits be refused instead of wrapping to a small one.
    const std::uint64_t grown = std::uint64_t{capacity} + std::max<std::uint64_t>(growStep, rest);
    std::uint8_t* block = nullptr;
    if (grown <= UINT32_MAX) {
        const auto newCapacity = static_cast<std::uint32_t>(grown);
        if (reallocFn) {
            block = static_cast<std::uint8_t*>(reallocFn(data, newCapacity));
        } else {
            // Without a realloc callback the old block is freed only after its bytes are copied,
            // so a failed allocation leaves it intact.
            block = static_cast<std::uint8_t*>(allocFn(newCapacity));
            if (block) {
                std::memcpy(block, data, size);
                freeFn(data);
            }
        }
        if (block) capacity = newCapacity;
    }
    if (!block) {
        error = true;
        return false;
    }
    data = block;
    // A large write lands in pages never touched: had in one go, not one fault at a time.
    gen::PrefaultForWrite(data + size, static_cast<std::size_t>(rest));
    return true;
}

std::int32_t VMemStream::PutS(const char* text) {
    const auto length = static_cast<std::uint32_t>(std::strlen(text));
    // One-byte items make the answer a character count; the terminator is not written.
    return static_cast<std::int32_t>(Write(text, 1, length));
}

std::int32_t VMemStream::Printf(const char* format, ...) {
    // The extra byte holds the terminator: 1024 characters pass, 1025 are refused.
    char text[kPrintfLimit + 1];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Output that does not fit the limit is refused whole, as _vsnprintf does.
    if (n > kPrintfLimit) return -1;
    if (n < 1) return n;
    Write(text, static_cast<std::uint32_t>(n), 1);
    return n;
}

void VMemStream::Close() {
    // A fixed view stays readable at its current position after Close.
    if (fixedBlock) return;
    if (data) freeFn(data);
    // The null pointer makes a second Close, such as the destructor's, free nothing, and makes
    // later writes answer 0.
    data = nullptr;
    position = 0;
    size = 0;
    capacity = 0;
    eof = false;
    error = false;
}
