// Drawing a picture into a PNG, SVG or PDF file: the canvas, its background, the raster device
// and the writer of each format. The file appears whole or not at all: it is written beside its
// final name and renamed over it once complete.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "draw/draw_api.h"
#include "draw/picture.h"
#include "platform/engine/device.h"

// Cairo's surface, named as cairo.h names it, so that users of this header need not include it.
typedef struct _cairo_surface cairo_surface_t;

namespace kavo::draw {

enum class OutputFormat { Png, Svg, Pdf };

struct RenderSettings {
    int width = 0, height = 0;  // canvas, device pixels
    double dpi = 96;            // the resolution the PNG records and the vector page's scale
    bool exact = false;
    bool transparent = false;
    std::uint32_t background = 0xFFFFFF;  // 0xRRGGBB
    // The most threads drawing bands of the canvas at once; 0: as many as the processors this
    // process may use (see band_plan.h). The pixels are the same for any number.
    int threads = 0;
    // Sees every record before the device does; answering false stops the drawing (the
    // render then fails with "interrupted" and no file is written).
    std::function<bool(std::uint64_t recordBytes)> progress;
};

// The format a file name asks for (.png, .svg, .pdf, any case); false for any other.
KAVO_DRAW_API bool FormatOfName(const std::string& path, OutputFormat* format);

enum class RenderResult { Ok, PlayFailed, Interrupted, WriteFailed, TooLarge };

// Writes the drawing to `out` (a file the caller opened for writing; it is flushed, not closed).
KAVO_DRAW_API RenderResult RenderToStream(const Picture& picture, const RenderSettings& settings,
                                          OutputFormat format, std::FILE* out, std::string* why);

// The same into a new file beside `path`, renamed over it once complete.
KAVO_DRAW_API RenderResult RenderToFile(const Picture& picture, const RenderSettings& settings,
                          OutputFormat format, const std::string& path, std::string* why);

// Draws into a new image surface (ARGB32), for callers that want the pixels.
// The caller destroys the surface; null when the canvas is too large.
KAVO_DRAW_API cairo_surface_t* RenderToImage(const Picture& picture, const RenderSettings& settings,
                               bool* played, bool* interrupted = nullptr);

}  // namespace kavo::draw
