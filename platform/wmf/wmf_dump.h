// A listing of a Windows metafile or a placeable metafile, one line per record: offset, name,
// size in words and the record's main fields; what a comment escape carries (a chunk of an
// embedded EMF, text). What `kavo dump` prints for a WMF or an APM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kavo::wmf {

// True when `data` starts like a placeable metafile (its key) or a METAHEADER.
bool LooksLikeWmf(const std::uint8_t* data, std::size_t size);

// Appends the listing to `out`: the placeable header first when there is one, then the
// METAHEADER, then the records. A damaged file is listed as far as its record frames go; a
// record whose content check fails shows the reason. Answers whether the file is sound (its
// frames hold, no record is faulty and, for an APM, the checksum is right).
bool DumpWmf(const std::uint8_t* data, std::size_t size, std::string* out);

}  // namespace kavo::wmf
