// The engine's named limits, in one place. A file whose declared sizes exceed one of them gets
// the failure answer without the allocation. Each value says why it is what it is.
//
// Most declared sizes are bounded twice: by the bytes that are really there (every count, offset
// and size is checked against the record and the buffer, in 64-bit arithmetic, before anything is
// read or allocated) and by the limit below. The first bound keeps reads in range; the second
// keeps the work and memory of one well-backed but absurd record within what a picture needs.
#pragma once

#include <cstdint>

namespace kavo::engine::limits {

// Largest metafile the engine takes (bytes): the formats' own size fields are 32-bit, and the
// module's streams measure sizes in 32 bits; anything larger cannot be a valid file.
constexpr std::uint64_t kMaxMetafileBytes = 0xFFFFFFFFu;

// Largest single record (bytes). The biggest records real files hold are bitmap records, whose
// bits are bounded by kMaxBitmapBytes; a record of more than 1 GiB is no picture anyone draws,
// and every conversion copies a record at least once. A WMF record's size is a 32-bit count of
// 16-bit words, so its byte size is computed in 64 bits before it meets this limit.
constexpr std::uint64_t kMaxRecordBytes = 1ull << 30;

// Most points in one drawing record (EMF counts are 32-bit; WMF counts are 16-bit and stay far
// below). 16 Mi points is a 128 MiB record of 32-bit points, a thousand times any real polyline;
// the recorders' bounds and the WMF converter's coordinate work are per point.
constexpr std::uint32_t kMaxPoints = 1u << 24;

// Most polygons or polylines in one poly-polygon record. Each one needs a 32-bit count in the
// record and at least one point, so this keeps the count array within the point limit.
constexpr std::uint32_t kMaxPolygons = 1u << 20;

// Largest bitmap width or height (pixels) and bit count (bytes) a DIB may declare. A row of
// 2^18 pixels at 64 bits per pixel is 2 MiB, so stride arithmetic never nears 32 bits; 512 MiB
// of bits is an 11585 x 11585 picture at 32 bits per pixel, more than the 32-bit hosts that the
// formats were made for can hold twice (the bits and the converted copy).
constexpr std::int64_t kMaxBitmapDimension = 1 << 18;
constexpr std::uint64_t kMaxBitmapBytes = 1ull << 29;

// Most colour-table entries a DIB handed to a DC call may declare. A file's table is bounded by
// the bytes of its record; a caller's BITMAPINFO comes without a length, so its table is read as
// long as the header says, up to this. The pixels name at most 256 entries (8 bits); 2^16 is the
// most any palette holds (its counts are 16-bit), so no sound table is longer.
constexpr std::uint64_t kMaxDibColors = 1u << 16;

// Deepest SaveDC stack a recorder keeps. Real pictures nest a few levels; a hostile one can
// push one state per 8-byte record, which would otherwise make state memory quadratic in
// nothing but the file's length.
constexpr int kMaxSaveDepth = 1024;

// Largest object table (EMF nHandles is 16-bit; WMF mtNoObjects is 16-bit).
constexpr std::uint32_t kMaxObjects = 0xFFFF;

// Line segments a flattened cubic bézier becomes at most (EMF to WMF: WMF has no curves). 32
// keeps a curve within a pixel of the original at any size a 16-bit coordinate space allows.
constexpr std::uint32_t kMaxFlattenSegments = 32;

// The output of a conversion or playback (WMF to EMF, EMF to WMF, a picture played into a
// recording) grows with its input at most by kMaxOutputGrowth, plus kOutputSlackBytes for the
// headers and the mapping records a conversion adds. The worst real growth is a flattened curve
// (12 bytes of EMF to 32 WMF points) and a WMF font record (24 bytes) becoming the EMF form
// (104 or 332 bytes). A conversion whose output would pass this bound fails instead of writing
// gigabytes from a small file (a region selected again and again, say).
constexpr std::uint64_t kMaxOutputGrowth = 32;
constexpr std::uint64_t kOutputSlackBytes = 1u << 20;

constexpr std::uint64_t MaxConvertedBytes(std::uint64_t inputBytes) {
    const std::uint64_t bound = inputBytes * kMaxOutputGrowth + kOutputSlackBytes;
    return bound < kMaxMetafileBytes ? bound : kMaxMetafileBytes;
}

}  // namespace kavo::engine::limits
