/*
 * Checks where a stream context takes or puts its bytes, and what it leaves in the host's HostIo.
 * With HostIo left as constructed the context opens the path; with a nonzero memSize it works in
 * memory. A reading context uses the host's block, while a writing one fills a growing buffer, and
 * Finish, or the destructor if Finish was not called, hands that back through memData and memSize.
 * The later tests make the first buffer or the stream object fail and check what the host then
 * sees.
 */
#include "plugin/io_context.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "boundary/image_page.h"
#include "foundation/allocation.h"
#include "gtest/gtest.h"

namespace {

// The process id keeps test processes running at the same time from sharing a file.
std::string TempPath(const char* name) {
    return ::testing::TempDir() + "kavo_ctx_" + std::to_string(getpid()) + "_" + name;
}

// The host's callbacks are plain function pointers without a context argument, so the counts have
// to be static. They outlive a test, and one that reads them must first set them to zero.
struct HostBlocks {
    static inline int allocs, frees;
    static inline std::uint32_t firstSize;
    static void* Alloc(std::uint32_t n) {
        if (!allocs++) firstSize = n;
        return std::malloc(n);
    }
    static void Free(void* p) {
        ++frees;
        std::free(p);
    }
    static void* Refuse(std::uint32_t) { return nullptr; }
};

TEST(IoContext, FileCaseOpensThePathWithTheWholeMode) {
    const std::string path = TempPath("file");
    HostIo io;
    {
        IoContext ctx(path.c_str(), &io, "wb");
        ASSERT_FALSE(ctx.Unusable());
        EXPECT_EQ(ctx.stream, ctx.fileStream);
        EXPECT_EQ(ctx.memStream, nullptr);
        EXPECT_FALSE(ctx.handBack);
        EXPECT_EQ(ctx.stream->Write("abc", 1, 3), 3u);
        // The file exists from the moment the context is made.
        EXPECT_EQ(access(path.c_str(), F_OK), 0);
        // Finishing before the reader opens the same path lets it see all three bytes.
        ctx.Finish();
        EXPECT_EQ(ctx.stream, nullptr);
    }
    IoContext reader(path.c_str(), &io, "rb");
    ASSERT_FALSE(reader.Unusable());
    EXPECT_EQ(reader.stream->Size(), 3u);
    reader.Finish();
    std::remove(path.c_str());

    IoContext missing(TempPath("missing/x").c_str(), &io, "rb");
    EXPECT_TRUE(missing.Unusable());
}

TEST(IoContext, MemorySourceReadsTheHostsBlockAndIgnoresThePath) {
    std::uint8_t block[5] = {1, 2, 3, 4, 5};
    HostIo io;
    io.memData = block;
    // One less than the block holds, so the read of 8 below returning 4 shows that memSize sets
    // the end.
    io.memSize = 4;
    IoContext ctx("/nonexistent/never/opened", &io, "rb");
    ASSERT_FALSE(ctx.Unusable());
    EXPECT_EQ(ctx.stream, ctx.memStream);
    EXPECT_TRUE(ctx.memStream->fixedBlock);
    std::uint8_t out[8];
    EXPECT_EQ(ctx.stream->Read(out, 1, 8), 4u);
    ctx.Finish();
    EXPECT_EQ(io.memData, block);  // reading never writes to io
    EXPECT_EQ(io.memSize, 4u);
}

TEST(IoContext, MemorySinkHandsTheWrittenBytesToTheHost) {
    HostIo io;
    // For a sink, any nonzero size only selects memory; Finish replaces it with the number of
    // bytes written.
    io.memSize = 1;
    {
        IoContext ctx("ignored", &io, "wb");
        ASSERT_FALSE(ctx.Unusable());
        EXPECT_TRUE(ctx.handBack);
        EXPECT_EQ(ctx.memStream->capacity, 65535u);
        EXPECT_EQ(ctx.memStream->growStep, 65535u);
        ctx.stream->Write("hello", 1, 5);
        ctx.Finish();
    }
    ASSERT_NE(io.memData, nullptr);
    EXPECT_EQ(io.memSize, 5u);
    EXPECT_EQ(std::memcmp(io.memData, "hello", 5), 0);
    std::free(io.memData);  // memAlloc was null: the buffer is malloc's
}

TEST(IoContext, MemorySinkUsesTheHostsAllocatorAndSizes) {
    HostBlocks::allocs = HostBlocks::frees = 0;
    HostIo io;
    io.memSize = 1;
    io.memAlloc = HostBlocks::Alloc;
    io.memFree = HostBlocks::Free;
    io.memInitialSize = 16;
    io.memGrowBy = 8;
    {
        IoContext ctx("ignored", &io, "w");
        EXPECT_EQ(ctx.memStream->growStep, 8u);
        const std::string text(20, 't');
        // The first buffer holds 16 bytes and one step of 8 makes 24, enough for 20. That gives
        // two allocations and one free, of the old block; the last block goes to the host, which
        // frees it below.
        ctx.stream->Write(text.data(), 1, 20);  // grows once, without realloc
    }                                           // the destructor finishes an unfinished context
    EXPECT_EQ(HostBlocks::firstSize, 16u);
    EXPECT_EQ(HostBlocks::allocs, 2);
    EXPECT_EQ(HostBlocks::frees, 1);
    EXPECT_EQ(io.memSize, 20u);
    HostBlocks::Free(io.memData);
}

TEST(IoContext, SinkWithoutAFirstBufferHandsBackNothing) {
    HostIo io;
    io.memSize = 1;
    io.memData = reinterpret_cast<std::uint8_t*>(&io);  // stale: must be overwritten
    io.memAlloc = HostBlocks::Refuse;
    io.memFree = HostBlocks::Free;
    IoContext ctx("ignored", &io, "wb");
    EXPECT_TRUE(ctx.Unusable());
    ctx.Finish();
    EXPECT_EQ(io.memData, nullptr);
    EXPECT_EQ(io.memSize, 0u);
}

TEST(IoContext, StreamObjectThatCannotBeAllocated) {
    struct Case {
        const char* mode;
        std::uint32_t memSize;
    };
    // Size 0 leads to the path and size 3 to memory, so the three cases cover file, source and
    // sink.
    for (const Case& c : {Case{"rb", 0}, Case{"rb", 3}, Case{"wb", 3}}) {
        SCOPED_TRACE(testing::Message() << c.mode << " memSize " << c.memSize);
        std::uint8_t block[3] = {};
        HostIo io;
        io.memData = block;
        io.memSize = c.memSize;
        gen::fail_allocation_after(0);
        IoContext ctx("/dev/null", &io, c.mode);
        gen::fail_allocation_after(-1);
        EXPECT_EQ(ctx.stream, nullptr);
        EXPECT_TRUE(ctx.Unusable());
        ctx.Finish();
        // A sink that never got a stream still clears both fields, so the host cannot mistake its
        // old pointer for output. A reader leaves them alone.
        if (c.mode[0] == 'w') {
            EXPECT_EQ(io.memData, nullptr);
            EXPECT_EQ(io.memSize, 0u);
        } else {
            EXPECT_EQ(io.memData, block);
        }
    }
}

}  // namespace
