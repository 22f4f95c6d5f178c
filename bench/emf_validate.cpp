// Validation speed beside memcpy of the same bytes: the checks alone (every record's frame and
// content), SetEnhMetaFileBits (the checks and the copy into the picture's own memory), and
// memcpy into warm memory and into fresh memory (what any copy into a new picture costs).
// Goal: validation at a quarter of memcpy's rate or more on a large file of small records.
// Run:
//   build/bench/bench_emf_validate --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/emf/emf_reader.h"
#include "platform/engine/bytes.h"
#include "platform/gdi.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put(Bytes& b, std::uint32_t v) {
    const std::size_t at = b.size();
    b.resize(at + 4);
    kavo::engine::Put32(b.data() + at, v);
}

// About 64 MiB of small drawing records: the shapes a real drawing is made of, in a mix.
Bytes GeneratedEmf() {
    Bytes b(108, 0);
    kavo::engine::Put32(b.data(), EMR_HEADER);
    kavo::engine::Put32(b.data() + 4, 108);
    kavo::engine::Put32(b.data() + 40, ENHMETA_SIGNATURE);
    kavo::engine::Put16(b.data() + 56, 4);
    const std::size_t target = 64u << 20;
    std::uint32_t records = 1;
    while (b.size() < target) {
        Put(b, EMR_SELECTOBJECT), Put(b, 12), Put(b, 0x80000000 | BLACK_PEN);
        Put(b, EMR_MOVETOEX), Put(b, 16), Put(b, 10), Put(b, 20);
        Put(b, EMR_LINETO), Put(b, 16), Put(b, 30), Put(b, 40);
        Put(b, EMR_POLYLINE16), Put(b, 40);
        for (int i = 0; i < 4; ++i) Put(b, i * 10);
        Put(b, 3), Put(b, 0), Put(b, 0x000A000A), Put(b, 0x00140000);
        Put(b, EMR_RECTANGLE), Put(b, 24), Put(b, 0), Put(b, 0), Put(b, 50), Put(b, 50);
        records += 5;
    }
    Put(b, EMR_EOF), Put(b, 20), Put(b, 0), Put(b, 16), Put(b, 20);
    kavo::engine::Put32(b.data() + 48, static_cast<std::uint32_t>(b.size()));
    kavo::engine::Put32(b.data() + 52, records + 1);
    return b;
}

// The checks alone: every record's frame and content, no copy.
void Validate(benchmark::State& state, const Bytes* emf) {
    for (auto _ : state) {
        if (!kavo::emf::ValidateEmf(emf->data(), emf->size())) {
            state.SkipWithError("the picture was refused");
            return;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(emf->size()));
}

// The whole call: the checks, then the copy into the new picture's own (fresh) memory.
void SetBits(benchmark::State& state, const Bytes* emf) {
    for (auto _ : state) {
        HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(emf->size()), emf->data());
        if (!h) {
            state.SkipWithError("the picture was refused");
            return;
        }
        DeleteEnhMetaFile(h);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(emf->size()));
}

void Memcpy(benchmark::State& state, const Bytes* emf) {
    Bytes out(emf->size());
    for (auto _ : state) {
        std::memcpy(out.data(), emf->data(), emf->size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(emf->size()));
}

// What any copy into a new picture's memory costs: a fresh allocation each time, its pages
// faulted in by the copy, then released. The fair measure for SetEnhMetaFileBits.
void MemcpyFresh(benchmark::State& state, const Bytes* emf) {
    for (auto _ : state) {
        std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[emf->size()]);
        std::memcpy(out.get(), emf->data(), emf->size());
        benchmark::DoNotOptimize(out.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(emf->size()));
}

// The largest EMFs of the corpus that are read.
std::vector<std::pair<std::string, Bytes>> LargestCorpusEmfs(std::size_t count) {
    std::vector<std::pair<std::string, Bytes>> files;
    std::ifstream manifest(std::string(KAVO_CORPUS_DIR) + "/MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);
    while (std::getline(manifest, line)) {
        std::vector<std::string> cols;
        std::stringstream ss(line);
        std::string col;
        while (std::getline(ss, col, '\t')) cols.push_back(col);
        if (cols.size() < 11 || cols[3] != "emf" || cols[10] == "yes") continue;
        std::ifstream f(std::string(KAVO_CORPUS_DIR) + "/" + cols[0], std::ios::binary);
        Bytes bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (!kavo::emf::ValidateEmf(bytes.data(), bytes.size())) continue;
        files.emplace_back(cols[0], std::move(bytes));
    }
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
    if (files.size() > count) files.resize(count);
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    static const Bytes generated = GeneratedEmf();
    benchmark::RegisterBenchmark("validate/generated_64MiB", Validate, &generated);
    benchmark::RegisterBenchmark("SetEnhMetaFileBits/generated_64MiB", SetBits, &generated);
    benchmark::RegisterBenchmark("memcpy/generated_64MiB", Memcpy, &generated);
    benchmark::RegisterBenchmark("memcpy_fresh/generated_64MiB", MemcpyFresh, &generated);
    static const auto corpus = LargestCorpusEmfs(3);
    for (const auto& [name, bytes] : corpus) {
        benchmark::RegisterBenchmark(("validate/" + name).c_str(), Validate, &bytes);
        benchmark::RegisterBenchmark(("SetEnhMetaFileBits/" + name).c_str(), SetBits, &bytes);
        benchmark::RegisterBenchmark(("memcpy/" + name).c_str(), Memcpy, &bytes);
        benchmark::RegisterBenchmark(("memcpy_fresh/" + name).c_str(), MemcpyFresh, &bytes);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
