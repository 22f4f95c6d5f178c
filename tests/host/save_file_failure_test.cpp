// A file target that refuses bytes: the save answers WERR whether the refusal comes at a chunk's
// write (a file-size limit reached in the middle of the output) or only when the C runtime
// flushes its buffer at the close (a full device, a small picture that never left the buffer).
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "tests/host/save_support.h"

namespace kavo::test::save {
namespace {

std::uint8_t Stripes(std::uint32_t row, std::uint32_t i) {
    return static_cast<std::uint8_t>(row * 3 + i);
}

std::uint32_t SaveToPath(TestHooksModule& module, TestHost& host, const char* path,
                         std::uint32_t format) {
    host.UseFile();
    glib::WMFSave options(format);
    return module.SaveImageData(path, &host.io, &options);
}

TEST_F(SaveTest, AFullDeviceIsAWriteErrorForEveryFormat) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    // Small enough that every byte sits in the runtime's buffer until the close.
    AddBitmapPage(8, 4, 24, Stripes);
    for (const std::uint32_t format : {FORMAT_EMF, FORMAT_WMF, FORMAT_APM}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(SaveToPath(module, host(), "/dev/full", format), WERR);
    }
    // errno says why, whatever it held before: the device's refusal, not a stale reason.
    for (const std::uint32_t format : {FORMAT_EMF, FORMAT_WMF}) {
        errno = EACCES;
        EXPECT_EQ(SaveToPath(module, host(), "/dev/full", format), WERR);
        EXPECT_EQ(errno, ENOSPC) << format;
    }
    // The same page saved to a real file succeeds: the answer above is the device's.
    const std::string path = WriteTempFile("full-device-control.emf", {});
    EXPECT_EQ(SaveToPath(module, host(), path.c_str(), FORMAT_EMF), RCOK);
    EXPECT_FALSE(ReadWholeFile(path).empty());
}

// A WERR that no write caused (a placeable header cannot hold the page) leaves errno 0, so a host
// does not show the reason of some earlier call; a target that cannot be opened gives its own.
TEST_F(SaveTest, WriteErrorsSayTheFilesReasonOrNone) {
    AddBitmapPage(8, 4, 24, Stripes);
    const std::string path = WriteTempFile("no-reason.apm", {});
    glib::WMFSave apm(FORMAT_APM);
    apm.resolutionX = apm.resolutionY = 1e6;
    host().UseFile();
    errno = ENOENT;
    EXPECT_EQ(module.SaveImageData(path.c_str(), &host().io, &apm), WERR);
    EXPECT_EQ(errno, 0);
    errno = 0;
    EXPECT_EQ(SaveToPath(module, host(), "/no/such/folder/x.emf", FORMAT_EMF), WERR);
    EXPECT_EQ(errno, ENOENT);
}

// The limit falls at half the output, past the first of several chunks, so the failure is a
// chunk's write and not the close. Run in a child: the limit and the ignored SIGXFSZ must not reach the other tests.
TEST_F(SaveTest, AFileSizeLimitReachedInTheMiddleOfAChunkedWriteIsAWriteError) {
    AddBitmapPage(400, 300, 24, Stripes);
    Bytes whole;
    ASSERT_EQ(SaveToMemory(FORMAT_EMF, &whole), RCOK);
    const rlim_t limit = whole.size() / 2;
    const std::string path = WriteTempFile("size-limit.emf", {});

    const auto saveUnderLimit = [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit rl{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(3);
        host().RecordProgress();
        const std::uint32_t rc = SaveToPath(module, host(), path.c_str(), FORMAT_EMF);
        int chunksTried = 0;
        for (const auto& c : Reports("saving...")) chunksTried += c.current >= 0;
        std::fprintf(stderr, "rc=%s midway=%s\n", rc == WERR ? "WERR" : "other",
                     chunksTried >= 2 ? "yes" : "no");
        _exit(0);
    };
    EXPECT_EXIT(saveUnderLimit(), testing::ExitedWithCode(0), "rc=WERR midway=yes\n");
    EXPECT_EQ(ReadWholeFile(path).size(), limit);
}

}  // namespace
}  // namespace kavo::test::save
