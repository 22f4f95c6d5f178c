// A Windows metafile converted from an enhanced metafile, kept without the run of escape records
// that carries the enhanced metafile's own bytes (wmf/wmf_embedded_emf.h). The run is the larger
// part of most such WMFs and holds nothing but the picture's bytes, so it is written from those
// bytes when the WMF is written out, and a kept conversion does not hold the picture twice.
#pragma once

#include <cstdint>
#include <vector>

namespace kavo::engine {

struct WmfForm {
    // The WMF less the run: its header (which counts the run), then the records after the run.
    std::vector<std::uint8_t> rest;
    // The run goes right after the header: `runBytes` bytes carrying the first `emfBytes` bytes
    // of the picture. No run when runBytes is 0. The checksum is found when the WMF is written
    // out, from the bytes as they are copied.
    std::uint64_t runBytes = 0;
    std::uint64_t emfBytes = 0;

    std::uint64_t Size() const { return rest.size() + runBytes; }
};

}  // namespace kavo::engine
