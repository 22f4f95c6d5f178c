// SaveImageData of a bitmap page whose size, depth, palette and pixels come from the input (the
// first bytes choose the shape; the rest are the pixels, so the page is never larger than the
// input), into memory as EMF, WMF or APM. The answer is RCOK, IERR or WERR, and a saved file
// loads again.
#include <cstring>

#include "fuzz/module_host.h"
#include "fuzz/target.h"
#include "platform/engine/bytes.h"
#include "platform/engine/limits.h"

using namespace kavo::fuzz;
namespace limits = kavo::engine::limits;

KAVO_FUZZ_TARGET(save_image) {
    constexpr std::size_t kShape = 8;
    if (size < kShape) return Verdict::Refused;
    const std::uint32_t width = kavo::engine::Get16(data) % 2048 + 1;
    const std::uint32_t height = kavo::engine::Get16(data + 2) % 2048 + 1;
    const int depths[] = {1, 4, 8, 24, 32, 64, 2, 16};
    const int depth = depths[data[4] % 8];
    const std::uint32_t formats[] = {FORMAT_EMF, FORMAT_WMF, FORMAT_APM};
    const std::uint32_t format = formats[data[5] % 3];
    const std::uint64_t stride = (std::uint64_t{width} * depth + 31) / 32 * 4;
    const std::uint64_t pixelBytes = stride * height;
    // The page is made of the input: no more pixels than the input has bytes (plus a row).
    if (pixelBytes > size + stride || pixelBytes > limits::kMaxBitmapBytes) return Verdict::Refused;

    const HandleCounts before = HandleCounts::Now();
    auto* page = new ImagePage(width, height, nullptr, 96.0, 96.0);
    page->bitsPerPixel = depth;
    page->pixels = static_cast<std::uint8_t*>(
        VirtualAlloc(nullptr, pixelBytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    KAVO_FUZZ_CHECK(page->pixels != nullptr, "pixel storage");
    std::memcpy(page->pixels, data + kShape, std::min<std::uint64_t>(pixelBytes, size - kShape));
    for (int i = 0; i < 256; ++i) page->palette[i] = 0x00010101u * static_cast<std::uint32_t>(i);
    page->ownsData = true;  // the page frees its pixels when it is dropped

    HostIo sink;
    sink.memSize = 1;
    KAVO_FUZZ_CHECK(sink.pages.append(page), "a page list of one");
    glib::WMFSave save(format);
    const std::uint32_t rc = SaveImageData(nullptr, &sink, &save);
    KAVO_FUZZ_CHECK(rc == RCOK || rc == IERR || rc == WERR, "SaveImageData answers");
    sink.pages.truncate(0);
    std::vector<std::uint8_t> bytes = TakeMemorySink(&sink);
    if (rc == RCOK) KAVO_FUZZ_CHECK(LoadFromMemory(bytes, nullptr) == RCOK, "a saved page loads");
    KAVO_FUZZ_CHECK(HandleCounts::Now() == before, "handles left behind");
    return rc == RCOK ? Verdict::Accepted : Verdict::Refused;
}
