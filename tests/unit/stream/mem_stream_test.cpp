/*
 * Drives a memory-backed stream in its two forms: over a fixed block that the caller owns, and
 * over a buffer that the stream allocates and grows as writes reach its end. A typical test builds
 * one stream, moves it with Seek, reads or writes, then compares the returned count with the
 * position, size, end and error state left behind. The allocation tests pass in host callbacks
 * whose static counters outlive a test, so they reset them before building the stream. Buffers
 * taken with DetachBuffer belong to the test, which frees them itself.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "stream/vmem_stream.h"

namespace {

// One byte per character with no terminator, so the vector's size is the stream's size. A stream
// over a fixed block reads it in place, so the vector must outlive the stream.
std::vector<std::uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(MemStream, FixedBlockSeekBounds) {
    std::vector<std::uint8_t> block(16, 0x11);
    VMemStream s(block.data(), 16);
    EXPECT_FALSE(s.Bad());
    // The position just past the last byte is a legal target; 17 is refused below.
    EXPECT_TRUE(s.Seek(16, 0));
    // At the end GetC gives 0, the same as a stored zero byte, so Eof has to tell the two apart.
    EXPECT_EQ(s.GetC(), 0);
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(s.Tell(), 16);
    EXPECT_TRUE(s.Seek(0, 0));
    EXPECT_FALSE(s.Eof());

    struct Case {
        std::int32_t offset, origin;
        bool ok;
        std::int32_t position;  // after the call, from position 4
    };
    // Origins 0, 1 and 2 count from the start, the current position and the end. From position 4,
    // 12 more gives 16 and is accepted, while 13 more gives 17 and is refused. The INT32 rows need
    // a sum wider than 32 bits: 16 + INT32_MAX would overflow.
    const Case cases[] = {
        {17, 0, false, 4},        {-1, 0, false, 4}, {12, 1, true, 16}, {13, 1, false, 4},
        {-4, 1, true, 0},         {-5, 1, false, 4}, {0, 2, true, 16},  {-16, 2, true, 0},
        {1, 2, false, 4},         {0, 3, false, 4},  {0, -1, false, 4}, {INT32_MIN, 1, false, 4},
        {INT32_MAX, 2, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " from " << c.origin);
        // Accepted rows move the stream, so each row starts again from 4, the position the
        // expected values assume.
        ASSERT_TRUE(s.Seek(4, 0));
        EXPECT_EQ(s.Seek(c.offset, c.origin), c.ok);
        EXPECT_EQ(s.Tell(), c.position);
    }
}

TEST(MemStream, ReadCopiesWhatIsThereAndCountsWholeItems) {
    std::vector<std::uint8_t> block(40);
    for (int i = 0; i < 40; ++i) block[i] = static_cast<std::uint8_t>(i);
    std::uint8_t out[40] = {};

    VMemStream s(block.data(), 40);
    ASSERT_TRUE(s.Seek(2, 0));
    EXPECT_EQ(s.Read(out, 4, 10), 9u);  // 38 bytes left: nine whole items, all 38 copied
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(s.Tell(), 40);
    // Reading began at offset 2, so out[37] comes from block[39].
    EXPECT_EQ(out[37], 39);

    ASSERT_TRUE(s.Seek(0, 0));
    EXPECT_EQ(s.Read(out, 4, 10), 10u);
    // Taking exactly the last byte does not set Eof; asking for more than there is does.
    EXPECT_FALSE(s.Eof());

    ASSERT_TRUE(s.Seek(0, 0));
    EXPECT_EQ(s.Read(out, 0, 10), 0u);
    EXPECT_EQ(s.Read(out, 4, 0), 0u);
    EXPECT_EQ(s.Tell(), 0);
    EXPECT_FALSE(s.Eof());
}

TEST(MemStream, HugeItemCountsDoNotWrap) {
    std::vector<std::uint8_t> block(8, 1);
    VMemStream s(block.data(), 8);
    std::uint8_t out[8];
    // 2 x 2^31 wraps to 0 in 32 bits; the request is 4 GiB, of which 8 bytes are there.
    EXPECT_EQ(s.Read(out, 2, 0x80000000u), 4u);
    // Eof shows that the request was seen as larger than the block, not as empty.
    EXPECT_TRUE(s.Eof());
}

TEST(MemStream, FixedWidthReadsAndSwapping) {
    std::vector<std::uint8_t> block = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xAA};
    VMemStream s(block.data(), static_cast<std::uint32_t>(block.size()));
    // Without swapping, the lowest byte comes first: 01 02 reads as 0x0201. The next read starts
    // at offset 2, so no alignment is needed.
    EXPECT_EQ(s.Read16(), 0x0201);
    EXPECT_EQ(s.Read32(), 0x06050403u);
    ASSERT_TRUE(s.Seek(0, 0));
    EXPECT_EQ(s.Read64(), 0x0807060504030201ull);
    ASSERT_TRUE(s.Seek(0, 0));
    s.swapBytes = true;
    EXPECT_EQ(s.Read16(), 0x0102);
    ASSERT_TRUE(s.Seek(0, 0));
    EXPECT_EQ(s.Read64(), 0x0102030405060708ull);

    // Three bytes left: nothing read, position kept.
    ASSERT_TRUE(s.Seek(6, 0));
    // Unlike Read, a fixed-width read takes no partial value. Its 0 could also be data, so Eof
    // carries the failure.
    EXPECT_EQ(s.Read32(), 0u);
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(s.Tell(), 6);
}

TEST(MemStream, WritesRoundTripWithBothByteOrders) {
    // Null callbacks with zero sizes select the stream's own allocator and default sizes.
    VMemStream s(nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(s.Write32(0x11223344), 1u);
    s.swapBytes = true;
    EXPECT_EQ(s.Write32(0x11223344), 1u);
    EXPECT_EQ(s.Write16(0xA1B2), 1u);
    EXPECT_EQ(s.Write64(0x0102030405060708ull), 1u);
    const std::uint8_t expected[] = {0x44, 0x33, 0x22, 0x11, 0x11, 0x22, 0x33, 0x44, 0xA1,
                                     0xB2, 1,    2,    3,    4,    5,    6,    7,    8};
    ASSERT_EQ(s.Size(), sizeof expected);
    EXPECT_EQ(std::memcmp(s.data, expected, sizeof expected), 0);
    ASSERT_TRUE(s.Seek(4, 0));
    // Swapping is still on, so the bytes 11 22 33 44 at offset 4 come back as the value that was
    // written.
    EXPECT_EQ(s.Read32(), 0x11223344u);
}

TEST(MemStream, FixedBlockWritesStopAtItsEnd) {
    std::vector<std::uint8_t> block(20, 0);
    VMemStream s(block.data(), 20);
    ASSERT_TRUE(s.Seek(10, 0));
    const std::vector<std::uint8_t> sixteen(16, 0xEE);
    EXPECT_EQ(s.Write(sixteen.data(), 16, 1), 0u);  // ten bytes fit: no whole item
    // The ten bytes that fit are stored and move the position, although the item count is 0.
    EXPECT_EQ(s.Tell(), 20);
    EXPECT_EQ(block[19], 0xEE);
    // Running out of a fixed block is not an error state; the short count is the signal. A refused
    // growth, by contrast, sets Error.
    EXPECT_FALSE(s.Error());
    EXPECT_EQ(s.Size(), 20u);

    EXPECT_EQ(s.PutC('x'), EOF);  // at the end nothing is written
    ASSERT_TRUE(s.Seek(0, 0));
    s.PutC(0x141);  // the low byte
    EXPECT_EQ(block[0], 0x41);
    EXPECT_EQ(s.Write(nullptr, 1, 1), 0u);
}

TEST(MemStream, GrowthFollowsTheStepAndTheRequest) {
    // 100000 bytes in writes of 1000 with the default steps: 65535, then one step more.
    VMemStream many(nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(many.capacity, 65535u);
    EXPECT_EQ(many.size, 0u);
    EXPECT_FALSE(many.Bad());
    const std::vector<std::uint8_t> chunk(1000, 0x5A);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(many.Write(chunk.data(), 1000, 1), 1u);
    // The 66th write passes 65535 bytes and adds one step: 65535 + 65535 = 131070, enough for the
    // remaining writes.
    EXPECT_EQ(many.capacity, 131070u);
    EXPECT_EQ(many.Size(), 100000u);
    EXPECT_EQ(many.data[99999], 0x5A);

    // One write of 200000 bytes grows by the request, not the step.
    VMemStream one(nullptr, nullptr, nullptr, 0, 0);
    const std::vector<std::uint8_t> big(200000, 0x33);
    EXPECT_EQ(one.Write(big.data(), 1, 200000), 200000u);
    // One step would reach just 131070, so the capacity becomes what the write needs.
    EXPECT_EQ(one.capacity, 200000u);
    EXPECT_EQ(std::memcmp(one.data, big.data(), big.size()), 0);

    // Growth happens at the end only: rewriting inside the buffer does not grow it.
    ASSERT_TRUE(one.Seek(10, 0));
    EXPECT_EQ(one.Write(big.data(), 1, 100), 100u);
    EXPECT_EQ(one.Size(), 200000u);
    EXPECT_EQ(one.capacity, 200000u);
}

// Host callbacks whose counts and failures the tests control.
struct Callbacks {
    // Static because the stream takes plain function pointers, with no argument through which to
    // reach a test's own counters.
    static inline int allocs, frees, reallocs, failAt;  // failAt: the failing call (1-based)
    static void Reset(int fail = 0) { allocs = frees = reallocs = 0, failAt = fail; }
    // Must run before the counter goes up: with failAt 2 it is true when one call has been made.
    // The failed call is counted too, so later calls succeed again.
    static bool Fails() { return failAt && allocs + reallocs == failAt - 1; }
    static void* Alloc(std::uint32_t n) {
        if (Fails()) return ++allocs, nullptr;
        ++allocs;
        return std::malloc(n);
    }
    static void Free(void* p) {
        ++frees;
        std::free(p);
    }
    static void* Realloc(void* p, std::uint32_t n) {
        // Returns null and leaves p allocated, as std::realloc does on failure, so the old block
        // still has its owner.
        if (Fails()) return ++reallocs, nullptr;
        ++reallocs;
        return std::realloc(p, n);
    }
};

TEST(MemStream, GrowthWithoutReallocAllocatesCopiesAndFrees) {
    Callbacks::Reset();
    {
        VMemStream s(Callbacks::Alloc, Callbacks::Free, nullptr, 4, 4);
        EXPECT_EQ(s.Write("abcdef", 1, 6), 6u);
        EXPECT_EQ(s.Write("ghijkl", 1, 6), 6u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(s.data), s.Size()), "abcdefghijkl");
        // The first buffer plus one per growth: each six-byte write outgrows what is there (4 to
        // 8, then 8 to 12), and each growth frees the block it replaced.
        EXPECT_EQ(Callbacks::allocs, 3);
        EXPECT_EQ(Callbacks::frees, 2);
    }
    EXPECT_EQ(Callbacks::frees, 3);  // Close on destruction
}

// A failed growth leaves the old buffer and the bytes written before it: never a null buffer
// with a size, and no block freed twice (the sanitizer build checks the frees).
TEST(MemStream, FailedGrowthKeepsAConsistentStream) {
    // The second allocation call is the first growth in both rounds: a Realloc call in one,
    // another Alloc call in the other.
    for (MemReallocFn realloc : {&Callbacks::Realloc, static_cast<MemReallocFn>(nullptr)}) {
        SCOPED_TRACE(realloc ? "with realloc" : "without realloc");
        Callbacks::Reset(2);  // the first growth fails
        std::uint8_t* detached = nullptr;
        {
            VMemStream s(Callbacks::Alloc, Callbacks::Free, realloc, 8, 8);
            // The first eight bytes are kept, yet the count is 0 because the growth failed.
            EXPECT_EQ(s.Write("0123456789", 1, 10), 0u);
            EXPECT_TRUE(s.Error());
            EXPECT_EQ(s.Size(), 8u);
            EXPECT_EQ(s.capacity, 8u);
            ASSERT_NE(s.data, nullptr);
            EXPECT_EQ(std::memcmp(s.data, "01234567", 8), 0);
            // Every later write fails at once, also one that would fit.
            ASSERT_TRUE(s.Seek(0, 0));
            EXPECT_EQ(s.Write("x", 1, 1), 0u);
            EXPECT_EQ(s.PutS("x"), 0);
            EXPECT_EQ(s.Write32(1), 0u);
            EXPECT_EQ(s.Printf("%d", 42), 2);  // formatted length; the failure shows in Error
            detached = s.DetachBuffer();
            EXPECT_EQ(s.Size(), 8u);
        }
        // Neither the failed growth nor the destructor after the detach may free the block; the
        // test does so next.
        EXPECT_EQ(Callbacks::frees, 0);
        Callbacks::Free(detached);
    }
}

TEST(MemStream, FirstBufferRefusedMakesTheStreamBad) {
    Callbacks::Reset(1);
    VMemStream s(Callbacks::Alloc, Callbacks::Free, Callbacks::Realloc, 0, 0);
    EXPECT_TRUE(s.Bad());
    EXPECT_TRUE(s.Error());
    // Allocation would succeed by now, but a stream that began without a buffer does not try
    // again.
    EXPECT_EQ(s.Write("a", 1, 1), 0u);
    EXPECT_EQ(s.DetachBuffer(), nullptr);
    EXPECT_EQ(s.Size(), 0u);
}

TEST(MemStream, HostReleaseFunctionsAreIgnoredWithoutTheHostAllocator) {
    Callbacks::Reset();
    {
        VMemStream s(nullptr, Callbacks::Free, Callbacks::Realloc, 4, 4);
        // Eight bytes outgrow the buffer of four, so growth and destruction both have a chance to
        // call the host functions. They must not, since the block did not come from the host's
        // allocator.
        EXPECT_EQ(s.Write("abcdefgh", 1, 8), 8u);
    }
    EXPECT_EQ(Callbacks::frees + Callbacks::reallocs, 0);
}

TEST(MemStream, DetachHandsTheBufferOver) {
    Callbacks::Reset();
    std::uint8_t* block = nullptr;
    {
        VMemStream s(Callbacks::Alloc, Callbacks::Free, Callbacks::Realloc, 0, 0);
        s.Write("hello", 1, 5);
        block = s.DetachBuffer();
        EXPECT_EQ(s.Size(), 5u);
        EXPECT_EQ(s.Write("more", 1, 4), 0u);  // nothing left to write into
    }
    EXPECT_EQ(Callbacks::frees, 0);
    EXPECT_EQ(std::memcmp(block, "hello", 5), 0);
    Callbacks::Free(block);

    std::uint8_t fixed[4] = {};
    VMemStream f(fixed, 4);
    // A fixed block is not the stream's to give away, so the detach is refused and the stream
    // keeps using it.
    EXPECT_EQ(f.DetachBuffer(), nullptr);
    EXPECT_EQ(f.data, fixed);
}

TEST(MemStream, ReadsAfterDetachFindNoBytes) {
    // The handed-over buffer is the caller's: every read path must stop at the missing buffer
    // instead of following it, although Size still reports the bytes written.
    std::uint8_t* block = nullptr;
    VMemStream s(nullptr, nullptr, nullptr, 0, 0);
    ASSERT_EQ(s.Write("abcdefgh", 1, 8), 8u);
    // Back at 0 with a size of 8, the stream appears to have eight bytes to read once the buffer
    // is gone.
    ASSERT_TRUE(s.Seek(0, 0));
    block = s.DetachBuffer();
    ASSERT_NE(block, nullptr);
    char buffer[8] = {};
    EXPECT_EQ(s.Read(buffer, 1, 4), 0u);
    EXPECT_EQ(s.GetC(), 0);
    EXPECT_EQ(s.Read16(), 0u);
    EXPECT_EQ(s.Read32(), 0u);
    EXPECT_EQ(s.Read64(), 0u);
    EXPECT_EQ(s.GetS(buffer, sizeof buffer), nullptr);
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(s.Size(), 8u);
    std::free(block);
}

TEST(MemStream, CloseReleasesAndResets) {
    Callbacks::Reset();
    VMemStream s(Callbacks::Alloc, Callbacks::Free, nullptr, 16, 16);
    s.Write("abc", 1, 3);
    s.Close();
    EXPECT_EQ(Callbacks::frees, 1);
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.Size(), 0u);
    EXPECT_EQ(s.capacity, 0u);
    EXPECT_TRUE(s.Bad());
    s.Close();  // a second close frees nothing
    EXPECT_EQ(Callbacks::frees, 1);
}

TEST(MemStream, PrintfAtTheLimit) {
    VMemStream s(nullptr, nullptr, nullptr, 0, 0);
    const std::string exact(1024, 'p');
    EXPECT_EQ(s.Printf("%s", exact.c_str()), 1024);
    EXPECT_EQ(s.Size(), 1024u);
    // 1025 characters are one over the limit: the result is negative and nothing is stored, not
    // even a shortened text. The next output therefore lands at offset 1024.
    EXPECT_LT(s.Printf("%s!", exact.c_str()), 0);
    EXPECT_EQ(s.Size(), 1024u);
    EXPECT_EQ(s.Printf("%s", ""), 0);
    EXPECT_EQ(s.Printf("%d-%s", 7, "x"), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.data) + 1024, 3), "7-x");
    EXPECT_EQ(s.PutS(""), 0);
    EXPECT_EQ(s.Size(), 1027u);
}

// GetS lines: each case reads until null and lists the lines it got.
TEST(MemStream, GetSLineEnds) {
    struct Case {
        std::string data;
        std::vector<std::string> lines;
    };
    // Two line-end characters in a row, equal or mixed, are consumed as one line end and the first
    // is kept. So "a\n\nb" gives no blank line, and three newlines give two lines.
    const Case cases[] = {
        {"ab\r\nc", {"ab\r", "c"}},           {"a\n\nb", {"a\n", "b"}}, {"x\n", {"x\n"}},
        {"a\n\rb\r\rc", {"a\n", "b\r", "c"}}, {"\n\n\n", {"\n", "\n"}}, {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.data));
        auto bytes = Bytes(c.data);
        VMemStream s(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        std::vector<std::string> got;
        char buffer[10];
        while (const char* line = s.GetS(buffer, 10)) got.push_back(line);
        EXPECT_EQ(got, c.lines);
    }
}

TEST(MemStream, GetSStopsAtNMinusOneCharacters) {
    auto bytes = Bytes("abcdef\n");
    VMemStream s(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    char buffer[4];
    // A buffer of one has room for the terminator alone, so nothing is consumed.
    EXPECT_EQ(s.GetS(buffer, 1), nullptr);
    EXPECT_EQ(s.Tell(), 0);
    EXPECT_STREQ(s.GetS(buffer, 4), "abc");
    EXPECT_STREQ(s.GetS(buffer, 4), "def");
    // The first two calls used up the six letters, so the line end comes back as a line of its
    // own.
    EXPECT_STREQ(s.GetS(buffer, 4), "\n");
    EXPECT_EQ(s.GetS(buffer, 4), nullptr);
}

TEST(MemStream, EmptyFixedBlockIsBadAndModTimeIsZero) {
    std::uint8_t b[1] = {};
    VMemStream empty(b, 0);
    // A size of zero is enough to make the stream bad, even with a valid pointer.
    EXPECT_TRUE(empty.Bad());
    VMemStream one(b, 1);
    EXPECT_EQ(one.ModTime(), 0u);
    EXPECT_TRUE(one.Open("ignored", "rb"));
}

}  // namespace
