// A metafile to draw: EMF, WMF or APM bytes, their natural size on a canvas, and playing them
// onto a canvas the way the platform's PlayEnhMetaFile and PlayMetaFile do (the picture's
// frame stretched onto the canvas rectangle).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "draw/draw_api.h"
#include "platform/engine/device.h"

namespace kavo::draw {

struct Picture {
    enum class Kind { Emf, Wmf, Apm };
    Kind kind = Kind::Emf;
    std::vector<std::uint8_t> bytes;  // the EMF, or the WMF without its placeable header
    std::vector<std::uint32_t> skipped;  // EMF records whose content failed its check
    // The frame: EMF rclFrame (hundredths of a millimetre), the placeable bounding box, or a
    // plain WMF's first window extent (logical units at 96 per inch, as there is no other).
    double frameWidth = 0, frameHeight = 0;  // inches
    std::int32_t boxLeft = 0, boxTop = 0, boxWidth = 0, boxHeight = 0;  // APM / WMF window
};

// Reads the bytes as a picture the engine accepts; `why` says what is wrong otherwise.
KAVO_DRAW_API bool OpenPicture(std::vector<std::uint8_t> bytes, Picture* out, std::string* why);

// The canvas the picture's frame covers at `dpi` (at least one pixel a side).
KAVO_DRAW_API void NaturalSize(const Picture& picture, double dpi, int* width, int* height);

// Plays the picture onto a `width` x `height` canvas of `device` (device pixels, MM_TEXT).
// Answers false when the engine refuses to play it.
KAVO_DRAW_API bool PlayPicture(const Picture& picture, engine::Device& device, int width, int height);

}  // namespace kavo::draw
