/*
 * Drives WriteChunked with a stream and a callback that both keep a log, then compares chunk
 * sizes, bytes, progress reports and result code with the expected ones. The stream can fail a
 * chosen write and the callback can ask to stop at a chosen report, so both ways of ending early
 * are covered. The callback logs into globals that outlive a test: SetUp clears them, and the
 * tests that go through several cases with the callback call it again before each case.
 * ProgressStepCount, which decides how a block is split, has its own table.
 */
#include "save/write_chunked.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "boundary/result_codes.h"
#include "foundation/allocation.h"
#include "foundation/errors.h"
#include "save/progress.h"

namespace kavo::save {
namespace {

// A stream that only keeps what Write was given, and fails the N-th write.
class WriteLog : public VStream {
  public:
    // Zero lets all writes succeed, because the count it is compared with is already 1 at the
    // first write.
    explicit WriteLog(int failOnWrite = 0) : failOnWrite_(failOnWrite) {}
    std::vector<std::uint32_t> sizes;  // bytes of each write, the failing one included
    std::vector<std::uint8_t> bytes;   // what was written

    std::uint32_t Write(const void* buffer, std::uint32_t size, std::uint32_t count) override {
        // Logged before the failure is decided, so a failing write leaves its size but no bytes,
        // and a test can see that it was tried.
        sizes.push_back(size * count);
        if (static_cast<int>(sizes.size()) == failOnWrite_) return 0;
        const auto* b = static_cast<const std::uint8_t*>(buffer);
        bytes.insert(bytes.end(), b, b + std::size_t(size) * count);
        return count;
    }
    // The remaining calls store nothing and mostly answer with failure, so output sent through
    // them instead of Write would be missing from the logs.
    bool Seek(std::int32_t, std::int32_t) override { return false; }
    bool Eof() override { return false; }
    bool Bad() override { return false; }
    std::int32_t Tell() override { return 0; }
    std::uint32_t Size() override { return static_cast<std::uint32_t>(bytes.size()); }
    char GetC() override { return 0; }
    std::uint16_t Read16() override { return 0; }
    std::uint32_t Read32() override { return 0; }
    std::uint64_t Read64() override { return 0; }
    std::uint32_t Read(void*, std::uint32_t, std::uint32_t) override { return 0; }
    char* GetS(char*, std::int32_t) override { return nullptr; }
    std::int32_t PutC(std::int32_t) override { return -1; }
    std::uint32_t Write16(std::uint16_t) override { return 0; }
    std::uint32_t Write32(std::uint32_t) override { return 0; }
    std::uint32_t Write64(std::uint64_t) override { return 0; }
    std::int32_t PutS(const char*) override { return -1; }
    std::int32_t Printf(const char*, ...) override { return -1; }

