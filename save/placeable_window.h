// The window of a Windows metafile that goes behind a placeable header.
//
// kavo's platform writes a converted picture's window as its size in whole pixels, then scales
// it (META_SCALEWINDOWEXT) to the finer units it draws in, because readers size a plain WMF from
// its window record. Behind a placeable header the header gives the size, and some readers
// (Inkscape) take the window record but ignore the scaling, which drew the picture many times too
// large. So there the pair becomes the scaled window followed by a scaling by one: the same
// records, the same sizes and the same sum of words (the embedded EMF's checksum stays right).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavo::save {

// Rewrites the first META_SETWINDOWEXT of the metafile at `wmf` (`size` bytes, from its
// 18-byte header) when a META_SCALEWINDOWEXT that scales exactly that window follows it.
// Anything else is left as it is.
void NameScaledWindow(std::uint8_t* wmf, std::size_t size);

}  // namespace kavo::save
