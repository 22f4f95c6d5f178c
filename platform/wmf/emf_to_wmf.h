// EMF to WMF: the picture played into a WMF recorder, after the escape records that carry the
// EMF itself. What GetWinMetaFileBits answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/engine/affine.h"
#include "platform/engine/metrics.h"
#include "platform/engine/wmf_form.h"
#include "platform/wmf/output_grid.h"

namespace kavo::wmfrec {

// Where the picture lands in the WMF.
struct WmfPlacement {
    engine::Affine toOutput;                      // the picture's device units to WMF logical units
    std::int16_t windowExtX = 0, windowExtY = 0;  // the frame in WMF logical units
    // The frame in reference pixels, when the grid is finer than that: written as the window
    // first, then scaled to windowExt (META_SCALEWINDOWEXT), because readers that give a plain
    // WMF a size take it from its window extent record, at 96 units an inch.
    std::int16_t pixelExtX = 0, pixelExtY = 0;
    bool writeWindow = false;  // MM_ISOTROPIC, MM_ANISOTROPIC
    OutputGrid grid;           // WMF units per reference pixel
};

// The placement for `emf` (at least its 88-byte header) written for `reference` in `mapMode`:
// coordinates in the reference device's units (MM_TEXT, MM_ISOTROPIC, MM_ANISOTROPIC) or in the
// metric mode's units, relative to the picture's frame. Where the WMF names its window
// (MM_ISOTROPIC, MM_ANISOTROPIC) a reference pixel is several units (OutputGrid). When the frame
// or what is drawn would not fit in 16 bits, the units are scaled down once for the whole
// picture (the metric modes cannot be scaled and are clamped instead). False for a header too short or a bad map mode.
bool PlaceWmf(const std::uint8_t* emf, std::size_t size, const engine::DeviceMetrics& reference,
              int mapMode, WmfPlacement* out);

// Converts a validated EMF into `form`; `skipped` lists its damaged records (offsets, in file
// order, as validation found them), which are left out. `embed`: whether the EMF's own bytes go
// first (the run that WriteWmf writes from `emf`). False on failure (bad header or map mode, or
// an output beyond the engine's growth bound).
bool ConvertEmfToWmf(const std::uint8_t* emf, std::size_t size,
                     const engine::DeviceMetrics& reference, int mapMode, bool embed,
                     engine::WmfForm* form, std::span<const std::uint32_t> skipped = {});

// Writes the WMF of `form` into `out`, which has room for form.Size() bytes; `emf` holds the
// bytes the form was converted from.
void WriteWmf(const engine::WmfForm& form, const std::uint8_t* emf, std::uint8_t* out);

// The same conversion as one buffer: what GetWinMetaFileBits answers.
bool ConvertEmfToWmf(const std::uint8_t* emf, std::size_t size,
                     const engine::DeviceMetrics& reference, int mapMode, bool embed,
                     std::vector<std::uint8_t>* wmf, std::span<const std::uint32_t> skipped = {});

}  // namespace kavo::wmfrec
