// A listing of an enhanced metafile, one line per record: offset, type name, size and the
// record's main fields. What `kavo dump` prints for an EMF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kavo::emf {

// True when `data` starts like an EMF (EMR_HEADER and the " EMF" signature).
bool LooksLikeEmf(const std::uint8_t* data, std::size_t size);

// Appends the listing to `out`. A record whose content check fails is shown with the reason
// instead of its fields, as skipped, and the listing goes on; a file whose frames break is
// listed as far as they go, and ends with the fault. Answers whether the file stands (its
// frames are sound), as SetEnhMetaFileBits would take it.
bool DumpEmf(const std::uint8_t* data, std::size_t size, std::string* out);

}  // namespace kavo::emf
