// SaveImageData of a 4000 x 3000 24-bit bitmap page into a memory sink, as EMF, WMF and APM,
// next to one copy of the same number of output bytes. Goal: within 4x of the copy. Memory:
// peak_rss_mib is the process's peak resident memory while the saves of one format ran (the
// peak is reset before them where the kernel allows it), and save_peak_mib what that peak lies
// above the resident memory before the saves, which already hold the page's pixels; the goal is
// a small multiple of output_mib.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "boundary/exports.h"
#include "boundary/glib_desc.h"
#include "boundary/image_page.h"
#include "boundary/result_codes.h"

namespace {

constexpr std::uint32_t kWidth = 4000, kHeight = 3000;

// A field of /proc/self/status in MiB ("VmHWM", "VmRSS"), or -1 where there is none.
double StatusMib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, field.size() + 1, field + ":") == 0) {
            return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
        }
    }
    return -1;
}

// Starts a new peak at the present resident memory; false where the kernel does not offer it.
bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

double PeakRssMib() {
    const double hwm = StatusMib("VmHWM");
    if (hwm >= 0) return hwm;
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
    const bool fresh = ResetPeak();
    const double before = StatusMib("VmRSS");
    for (auto _ : state) {
        if (SaveOnce(source, format, &bytes) != RCOK) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{bytes});
    state.counters["output_mib"] = bytes / 1048576.0;
    state.counters["peak_rss_mib"] = PeakRssMib();
    if (fresh && before >= 0) state.counters["save_peak_mib"] = PeakRssMib() - before;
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
