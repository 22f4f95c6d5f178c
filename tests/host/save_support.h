// Shared by the save tests: bitmap pages the host makes, saving into a memory sink, and reading
// the records of a saved EMF back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "boundary/glib_desc.h"
#include "boundary/image_page.h"
#include "boundary/progress_record.h"
#include "boundary/result_codes.h"
#include "tests/support/test_host.h"

namespace kavo::test::save {

using Bytes = std::vector<std::uint8_t>;

inline std::uint32_t Le32(const Bytes& b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
inline std::int32_t LeS32(const Bytes& b, std::size_t at) {
    return static_cast<std::int32_t>(Le32(b, at));
}
inline std::uint16_t Le16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

inline std::uint32_t RowStride(std::uint32_t width, int bits) {
    return static_cast<std::uint32_t>((std::uint64_t{width} * bits + 31) / 32 * 4);
}

// The records of an EMF: type, offset, size (the walk stops at a bad size).
struct EmfRecord {
    std::uint32_t type, offset, size;
};
inline std::vector<EmfRecord> EmfRecords(const Bytes& emf) {
    std::vector<EmfRecord> out;
    std::size_t at = 0;
    while (at + 8 <= emf.size()) {
        const std::uint32_t type = Le32(emf, at), size = Le32(emf, at + 4);
        if (size < 8 || size % 4 || size > emf.size() - at) break;
        out.push_back({type, static_cast<std::uint32_t>(at), size});
        at += size;
    }
    return out;
}

constexpr std::uint32_t kEmrHeader = 1;
constexpr std::uint32_t kEmrEof = 14;
constexpr std::uint32_t kEmrStretchDiBits = 81;

struct Frame {
    std::int32_t left, top, right, bottom;
    bool operator==(const Frame&) const = default;
};
inline Frame EmfFrame(const Bytes& emf) {
    return {LeS32(emf, 24), LeS32(emf, 28), LeS32(emf, 32), LeS32(emf, 36)};
}

// The host's test: a loaded module, a host, and bitmap pages whose pixel blocks the host
// allocates and releases itself (the page never owns them).
class SaveTest : public testing::Test {
  protected:
    ~SaveTest() override {
        host_.reset();
        for (void* p : blocks_) VirtualFree(p, 0, MEM_RELEASE);
    }
    void SetUp() override { ASSERT_TRUE(module.loaded()) << module.error(); }

    TestHost& host() { return *host_; }

    // A bitmap page of width x height at `bits`, rows padded to 4 bytes, each byte set by
    // fill(row, byteInRow); palette entry i = 0x01000000 * (i & 0x7F) | i * 0x010203.
    ImagePage* AddBitmapPage(
        std::uint32_t width, std::uint32_t height, int bits,
        const std::function<std::uint8_t(std::uint32_t, std::uint32_t)>& fill = nullptr) {
        auto* page = new ImagePage(width, height, nullptr, 72.0, 72.0);
        page->bitsPerPixel = bits;
        const std::uint64_t stride = RowStride(width, bits);
        const std::uint64_t bytes = stride * height;
        page->pixels = static_cast<std::uint8_t*>(
            VirtualAlloc(nullptr, bytes ? bytes : 1, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        blocks_.push_back(page->pixels);
        if (fill) {
            for (std::uint32_t r = 0; r < height; ++r)
                for (std::uint32_t i = 0; i < stride; ++i)
                    page->pixels[r * stride + i] = fill(r, i);
        }
        for (std::uint32_t i = 0; i < 256; ++i)
            page->palette[i] = 0x01000000u * (i & 0x7F) | i * 0x010203u;
        EXPECT_TRUE(host().io.pages.append(page));
        return page;
    }

    // Saves page 0 into a runtime memory sink; the bytes written.
    std::uint32_t SaveToMemory(std::uint32_t format, Bytes* out, double resX = 0, double resY = 0) {
        host().UseMemorySink();
        glib::WMFSave options(format);
        options.resolutionX = resX;
        options.resolutionY = resY;
        const std::uint32_t rc = module.SaveImageData("", &host().io, &options);
        *out = host().SinkBytes();
        host().ReleaseSink();
        return rc;
    }

    // Loads bytes through LoadImageData into a fresh host; the page's size at `dpi`.
    std::uint32_t LoadSize(const Bytes& file, double dpi, std::uint32_t* width,
                           std::uint32_t* height) {
        TestHost loader;
        loader.UseMemorySource(file);
        glib::WMFLoad options;
        options.resolutionX = options.resolutionY = dpi;
        const std::uint32_t rc = module.LoadImageData("", &loader.io, &options);
        if (rc == RCOK && loader.io.pages.count == 1) {
            *width = loader.io.pages.at(0)->width;
            *height = loader.io.pages.at(0)->height;
        }
        return rc;
    }

    // Progress reports of one operation, by message.
    std::vector<ProgressCall> Reports(const char* message) const {
        std::vector<ProgressCall> out;
        for (const auto& c : host_->ProgressCalls())
            if (c.message == message) out.push_back(c);
        return out;
    }
    static std::vector<std::int32_t> Currents(const std::vector<ProgressCall>& calls) {
        std::vector<std::int32_t> out;
        for (const auto& c : calls) out.push_back(c.current);
        return out;
    }

    // The test build of the module (the shipped code plus hooks for the display metrics),
    // loaded once and kept, as a host keeps its filters loaded: the engine's process-wide
    // tables then outlive every test instead of being unmapped with objects still in them.
    static TestHooksModule& SharedModule() {
        static TestHooksModule* module = new TestHooksModule;
        return *module;
    }
    TestHooksModule& module = SharedModule();

  private:
    std::unique_ptr<TestHost> host_ = std::make_unique<TestHost>();
    std::vector<void*> blocks_;
};

}  // namespace kavo::test::save
