// The corpus and the hostile set through `kavo check`'s verdict and through LoadImageData from
// memory: time per megabyte of input for the worst file beside the median one, and peak memory
// (what operator new holds at once) per megabyte of input. Goal: the worst within 10x the median.
//
// Sizes below 16 KiB count as 16 KiB, so that the fixed cost of a call (a page, a recording)
// does not make a tiny file look slow. The hostile set is a folder of files named by
// KAVO_HOSTILE_SET; bench/check.sh makes one with the hostile tool's mutations and runs this.
#include <benchmark/benchmark.h>
#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "fuzz/module_host.h"
#include "tests/unit/hardening/allocation_probe.h"
#include "tools/check_verdict.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The name is the path relative to the corpus for manifest files and the bare file name for a
// plain folder; it ends up in the benchmark's label.
struct File {
    std::string name;
    Bytes bytes;
};

// A file that can't be opened gives the same empty result as an empty file, and Folder drops both.
Bytes ReadWhole(const std::string& path) {
    Bytes bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::uint8_t buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(f);
    }
    return bytes;
}

// Manifest files keep the manifest's order. A plain folder is sorted by name, because readdir
// promises no order and ties for the worst file would otherwise be settled differently from run to
// run.
std::vector<File> Folder(const std::string& dir, bool manifest) {
    std::vector<File> files;
    if (manifest) {
        // The corpus: the files its manifest lists (first column).
        FILE* m = std::fopen((dir + "/MANIFEST.tsv").c_str(), "r");
        if (!m) return files;
        char line[4096];
        bool header = true;
        while (std::fgets(line, sizeof line, m)) {
            if (header) {
                header = false;
                continue;
            }
            // Cuts at the first tab, or at the newline if the line has a single column, so
            // "a/b.emf\t120" gives "a/b.emf".
            std::string rel(line, std::strcspn(line, "\t\n"));
            Bytes b = ReadWhole(dir + "/" + rel);
            if (!b.empty()) files.push_back({rel, std::move(b)});
        }
        std::fclose(m);
        return files;
    }
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == ".." || name == "index.tsv") continue;
            Bytes b = ReadWhole(dir + "/" + name);
            if (!b.empty()) files.push_back({name, std::move(b)});
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end(),
              [](const File& a, const File& b) { return a.name < b.name; });
    return files;
}

// The first call loads both sets, whichever one is asked for, and they stay in memory until exit,
// so the returned reference remains valid. With KAVO_HOSTILE_SET unset the hostile list is empty,
// which BM_Set reports as an error.
const std::vector<File>& Set(bool hostile) {
    static const std::vector<File> corpus = Folder(KAVO_CORPUS_DIR, true);
    static const std::vector<File> mutated = [] {
        const char* dir = std::getenv("KAVO_HOSTILE_SET");
        return dir ? Folder(dir, false) : std::vector<File>{};
    }();
    return hostile ? mutated : corpus;
}

enum class Stage { Check, Load };

// Does one file's work for both the timing pass and the memory pass, so the two measure the same
// thing. For Load, the memory source must be attached before LoadImageData reads through io, and
// DropPages comes last; all three count towards the measurement.
void Run(const File& f, Stage stage) {
    if (stage == Stage::Check) {
        benchmark::DoNotOptimize(kavo::tool::Check(f.bytes).good);
    } else {
        HostIo io;
        kavo::fuzz::UseMemorySource(&io, f.bytes.data(), f.bytes.size());
        benchmark::DoNotOptimize(LoadImageData(nullptr, &io, nullptr));
        kavo::fuzz::DropPages(&io);
    }
}

// Scales a cost to 1 MiB of input. A 4 KiB file that takes 1 ms is divided by 16 KiB and counts as
// 64 ms, where its real size would make it 256 ms.
double PerMegabyte(double value, std::size_t bytes) {
    constexpr double kFloor = 16 * 1024;
    return value / std::max<double>(bytes, kFloor) * (1 << 20);
}

void BM_Set(benchmark::State& state, bool hostile, Stage stage) {
    const std::vector<File>& files = Set(hostile);
    if (files.empty()) {
        state.SkipWithError(hostile ? "no hostile set (KAVO_HOSTILE_SET)" : "no corpus");
        return;
    }
    // Infinity lets the first measured time win the min below.
    std::vector<double> best(files.size(), std::numeric_limits<double>::infinity());
    std::size_t total = 0;
    for (const File& f : files) total += f.bytes.size();
    for (auto _ : state) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            Run(files[i], stage);
            const double s =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            // Keeps each file's fastest run, so that one interruption by the system doesn't make
            // an ordinary file the worst.
            best[i] = std::min(best[i], s);
        }
    }
    std::vector<double> time(files.size()), memory(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        time[i] = PerMegabyte(best[i], files[i].bytes.size());
        // Memory is probed in a separate run after the timed loop, which keeps the probe's
        // overhead out of the times.
        const auto probe = kavo::test::ProbeAllocations([&] { Run(files[i], stage); });
        memory[i] = PerMegabyte(double(probe.peak), files[i].bytes.size());
    }
    // Takes its vector by value because nth_element reorders it, while time and memory must stay
    // index-aligned with files for the names in the label. An even count gives the upper middle
    // value: 1, 2, 3, 10 gives 3. The vector must not be empty, which the early return ensures.
    auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    const std::size_t worstTime = std::max_element(time.begin(), time.end()) - time.begin();
    const std::size_t worstMemory = std::max_element(memory.begin(), memory.end()) - memory.begin();
    const double medianTime = median(time), medianMemory = median(memory);
    state.counters["files"] = double(files.size());
    // The times are in seconds per MiB, hence the factor 1e3; the peaks below are in bytes per MiB
    // and are divided by 1 << 20.
    state.counters["median_ms_per_MB"] = medianTime * 1e3;
    state.counters["worst_ms_per_MB"] = time[worstTime] * 1e3;
    state.counters["worst_over_median"] = time[worstTime] / medianTime;
    state.counters["median_peak_MB_per_MB"] = medianMemory / (1 << 20);
    state.counters["worst_peak_MB_per_MB"] = memory[worstMemory] / (1 << 20);
    state.SetLabel("slowest " + files[worstTime].name + "; most memory " + files[worstMemory].name);
    // Throughput uses the real file sizes, without the 16 KiB floor.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(total));
}

// The fixed count replaces the library's own choice of iterations, so each file's best time is the
// best of three passes over the whole set.
BENCHMARK_CAPTURE(BM_Set, corpus_check, false, Stage::Check)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Set, corpus_load, false, Stage::Load)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Set, hostile_check, true, Stage::Check)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Set, hostile_load, true, Stage::Load)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
