// The engine's named limits, in one place. A file whose declared sizes exceed one of them gets
// the failure answer without the allocation. Each value says why it is what it is.
#pragma once

#include <cstdint>

namespace kavo::engine::limits {

// Largest metafile the engine takes (bytes): the formats' own size fields are 32-bit, and the
// module's streams measure sizes in 32 bits; anything larger cannot be a valid file.
constexpr std::uint64_t kMaxMetafileBytes = 0xFFFFFFFFu;

// Deepest SaveDC stack a recorder keeps. Real pictures nest a few levels; a hostile one can
// push one state per 8-byte record, which would otherwise make state memory quadratic in
// nothing but the file's length.
constexpr int kMaxSaveDepth = 1024;

// Largest object table (EMF nHandles is 16-bit; WMF mtNoObjects is 16-bit).
constexpr std::uint32_t kMaxObjects = 0xFFFF;

}  // namespace kavo::engine::limits
