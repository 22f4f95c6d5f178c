// WMF validation and WMF -> EMF conversion (SetWinMetaFileBits), in bytes and records per
// second, on a large generated WMF and on the largest WMFs of the corpus; the EMF validation of
// the converted picture (SetEnhMetaFileBits) runs beside them for comparison. Goal: conversion at
// 5 million records per second or more, with the output a small multiple of the input
// (the "out/in" counter).
//
//   build/bench/bench_wmf_convert --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/wmf/wmf_reader.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Grows a WMF image as little-endian 16-bit words, so the size of b stays even and half of it is
// the length in words. Only Record raises records; header words written with W16 are not counted.
class Writer {
public:
    void W16(int v) {
        b.push_back(std::uint8_t(v));
        b.push_back(std::uint8_t(v >> 8));
    }
    void W32(std::uint32_t v) {
        W16(int(v & 0xFFFF));
        W16(int(v >> 16));
    }
    // The size field counts 16-bit words and includes itself (2) and the function number (1): a
    // record with four parameters says 7.
    void Record(WORD f, std::initializer_list<int> words) {
        W32(std::uint32_t(3 + words.size()));
        W16(f);
        for (int w : words) W16(w);
        ++records;
    }
    Bytes b;
    std::size_t records = 0;
};

// A drawing of the mix real pictures have: mapping, objects made and dropped, polygons, lines,
// rectangles, text.
Bytes Generated(std::size_t groups, std::size_t* records) {
    Writer w;
    // Nine words reserve the 18 header bytes, because the total size is known only after the last
    // record.
    for (int i = 0; i < 9; ++i) w.W16(0);  // header, filled below
    w.Record(META_SETMAPMODE, {MM_ANISOTROPIC});
    w.Record(META_SETWINDOWORG, {0, 0});
    w.Record(META_SETWINDOWEXT, {10000, 10000});
    for (std::size_t g = 0; g < groups; ++g) {
        // Both stay in 0 to 8999, so even the line's +100 ends inside the 10000 window.
        int x = int(g % 9000), y = int((g * 7) % 9000);
        // A new object takes the lowest free slot: the pen gets 0 and the brush 1. The two deletes
        // at the end of the group free both, so these indexes hold in every group.
        w.Record(META_CREATEPENINDIRECT, {0, 1, 0, int(g & 0xFFFF), 0});
        w.Record(META_SELECTOBJECT, {0});
        w.Record(META_CREATEBRUSHINDIRECT, {0, int(g * 3 & 0xFFFF), 0, 0});
        w.Record(META_SELECTOBJECT, {1});
        // Parameters run last to first: bottom, right, top, left. The polygon below instead has
        // its count, then points as x, y.
        w.Record(META_RECTANGLE, {y + 50, x + 80, y, x});
        w.Record(META_MOVETO, {y, x});
        w.Record(META_LINETO, {y + 100, x + 100});
        w.Record(META_POLYGON, {4, x, y, x + 40, y, x + 40, y + 40, x, y + 40});
        // Two characters share a word, the first in the low byte, so the bytes read "abcd".
        w.Record(META_TEXTOUT, {4, 'a' | ('b' << 8), 'c' | ('d' << 8), y, x});
        w.Record(META_DELETEOBJECT, {0});
        w.Record(META_DELETEOBJECT, {1});
    }
    w.Record(META_EOF, {});
    std::size_t words = w.b.size() / 2;
    // Type 1, a header of 9 words, version 0x0300. With 100000 groups the file has 6800026 words,
    // so the size needs all four bytes set below.
    std::uint8_t h[18] = {1, 0, 9, 0, 0, 3};
    h[6] = std::uint8_t(words);
    h[7] = std::uint8_t(words >> 8);
    h[8] = std::uint8_t(words >> 16);
    h[9] = std::uint8_t(words >> 24);
    // Object slots in use at once: the pen and the brush.
    h[10] = 2;
    // Three words of size and function, one count and eight coordinates make 12. A longer record
    // added above must raise this.
    h[12] = 12;  // the polygon, the largest record
    std::copy(h, h + 18, w.b.begin());
    *records = w.records;
    return w.b;
}

struct Input {
    std::string name;
    Bytes bytes;
    std::size_t records = 0;
};

