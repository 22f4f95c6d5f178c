// A listing of an enhanced metafile, one line per record: offset, type name, size and the
// record's main fields. What `kavo dump` prints for an EMF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kavo::emf {

// True when `data` starts like an EMF (EMR_HEADER and the " EMF" signature).
bool LooksLikeEmf(const std::uint8_t* data, std::size_t size);

// Appends the listing to `out`. A damaged file is listed as far as its record frames go; a
// record whose content check fails is shown with the reason instead of its fields, and the
// listing ends with the first fault. Answers whether the file is a sound EMF.
bool DumpEmf(const std::uint8_t* data, std::size_t size, std::string* out);

}  // namespace kavo::emf