  private:
    int failOnWrite_;
};

// A copy of one ProgressRecord, text included, so the checks do not depend on the record after the
// callback has returned.
struct Report {
    std::uint32_t total;
    std::int32_t current;
    std::uint32_t hostValue;
    bool hostFlag;
    std::string message;
};

// The callback is a plain function: its log is global to the test.
std::vector<Report> g_reports;
// Which report, counted from 1, is answered with false; 0 matches none, since the log already
// holds the current report when the two are compared.
int g_stopOnCall = 0;

bool Record(ProgressRecord* r) {
    g_reports.push_back({r->total, r->current, r->hostValue, r->hostFlag, r->message.c_str()});
    return static_cast<int>(g_reports.size()) != g_stopOnCall;
}

class WriteChunkedTest : public testing::Test {
  protected:
    void SetUp() override {
        g_reports.clear();
        g_stopOnCall = 0;
        io.progressCallback = Record;
        // Must come back as hostValue in the reports.
        io.progressData = 0xC0FFEE;
    }
    std::vector<std::int32_t> Currents() const {
        std::vector<std::int32_t> c;
        for (const auto& r : g_reports) c.push_back(r.current);
        return c;
    }
    static std::vector<std::uint8_t> Block(std::uint32_t n) {
        std::vector<std::uint8_t> b(n);
        // i * 13 alone would repeat every 256 bytes; adding i >> 8 shifts each such run, so byte 0
        // is 0 and byte 256 is 1. A chunk taken from the wrong offset then shows up in the
        // comparison.
        for (std::uint32_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 13 + (i >> 8));
        return b;
    }
    HostIo io;
};

// The neighbours 139382 and 139383 pin the point where the count jumps from 0 straight to 2.
TEST(ProgressStepCountTest, StepsGrowWithTheSquareRootAboveTheThreshold) {
    const struct {
        std::uint32_t n, steps;
    } cases[] = {
        {0, 0},      {89999, 0},   {90000, 0},    {139382, 0},        {139383, 2},
        {307200, 4}, {1000000, 8}, {4194304, 18}, {0xFFFFFFFFu, 589},
    };
    for (const auto& c : cases) EXPECT_EQ(ProgressStepCount(c.n), c.steps) << c.n;
}

// Reports open with -1 and close with -2; in between, each step reports the bytes already written,
// before its own write. For 139383 bytes there are 2 steps of 139383 / 2 = 69691, and the byte
// left over is a third write without a report. With 0 steps a non-empty block is one write with
// one report at 0, while an empty block has neither.
TEST_F(WriteChunkedTest, ChunksAndReportsFollowTheStepCount) {
    const struct {
        std::uint32_t length;
        std::vector<std::uint32_t> writes;
        std::vector<std::int32_t> currents;
    } cases[] = {
        {0, {}, {-1, -2}},
        {100000, {100000}, {-1, 0, -2}},
        {139383, {69691, 69691, 1}, {-1, 0, 69691, -2}},
        {1000000,
         std::vector<std::uint32_t>(8, 125000),
         {-1, 0, 125000, 250000, 375000, 500000, 625000, 750000, 875000, -2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        SetUp();
        WriteLog stream;
        const auto block = Block(c.length);
        EXPECT_EQ(WriteChunked(&stream, block.data(), c.length, &io), RCOK);
        EXPECT_EQ(stream.sizes, c.writes);
        EXPECT_EQ(stream.bytes, block);
        EXPECT_EQ(Currents(), c.currents);
        for (const auto& r : g_reports) {
            EXPECT_EQ(r.total, c.length);
            EXPECT_EQ(r.hostValue, 0xC0FFEEu);
            EXPECT_TRUE(r.hostFlag);
            EXPECT_EQ(r.message, "saving...");
        }
    }
}

// 4194304 / 18 is 233016 rounded down; 18 such chunks make 4194288 bytes, which leaves 16 for the
// last write.
TEST_F(WriteChunkedTest, FourMebibytesGoOutInEighteenChunksAndARemainder) {
    WriteLog stream;
    const auto block = Block(4194304);
    EXPECT_EQ(WriteChunked(&stream, block.data(), 4194304, &io), RCOK);
    std::vector<std::uint32_t> expected(18, 233016);
    expected.push_back(16);
    EXPECT_EQ(stream.sizes, expected);
    EXPECT_EQ(stream.bytes, block);
    ASSERT_EQ(g_reports.size(), 20u);  // -1, 18 steps, -2
    // Entry 0 is the -1 report, so entry 18 belongs to the last step, made when 17 chunks are out.
    EXPECT_EQ(g_reports[18].current, 17 * 233016);
}

TEST_F(WriteChunkedTest, StopAndFailureEndTheWriteButNotTheReports) {
    const auto block = Block(1000000);
    {
        SCOPED_TRACE("host stops at its second step report");
        SetUp();
        // The third report comes before the second chunk is written, so stopping there leaves one
        // chunk in the stream.
        g_stopOnCall = 3;  // -1, then the steps at 0 and 125000
        WriteLog stream;
        EXPECT_EQ(WriteChunked(&stream, block.data(), 1000000, &io), USRA);
        EXPECT_EQ(stream.sizes, std::vector<std::uint32_t>{125000});
        EXPECT_EQ(Currents(), (std::vector<std::int32_t>{-1, 0, 125000, -2}));
    }
    {
        SCOPED_TRACE("second write fails");
        SetUp();
        // The report at 125000 precedes the write that fails, so the reports match those of the
        // stopped case and only the result code and the number of tried writes differ.
        WriteLog stream(2);
        EXPECT_EQ(WriteChunked(&stream, block.data(), 1000000, &io), WERR);
        EXPECT_EQ(stream.sizes.size(), 2u);
        EXPECT_EQ(Currents(), (std::vector<std::int32_t>{-1, 0, 125000, -2}));
    }
    {
        SCOPED_TRACE("the remainder's write fails");
        SetUp();
        const auto odd = Block(139383);
        // Both full chunks succeed; the third write, of the single leftover byte, fails and must
        // still turn the result into WERR.
        WriteLog stream(3);
        EXPECT_EQ(WriteChunked(&stream, odd.data(), 139383, &io), WERR);
        EXPECT_EQ(stream.sizes, (std::vector<std::uint32_t>{69691, 69691, 1}));
        EXPECT_EQ(g_reports.back().current, -2);
    }
    {
        SCOPED_TRACE("the answers of the first and last reports are not looked at");
        SetUp();
        g_stopOnCall = 1;
        WriteLog stream;
        EXPECT_EQ(WriteChunked(&stream, block.data(), 100000, &io), RCOK);
    }
}

TEST_F(WriteChunkedTest, WithoutACallbackTheSameWritesAndNoReports) {
    io.progressCallback = nullptr;
    const auto block = Block(139383);
    WriteLog stream;
    EXPECT_EQ(WriteChunked(&stream, block.data(), 139383, &io), RCOK);
    EXPECT_EQ(stream.sizes, (std::vector<std::uint32_t>{69691, 69691, 1}));
    EXPECT_TRUE(g_reports.empty());
    WriteLog failing(1);
    EXPECT_EQ(WriteChunked(&failing, block.data(), 139383, &io), WERR);
}

TEST_F(WriteChunkedTest, AMessageThatCannotBeStoredIsAnOutOfMemoryError) {
    WriteLog stream;
    const auto block = Block(10);
    // Switched on just before the call and off right after it, so that other allocations are not
    // hit. EXPECT_THROW lets the test run on, so the reset is reached even when the expectation
    // fails.
    gen::fail_allocation_after(0);
    EXPECT_THROW(WriteChunked(&stream, block.data(), 10, &io), gen::genlib_out_of_memory);
    gen::fail_allocation_after(-1);
    // Both logs stay empty, which shows that the message is stored before even the -1 report goes
    // out.
    EXPECT_TRUE(stream.sizes.empty());
    EXPECT_TRUE(g_reports.empty());
}

}  // namespace
}  // namespace kavo::save
