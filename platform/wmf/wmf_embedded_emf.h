// Reading back the enhanced metafile that a Windows metafile carries in META_ESCAPE MFCOMMENT
// records (the "WMFC" enhanced-metafile comment of the published WMF format; the writing side
// is platform/wmf/embedded_emf.h). Each record of the run holds, after the escape function
// and byte count: CommentIdentifier "WMFC", CommentType 1, Version 0x00010000, Checksum (16
// bits), Flags 0, CommentRecordCount, CurrentRecordSize, RemainingBytes (EMF bytes in the later
// records), EnhancedMetafileDataSize, and CurrentRecordSize bytes of the EMF.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavo::wmf {

struct EmbeddedEmf {
    const std::uint8_t* first = nullptr;  // the first chunk's data, for a one-chunk copy
    std::uint32_t size = 0;               // EnhancedMetafileDataSize
    std::uint32_t chunks = 0;
};

// The run is looked for among the first 64 records. True when every chunk of the run is there,
// in order, with one record count, one total size,
// byte counts that match their chunks and remaining counts that add up, flags 0, and the
// 16-bit word sum of the whole metafile (its first mtSize words) 0. Then `emf` (if given) gets
// the bytes. Anything else, or no run at all: false, and the caller converts the drawing.
bool FindEmbeddedEmf(const std::uint8_t* wmf, std::size_t size, EmbeddedEmf* info,
                     std::uint8_t* emf = nullptr);

}  // namespace kavo::wmf
