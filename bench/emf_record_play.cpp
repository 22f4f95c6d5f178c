// Recording and playback speed of the EMF engine, in records per second.
//   bench_emf_record_play                      all
//   bench_emf_record_play --benchmark_filter=Record
// The design goal is tens of millions of records per second, with no allocation per record.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/engine/bytes.h"
#include "platform/engine/emf_player.h"
#include "platform/engine/emf_recorder.h"
#include "platform/gdi.h"

namespace {

using kavo::engine::Put32;

// Records per iteration in each benchmark here. The recording loops step by however many records
// one pass writes, so this has to stay a multiple of 8 for the item counts to hold.
constexpr int kRecords = 1000000;

// A small drawing record as the players emit it: EMR_POLYLINE16 of two points.
struct Poly16 {
    // The zero fill also supplies the bounds at bytes 8 to 23, which are never written afterwards.
    // The constructor sets type, size and point count once, so only the points change between
    // emits.
    std::uint8_t b[36] = {};
    Poly16() {
        Put32(b, EMR_POLYLINE16);
        Put32(b + 4, sizeof b);
        Put32(b + 24, 2);
    }
    // Packs each point as x in the low 16 bits and y in the high 16 bits. The masks keep x within
    // 0..1023 and y within 0..511 however large i grows: i = 600 gives (600, 88) and (607, 91).
    void Points(int i) {
        Put32(b + 28, static_cast<std::uint32_t>((i & 1023) | ((i & 511) << 16)));
        Put32(b + 32, static_cast<std::uint32_t>(((i + 7) & 1023) | (((i + 3) & 511) << 16)));
    }
};

// Creating the recorder and finishing the picture are inside the timed loop, so their cost is
// spread over the million records.
void BM_RecordEmittedRecords(benchmark::State& state) {
    Poly16 rec;
    std::uint8_t rect[24] = {};
    Put32(rect, EMR_RECTANGLE);
    Put32(rect + 4, sizeof rect);
    for (auto _ : state) {
        auto r = kavo::engine::EmfRecorder::Create(kavo::engine::DisplayMetrics(), nullptr);
        // Steps by 2 because each pass emits two records, a polyline and a rectangle.
        for (int i = 0; i < kRecords; i += 2) {
            rec.Points(i);
            r->Emit(rec.b, sizeof rec.b);
            // Only left (byte 8) and right (byte 16) are patched; top and bottom stay zero.
            Put32(rect + 8, static_cast<std::uint32_t>(i & 1023));
            Put32(rect + 16, static_cast<std::uint32_t>((i & 1023) + 10));
            r->Emit(rect, sizeof rect);
        }
        benchmark::DoNotOptimize(r->Finish());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_RecordEmittedRecords)->Unit(benchmark::kMillisecond);

// The same through the DC calls, each of which looks its handle up in the registry.
void BM_RecordThroughDcCalls(benchmark::State& state) {
    for (auto _ : state) {
        HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
        for (int i = 0; i < kRecords; ++i) Rectangle(dc, i & 1023, 0, (i & 1023) + 10, 10);
        HENHMETAFILE h = CloseEnhMetaFile(dc);
        // Closing the DC yields a picture handle that the caller owns, so without this delete
        // every iteration would leave a picture of a million calls behind.
        DeleteEnhMetaFile(h);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_RecordThroughDcCalls)->Unit(benchmark::kMillisecond);

// A large picture of mixed records: state, objects, drawing.
std::vector<std::uint8_t> LargePicture() {
    auto r = kavo::engine::EmfRecorder::Create(kavo::engine::DisplayMetrics(), nullptr);
    Poly16 poly;
    std::uint8_t brush[24] = {}, select[12] = {}, del[12] = {}, color[12] = {};
    Put32(brush, EMR_CREATEBRUSHINDIRECT);
    Put32(brush + 4, sizeof brush);
    Put32(select, EMR_SELECTOBJECT);
    Put32(select + 4, sizeof select);
    Put32(del, EMR_DELETEOBJECT);
    Put32(del + 4, sizeof del);
    Put32(color, EMR_SETTEXTCOLOR);
    Put32(color + 4, sizeof color);
    // One pass emits 8 records: create, select, four polylines, text colour, delete. 125,000
    // passes therefore make kRecords.
    for (int i = 0; i < kRecords; i += 8) {
        // The same slot goes into the create, select and delete records, which ties the three to
        // one object.
        const std::uint32_t slot = r->AllocObjectIndex();
        Put32(brush + 8, slot);
        r->Emit(brush, sizeof brush);
        Put32(select + 8, slot);
        r->Emit(select, sizeof select);
        for (int k = 0; k < 4; ++k) {
            poly.Points(i + k);
            r->Emit(poly.b, sizeof poly.b);
        }
        r->Emit(color, sizeof color);
        Put32(del + 8, slot);
        r->Emit(del, sizeof del);
    }
    return r->Finish();
}

// The picture and its placement are built once, outside the timing. Each iteration plays into a
// new recorder, so the rate covers playback and re-recording together.
void BM_PlayIntoRectangle(benchmark::State& state) {
    const std::vector<std::uint8_t> picture = LargePicture();
    const RECT rect{10, 10, 500, 400};
    const auto placement = kavo::engine::PlacementForRect(picture.data(), picture.size(), rect);
    for (auto _ : state) {
        auto target = kavo::engine::EmfRecorder::Create(kavo::engine::DisplayMetrics(), nullptr);
        kavo::engine::PlayEnhRecords(picture.data(), picture.size(), {}, *target, placement);
        benchmark::DoNotOptimize(target->Finish());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(picture.size()));
}
BENCHMARK(BM_PlayIntoRectangle)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