std::vector<Input> LargestCorpusWmfs(std::size_t count) {
    std::vector<Input> out;
    std::ifstream manifest(std::string(KAVO_CORPUS_DIR) + "/MANIFEST.tsv");
    std::string line;
    // Drops the manifest's heading row.
    std::getline(manifest, line);
    while (std::getline(manifest, line)) {
        std::stringstream ss(line);
        std::vector<std::string> cols;
        std::string c;
        while (std::getline(ss, c, '\t')) cols.push_back(c);
        if (cols.size() < 11 || (cols[3] != "wmf" && cols[3] != "apm") || cols[10] == "yes") {
            continue;
        }
        std::ifstream f(std::string(KAVO_CORPUS_DIR) + "/" + cols[0], std::ios::binary);
        Bytes b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // The placeable header takes 22 bytes; the plain WMF header that the check and the
        // conversion read follows it.
        if (cols[3] == "apm" && b.size() > 22) b.erase(b.begin(), b.begin() + 22);
        kavo::wmf::WmfCheck check = kavo::wmf::CheckWmf(b.data(), b.size());
        if (!check.ok) continue;
        out.push_back({cols[0], std::move(b), check.records});
    }
    // Largest means most records, not most bytes.
    std::sort(out.begin(), out.end(),
              [](const Input& a, const Input& b) { return a.records > b.records; });
    if (out.size() > count) out.resize(count);
    return out;
}

void Rates(benchmark::State& state, std::size_t bytes, std::size_t records) {
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes));
    state.counters["records/s"] = benchmark::Counter(double(state.iterations() * records),
                                                     benchmark::Counter::kIsRate);
}

void Validate(benchmark::State& state, const Input& in) {
    for (auto _ : state) {
        auto c = kavo::wmf::CheckWmf(in.bytes.data(), in.bytes.size());
        benchmark::DoNotOptimize(c.ok);
    }
    Rates(state, in.bytes.size(), in.records);
}

Bytes Converted(const Input& in) {
    METAFILEPICT mfp{MM_ISOTROPIC, 0, 0, nullptr};
    HENHMETAFILE h = SetWinMetaFileBits(UINT(in.bytes.size()), in.bytes.data(), nullptr, &mfp);
    // The call with a null buffer only returns the size, and the second fills the buffer. The
    // result is a copy, so the handle can go.
    Bytes out(GetEnhMetaFileBits(h, 0, nullptr));
    GetEnhMetaFileBits(h, UINT(out.size()), out.data());
    DeleteEnhMetaFile(h);
    return out;
}

void Convert(benchmark::State& state, const Input& in) {
    METAFILEPICT mfp{MM_ISOTROPIC, 0, 0, nullptr};
    for (auto _ : state) {
        HENHMETAFILE h =
            SetWinMetaFileBits(UINT(in.bytes.size()), in.bytes.data(), nullptr, &mfp);
        if (!h) {
            state.SkipWithError("conversion failed");
            return;
        }
        // Deleting inside the loop keeps one picture alive at a time, and its cost counts in the
        // measured rate.
        DeleteEnhMetaFile(h);
    }
    Rates(state, in.bytes.size(), in.records);
    // Converts once more after the timed loop, just to learn the output size.
    state.counters["out/in"] = double(Converted(in).size()) / double(in.bytes.size());
}

void ValidateEmf(benchmark::State& state, const Input& in) {
    Bytes emf = Converted(in);
    for (auto _ : state) {
        HENHMETAFILE h = SetEnhMetaFileBits(UINT(emf.size()), emf.data());
        benchmark::DoNotOptimize(h);
        DeleteEnhMetaFile(h);
    }
    // Bytes are the EMF's, but records are the source WMF's, so records/s compares directly with
    // the other two benchmarks.
    Rates(state, emf.size(), in.records);
}

std::vector<Input>& Inputs() {
    // Built on the first call. The registered lambdas keep references to the elements, so the
    // vector must not grow or be reordered afterwards.
    static std::vector<Input> inputs = [] {
        std::vector<Input> v;
        Input big;
        big.name = "generated";
        big.bytes = Generated(100000, &big.records);
        v.push_back(std::move(big));
        for (auto& c : LargestCorpusWmfs(3)) v.push_back(std::move(c));
        return v;
    }();
    return inputs;
}

// Its initialiser registers the benchmarks before main runs, since their names depend on the
// corpus. Generating, reading and checking the inputs therefore happens at every start, whatever
// benchmarks are selected.
const bool kRegistered = [] {
    for (const Input& in : Inputs()) {
        benchmark::RegisterBenchmark(("WmfValidate/" + in.name).c_str(),
                                     [&in](benchmark::State& s) { Validate(s, in); });
        benchmark::RegisterBenchmark(("WmfToEmf/" + in.name).c_str(),
                                     [&in](benchmark::State& s) { Convert(s, in); });
        benchmark::RegisterBenchmark(("EmfValidate/" + in.name).c_str(),
                                     [&in](benchmark::State& s) { ValidateEmf(s, in); });
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
