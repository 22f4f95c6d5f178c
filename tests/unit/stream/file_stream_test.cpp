/*
 * Runs VStdioFileStream on real files and checks both what it answers and what ends up on disk:
 * size and position, end of file, refused arguments, byte order, modification time, text calls and
 * the reason of a failed write. Tests that read a file back let the writer go out of scope or
 * close it first, because written bytes may wait in a buffer until then. The fixture builds the
 * paths and removes the registered files afterwards.
 */
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "stream/vstdio_file_stream.h"

namespace {

class FileStream : public ::testing::Test {
  protected:
    std::string Path(const char* name) {
        // The process id keeps test processes that run at the same time from sharing a file.
        return ::testing::TempDir() + "kavo_fs_" + std::to_string(getpid()) + "_" + name;
    }
    void TearDown() override {
        for (const auto& p : made_) std::remove(p.c_str());
    }
    // For files a test creates; Path alone serves names that are not meant to exist. The name is
    // registered before the file is made, so it is removed even if an ASSERT ends the test early.
    std::string Made(const char* name) {
        made_.push_back(Path(name));
        return made_.back();
    }
    std::vector<std::string> made_;
};

TEST_F(FileStream, SizeCountsBufferedBytesAndKeepsThePosition) {
    const std::string path = Made("size");
    VStdioFileStream s(path.c_str(), "wb");
    ASSERT_FALSE(s.Bad());
    char bytes[100];
    std::memset(bytes, 'z', sizeof bytes);
    ASSERT_EQ(s.Write(bytes, 1, 100), 100u);
    EXPECT_EQ(s.Size(), 100u);
    EXPECT_EQ(s.Tell(), 100);
}

TEST_F(FileStream, SizeClearsTheEndOfFile) {
    const std::string path = Made("eof");
    {
        VStdioFileStream w(path.c_str(), "wb");
        w.Write("abc", 1, 3);
    }
    VStdioFileStream s(path.c_str(), "rb");
    char buffer[8];
    // Asking for 8 bytes of a 3-byte file gives 3 and sets the end-of-file state, which Size must
    // then clear while the position stays at 3.
    EXPECT_EQ(s.Read(buffer, 1, 8), 3u);
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(s.Size(), 3u);
    EXPECT_FALSE(s.Eof());
    EXPECT_EQ(s.Tell(), 3);
}

TEST_F(FileStream, NullWriteAndBadOriginChangeNothing) {
    const std::string path = Made("null");
    VStdioFileStream s(path.c_str(), "wb");
    EXPECT_EQ(s.Write(nullptr, 1, 10), 0u);
    EXPECT_EQ(s.Size(), 0u);
    // Origins outside 0 to 2 are refused, even with an offset of 0.
    for (int origin : {-1, 3, 99}) EXPECT_FALSE(s.Seek(0, origin)) << origin;
    EXPECT_TRUE(s.Seek(0, 0));
    EXPECT_TRUE(s.Seek(0, 2));
}

TEST_F(FileStream, ByteOrderOfFixedWidthValues) {
    const std::string path = Made("order");
    {
        VStdioFileStream w(path.c_str(), "wb");
        EXPECT_EQ(w.Write32(0x11223344), 1u);
        // From here values go out with the high byte first: 0x11223344 is stored as 44 33 22 11
        // before the switch and as 11 22 33 44 after it. The four values take 4 + 4 + 2 + 8 = 18
        // bytes.
        w.swapBytes = true;
        EXPECT_EQ(w.Write32(0x11223344), 1u);
        EXPECT_EQ(w.Write16(0xA1B2), 1u);
        EXPECT_EQ(w.Write64(0x0102030405060708ull), 1u);
    }
    VStdioFileStream r(path.c_str(), "rb");
    unsigned char raw[18];
    ASSERT_EQ(r.Read(raw, 18, 1), 1u);
    const unsigned char expected[] = {0x44, 0x33, 0x22, 0x11, 0x11, 0x22, 0x33, 0x44, 0xA1,
                                      0xB2, 1,    2,    3,    4,    5,    6,    7,    8};
    EXPECT_EQ(std::memcmp(raw, expected, 18), 0);
    ASSERT_TRUE(r.Seek(0, 0));
    EXPECT_EQ(r.Read32(), 0x11223344u);
    // The flag must change at the same place as in the writing, after the first value, or the
    // remaining values would come back reversed.
    r.swapBytes = true;
    EXPECT_EQ(r.Read32(), 0x11223344u);
    EXPECT_EQ(r.Read16(), 0xA1B2);
    EXPECT_EQ(r.Read64(), 0x0102030405060708ull);
}

TEST_F(FileStream, MissingFileIsBadAndClosesNothing) {
    VStdioFileStream s(Path("does/not/exist").c_str(), "rb");
    EXPECT_TRUE(s.Bad());
    EXPECT_EQ(s.file, nullptr);
    VStdioFileStream none(nullptr, "rb");
    EXPECT_TRUE(none.Bad());
}

TEST_F(FileStream, ModTimeIsTheFilesLastWrite) {
    const std::string path = Made("mtime");
    { VStdioFileStream w(path.c_str(), "wb"); }
    // Access time first, then modification time; they differ so that returning the wrong one is
    // noticed.
    utimbuf times{1000000000, 1234567890};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
    VStdioFileStream s(path.c_str(), "rb");
    EXPECT_EQ(s.ModTime(), 1234567890u);
}

TEST_F(FileStream, TextOperationsAndClose) {
    const std::string path = Made("text");
    {
        VStdioFileStream w(path.c_str(), "wb");
        EXPECT_GE(w.PutS("one\n"), 0);
        EXPECT_EQ(w.Printf("%d%s", 2, "\n"), 2);
        // Only the low byte is written and returned: 0x133 becomes 0x33, the character '3' that
        // GetC reads back below.
        EXPECT_EQ(w.PutC(0x133), 0x33);
        w.Close();
        EXPECT_TRUE(w.Bad());
        w.Close();  // a second close closes nothing
    }
    VStdioFileStream r(path.c_str(), "rb");
    char line[16];
    EXPECT_STREQ(r.GetS(line, sizeof line), "one\n");
    EXPECT_STREQ(r.GetS(line, sizeof line), "2\n");
    EXPECT_EQ(r.GetC(), '3');
    // The file holds "one\n2\n3", so nothing is left after the '3' and GetS answers null.
    EXPECT_EQ(r.GetS(line, sizeof line), nullptr);
    EXPECT_TRUE(r.Open(path.c_str(), "rb"));  // reopening replaces the open file
    EXPECT_EQ(r.Tell(), 0);
}

// The reason of a failed write is taken where it fails, and the first one stays: later calls
// that change errno (the caller's cleanup, a second failure) do not replace it.
TEST_F(FileStream, TheFirstFailedWriteKeepsItsReason) {
    // On Linux this device can be opened, but writes to it fail with ENOSPC. Without it the whole
    // test is skipped, the last two checks included.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    std::vector<char> large(1 << 16, 'x');  // past the runtime's buffer: the write itself fails
    const struct {
        const char* what;
        bool (*write)(VStdioFileStream&, const std::vector<char>&);
    } cases[] = {
        {"a write past the buffer",
         [](VStdioFileStream& s, const std::vector<char>& b) {
             return s.Write(b.data(), 1, static_cast<std::uint32_t>(b.size())) == b.size();
         }},
        {"a buffered write, lost at the close",
         [](VStdioFileStream& s, const std::vector<char>&) { return s.Write32(7) == 1; }},
        {"text lost at the close",
         [](VStdioFileStream& s, const std::vector<char>&) { return s.PutS("text") >= 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VStdioFileStream s("/dev/full", "wb");
        ASSERT_FALSE(s.Bad());
        EXPECT_EQ(s.WriteErrno(), 0);
        // The answer is ignored because it differs by case: small writes may succeed into the
        // buffer and fail only when the stream is closed.
        c.write(s, large);
        // Overwrites errno between the write and the close. In the first case the write has
        // already failed, so ENOSPC can only come from a value the stream kept.
        errno = EACCES;
        EXPECT_FALSE(s.CloseChecked());
        EXPECT_EQ(s.WriteErrno(), ENOSPC);
    }
    // A failed open leaves its reason in WriteErrno too.
    VStdioFileStream missing(Path("no/such/folder").c_str(), "wb");
    EXPECT_TRUE(missing.Bad());
    EXPECT_EQ(missing.WriteErrno(), ENOENT);
    const std::string path = Made("clean");
    VStdioFileStream clean(path.c_str(), "wb");
    clean.Write(large.data(), 1, static_cast<std::uint32_t>(large.size()));
    EXPECT_TRUE(clean.CloseChecked());
    EXPECT_EQ(clean.WriteErrno(), 0);
}

}  // namespace
