// How many bands of canvas rows one render draws at once, each on its own thread. Every band
// plays the whole picture onto its own rows (the device clips the rest away), so the pixels are
// those of a single pass; what it costs is one copy of the drawing state per band, and one
// decoded copy of each bitmap, so pictures that carry bitmaps keep to one band.
#pragma once

#include "draw/picture.h"

namespace kavo::draw {

// Bands for a `rows`-row canvas on `cpus` processors (0: those this process may run on).
int BandCount(const Picture& picture, int rows, int cpus = 0);

// Whether the picture has a record that carries a bitmap (blits, DIB and pattern brushes).
bool CarriesBitmaps(const Picture& picture);

}  // namespace kavo::draw
