// EMF to WMF conversion speed (bytes and records per second of the EMF) on a large generated
// picture and on the largest corpus EMFs, with EMF validation of the same bytes beside it: the
// conversion into one buffer, without and with the embedded copy, and GetWinMetaFileBits as a
// caller makes it (the count, then the copy into the caller's buffer).
// Goal: at least 20 million records per second with the copy; peak memory within 1.5 times the
// input and the output together. "memory": the input, plus the most memory resident at once
// during one conversion above what was resident before it (the caller's buffer included), over
// input plus output. "allocated": the same with the most bytes that operator new holds at once,
// which counts reserved room that is never written (the output's growth room) as well.
// Run:
//   build/bench/bench_emf2wmf --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/emf/emf_reader.h"
#include "platform/engine/bytes.h"
#include "platform/engine/metrics.h"
#include "platform/gdi.h"
#include "platform/wmf/emf_to_wmf.h"
#include "tests/unit/hardening/allocation_probe.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put(Bytes& b, std::uint32_t v) {
    const std::size_t at = b.size();
    b.resize(at + 4);
    kavo::engine::Put32(b.data() + at, v);
}

// About 32 MiB of the records a drawing is made of: mapping, objects, lines, shapes, a bézier,
// text.
Bytes GeneratedEmf(std::uint32_t* records) {
    Bytes b(108, 0);
    kavo::engine::Put32(b.data(), EMR_HEADER);
    kavo::engine::Put32(b.data() + 4, 108);
    const std::int32_t header[] = {0, 0, 1000, 1000, 0, 0, 26458, 26458};
    for (int i = 0; i < 8; ++i) kavo::engine::Put32(b.data() + 8 + 4 * i, header[i]);
    kavo::engine::Put32(b.data() + 40, ENHMETA_SIGNATURE);
    kavo::engine::Put32(b.data() + 44, ENHMETA_VERSION);
    kavo::engine::Put16(b.data() + 56, 4);
    const std::int32_t dev[] = {1024, 768, 271, 203};
    for (int i = 0; i < 4; ++i) kavo::engine::Put32(b.data() + 72 + 4 * i, dev[i]);
    std::uint32_t n = 1;
    Put(b, EMR_SETMAPMODE), Put(b, 12), Put(b, MM_ANISOTROPIC);
    Put(b, EMR_SETWINDOWEXTEX), Put(b, 16), Put(b, 10000), Put(b, 10000);
    Put(b, EMR_SETVIEWPORTEXTEX), Put(b, 16), Put(b, 1000), Put(b, 1000);
    Put(b, EMR_CREATEPEN), Put(b, 28), Put(b, 1), Put(b, 0), Put(b, 20), Put(b, 0), Put(b, 0xFF);
    Put(b, EMR_SELECTOBJECT), Put(b, 12), Put(b, 1);
    n += 5;
    const std::size_t target = 32u << 20;
    while (b.size() < target) {
        Put(b, EMR_MOVETOEX), Put(b, 16), Put(b, 100), Put(b, 200);
        Put(b, EMR_LINETO), Put(b, 16), Put(b, 3000), Put(b, 4000);
        Put(b, EMR_POLYLINE16), Put(b, 40);
        for (int i = 0; i < 4; ++i) Put(b, 0);
        Put(b, 3), Put(b, 0), Put(b, 0x03E803E8), Put(b, 0x07D00000);
        Put(b, EMR_RECTANGLE), Put(b, 24), Put(b, 0), Put(b, 0), Put(b, 5000), Put(b, 5000);
        Put(b, EMR_POLYBEZIER16), Put(b, 44);
        for (int i = 0; i < 4; ++i) Put(b, 0);
        Put(b, 4), Put(b, 0), Put(b, 0x13880000), Put(b, 0x13881388), Put(b, 0x00001388);
        Put(b, EMR_SETTEXTCOLOR), Put(b, 12), Put(b, 0x00FF00);
        n += 6;
    }
    Put(b, EMR_EOF), Put(b, 20), Put(b, 0), Put(b, 16), Put(b, 20);
    ++n;
    kavo::engine::Put32(b.data() + 48, static_cast<std::uint32_t>(b.size()));
    kavo::engine::Put32(b.data() + 52, n);
    *records = n;
    return b;
}

std::uint32_t CountRecords(const Bytes& emf) {
    std::uint32_t n = 0;
    std::size_t at = 0;
    while (at + 8 <= emf.size()) {
        const std::uint32_t size = kavo::engine::Get32(emf.data() + at + 4);
        if (size < 8) break;
        ++n;
        at += size;
    }
    return n;
}

// A field of /proc/self/status, in bytes (0 where there is none).
std::size_t StatusBytes(const char* field) {
    std::size_t kib = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::size_t n = std::strlen(field);
        while (std::fgets(line, sizeof line, f)) {
            if (std::strncmp(line, field, n) == 0) {
                kib = std::strtoull(line + n, nullptr, 10);
                break;
            }
        }
        std::fclose(f);
    }
    return kib * 1024;
}

struct Peaks {
    std::size_t resident = 0, allocated = 0;
};

