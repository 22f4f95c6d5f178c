// ConvertRow throughput per pair of layouts, next to memcpy of the same bytes.
//
// Each pair converts the rows of a 4000-pixel-wide bitmap one after the other, the way the save
// driver does; bytes per second count the destination bytes, and BM_Memcpy/<pair> copies that
// many bytes per row, so the two rates compare directly. Goal: 24 -> 32 and 32 -> 32 at least
// half of memcpy's rate.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "pixel/scanline_converter.h"

namespace {

using kavo::pixel::kDestBits565;
using kavo::pixel::RowStride;
using kavo::pixel::ScanlineConverter;

constexpr std::int32_t kWidth = 4000;
constexpr std::int32_t kRows = 64;

struct Pair {
    std::int32_t sourceBits, destBits;
};

constexpr Pair kPairs[] = {
    {24, 32}, {32, 32}, {1, 32},  {4, 32},  {8, 32}, {64, 32},
    {24, 24}, {32, 24}, {8, 24},  {24, 16}, {8, 16}, {24, kDestBits565},
    {24, 48}, {64, 48}, {24, 64}, {64, 64}, {8, 1},  {8, 4},
    {1, 4},   {1, 8},   {4, 8},   {8, 8},   {4, 1},
};

std::int64_t DestRowBytes(std::int32_t destBits) {
    return RowStride(destBits == kDestBits565 ? 16 : destBits, kWidth, true);
}

void BM_ConvertRow(benchmark::State& state) {
    const auto sourceBits = static_cast<std::int32_t>(state.range(0));
    const auto destBits = static_cast<std::int32_t>(state.range(1));
    const bool reverse = state.range(2) != 0;
    std::vector<std::uint8_t> source(RowStride(sourceBits, kWidth, true) * kRows);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 131);
    std::vector<std::uint32_t> palette(256);
    for (int i = 0; i < 256; ++i) palette[i] = 0x01030507u * i;
    ScanlineConverter c(source.data(), kWidth, kRows, sourceBits, palette.data(), destBits, reverse,
                        false, true, true, 1);
    std::int32_t row = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.ConvertRow(row));
        benchmark::ClobberMemory();
        row = row + 1 == kRows ? 0 : row + 1;
    }
    state.SetBytesProcessed(state.iterations() * DestRowBytes(destBits));
}

void BM_Memcpy(benchmark::State& state) {
    const auto bytes =
        static_cast<std::size_t>(DestRowBytes(static_cast<std::int32_t>(state.range(1))));
    std::vector<std::uint8_t> source(bytes * kRows, 0x5A), dest(bytes);
    std::int32_t row = 0;
    for (auto _ : state) {
        std::memcpy(dest.data(), source.data() + std::size_t(row) * bytes, bytes);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
        row = row + 1 == kRows ? 0 : row + 1;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

void Pairs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"src", "dst", "rev"});
    for (const Pair& p : kPairs) b->Args({p.sourceBits, p.destBits, 0});
    b->Args({24, 32, 1});
    b->Args({32, 32, 1});
    b->Args({64, 64, 1});
}

BENCHMARK(BM_ConvertRow)->Apply(Pairs);
BENCHMARK(BM_Memcpy)->Apply(Pairs);

}  // namespace

BENCHMARK_MAIN();
