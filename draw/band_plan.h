// How many bands of canvas rows one render draws at once, each on its own thread. Every band
// plays the whole picture onto its own rows (the device clips the rest away), so the pixels are
// those of a single pass (in smooth drawing, an anti-aliased edge that a band cuts may round a
// level or few apart); what it costs is one copy of the drawing state per band, and one
// decoded copy of each bitmap, so pictures that carry bitmaps keep to one band. So do those with
// text: Cairo 1.16 places a glyph that a band's edge cuts a row apart from where it places it
// whole, and the bands would show the seam.
#pragma once

#include "draw/picture.h"

namespace kavo::draw {

// Bands for a `rows`-row canvas on `cpus` processors (0: those this process may run on).
int BandCount(const Picture& picture, int rows, int cpus = 0);

// Whether the picture has a record that carries a bitmap (blits, DIB and pattern brushes) or
// text, which keep it to one band.
bool KeepsToOnePass(const Picture& picture);

}  // namespace kavo::draw
