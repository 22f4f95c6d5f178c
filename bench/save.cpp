// SaveImageData of a 4000 x 3000 24-bit bitmap page into a memory sink, as EMF, WMF and APM,
// next to one copy of the same number of output bytes. Goal: within 4x of the copy. The peak
// resident memory of the process after each save is reported as peak_rss_mib.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "load/glib_desc.h"
#include "plugin/exports.h"
#include "plugin/image_page.h"
#include "plugin/result_codes.h"

namespace {

constexpr std::uint32_t kWidth = 4000, kHeight = 3000;

double PeakRssMib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

struct Page {
    Page() {
        const std::size_t stride = (kWidth * 3 + 3) / 4 * 4;
        pixels.resize(stride * kHeight);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<std::uint8_t>(i * 7);
    }
    std::vector<std::uint8_t> pixels;
};

std::uint32_t SaveOnce(const Page& source, std::uint32_t format, std::uint32_t* bytes) {
    HostIo io;
    io.pages.growBy = 4;
    io.pages.ownsElements = true;
    auto* page = new ImagePage(kWidth, kHeight, nullptr, 96, 96);
    page->bitsPerPixel = 24;
    page->pixels = const_cast<std::uint8_t*>(source.pixels.data());
    io.pages.append(page);
    io.memSize = 1;  // a memory sink, runtime allocator
    glib::WMFSave options(format);
    const std::uint32_t rc = SaveImageData("", &io, &options);
    *bytes = io.memSize;
    std::free(io.memData);
    page->pixels = nullptr;
    return rc;
}

void BM_Save(benchmark::State& state) {
    static const Page source;
    const auto format = static_cast<std::uint32_t>(state.range(0));
    std::uint32_t bytes = 0;
    for (auto _ : state) {
        if (SaveOnce(source, format, &bytes) != RCOK) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{bytes});
    state.counters["output_mib"] = bytes / 1048576.0;
    state.counters["peak_rss_mib"] = PeakRssMib();
}

void BM_CopyOutputOnce(benchmark::State& state) {
    static const Page source;
    std::uint32_t bytes = 0;
    SaveOnce(source, static_cast<std::uint32_t>(state.range(0)), &bytes);
    std::vector<std::uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{bytes});
}

void Formats(benchmark::internal::Benchmark* b) {
    b->ArgName("format");
    for (std::uint32_t f : {FORMAT_EMF, FORMAT_WMF, FORMAT_APM}) b->Arg(f);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Save)->Apply(Formats);
BENCHMARK(BM_CopyOutputOnce)->Apply(Formats);

}  // namespace

BENCHMARK_MAIN();