// Runs `fn` once and measures its peaks: resident memory above what was resident before (the
// kernel's high-water mark, reset first; free heap pages are handed back first so that reusing
// them cannot hide a peak) and the allocation probe's.
template <class Fn>
Peaks Measure(Fn fn) {
    malloc_trim(0);
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    const std::size_t before = StatusBytes("VmRSS:");
    const auto probe = kavo::test::ProbeAllocations(fn);
    const std::size_t high = StatusBytes("VmHWM:");
    return {high > before ? high - before : 0, probe.peak};
}

void Rates(benchmark::State& state, const Bytes& emf, std::uint32_t records, std::size_t output,
           const Peaks& peaks) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(emf.size()));
    state.counters["records/s"] =
        benchmark::Counter(double(records) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["output/input"] = double(output) / double(emf.size());
    const double whole = double(emf.size() + output);
    state.counters["memory"] = double(emf.size() + peaks.resident) / whole;
    state.counters["allocated"] = double(emf.size() + peaks.allocated) / whole;
}

void Convert(benchmark::State& state, const Bytes* emf, std::uint32_t records, bool embed) {
    std::vector<std::uint8_t> wmf;
    const auto display = kavo::engine::DisplayMetrics();
    auto once = [&] {
        return kavo::wmfrec::ConvertEmfToWmf(emf->data(), emf->size(), display, MM_ANISOTROPIC,
                                             embed, &wmf);
    };
    for (auto _ : state) {
        if (!once()) {
            state.SkipWithError("conversion failed");
            return;
        }
        benchmark::DoNotOptimize(wmf.data());
    }
    std::vector<std::uint8_t>().swap(wmf);
    const Peaks peaks = Measure([&] { once(); });
    Rates(state, *emf, records, wmf.size(), peaks);
}

// The count, then the copy into the caller's buffer, which the caller keeps from one call to
// the next (a fresh buffer's page faults are the caller's); the measured run makes a new one.
void WinMetaFileBits(benchmark::State& state, const Bytes* emf, std::uint32_t records) {
    HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(emf->size()), emf->data());
    if (!h) {
        state.SkipWithError("the picture was refused");
        return;
    }
    std::vector<std::uint8_t> buffer;
    UINT n = 0;
    auto once = [&] {
        n = GetWinMetaFileBits(h, 0, nullptr, MM_ANISOTROPIC, nullptr);
        if (n == 0) return false;
        if (buffer.size() < n) buffer.resize(n);
        return GetWinMetaFileBits(h, n, buffer.data(), MM_ANISOTROPIC, nullptr) == n;
    };
    for (auto _ : state) {
        if (!once()) {
            state.SkipWithError("conversion failed");
            DeleteEnhMetaFile(h);
            return;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    std::vector<std::uint8_t>().swap(buffer);
    const Peaks peaks = Measure([&] { once(); });
    DeleteEnhMetaFile(h);
    Rates(state, *emf, records, n, peaks);
}

void Validate(benchmark::State& state, const Bytes* emf, std::uint32_t records) {
    for (auto _ : state) {
        if (!kavo::emf::ValidateEmf(emf->data(), emf->size())) {
            state.SkipWithError("the picture was refused");
            return;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(emf->size()));
    state.counters["records/s"] =
        benchmark::Counter(double(records) * state.iterations(), benchmark::Counter::kIsRate);
}

// The largest EMFs of the corpus that kavo reads.
std::vector<std::pair<std::string, Bytes>> LargestCorpusEmfs(std::size_t count) {
    std::vector<std::pair<std::string, Bytes>> out;
    const std::string dir = KAVO_CORPUS_DIR;
    std::ifstream manifest(dir + "/MANIFEST.tsv");
    std::string line;
    std::vector<std::pair<std::size_t, std::string>> sized;
    std::getline(manifest, line);
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string path, sha, bytes, kind;
        std::getline(fields, path, '\t');
        std::getline(fields, sha, '\t');
        std::getline(fields, bytes, '\t');
        std::getline(fields, kind, '\t');
        if (kind == "emf" && path.find("corrupted") == std::string::npos) {
            sized.emplace_back(std::stoul(bytes), path);
        }
    }
    std::sort(sized.rbegin(), sized.rend());
    for (const auto& [size, path] : sized) {
        if (out.size() == count) break;
        std::ifstream f(dir + "/" + path, std::ios::binary);
        Bytes b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (!kavo::emf::ValidateEmf(b.data(), b.size())) continue;
        out.emplace_back(path, std::move(b));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    static std::uint32_t generatedRecords = 0;
    static const Bytes generated = GeneratedEmf(&generatedRecords);
    benchmark::RegisterBenchmark("emf2wmf/generated", Convert, &generated, generatedRecords, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("emf2wmf/generated/embedded", Convert, &generated,
                                 generatedRecords, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("GetWinMetaFileBits/generated", WinMetaFileBits, &generated,
                                 generatedRecords)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("validate/generated", Validate, &generated, generatedRecords)
        ->Unit(benchmark::kMillisecond);
    static const auto corpus = LargestCorpusEmfs(4);
    for (const auto& [name, bytes] : corpus) {
        const std::uint32_t n = CountRecords(bytes);
        benchmark::RegisterBenchmark(("emf2wmf/" + name).c_str(), Convert, &bytes, n, true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("GetWinMetaFileBits/" + name).c_str(), WinMetaFileBits,
                                     &bytes, n)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("validate/" + name).c_str(), Validate, &bytes, n)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
