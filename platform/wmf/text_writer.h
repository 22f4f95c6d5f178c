// The WMF recorder's text: EMF text records as META_EXTTEXTOUT, the reference point and clip
// rectangle mapped, the characters in the selected font's code page, the advances scaled along
// the baseline. WMF text has no offsets across the baseline, so text that rises or falls
// character by character is written one character a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/engine/dc_state.h"
#include "platform/wmf/current_position.h"
#include "platform/wmf/object_cache.h"
#include "platform/wmf/output_mapping.h"
#include "platform/wmf/record_writer.h"
#include "platform/wmf/region_builder.h"

namespace kavo::wmfrec {

class TextWriter {
  public:
    TextWriter(RecordWriter& out, const OutputMapping& map, ObjectCache& objects,
               const engine::DcState& state, const PathFigures& path, CurrentPosition& pos);

    // The EMRTEXT at offset `at` of an EMR_EXTTEXTOUTA/W or EMR_POLYTEXTOUTA/W; `wide`: its
    // characters are UTF-16.
    void ExtTextOut(const std::uint8_t* r, std::uint32_t size, std::uint32_t at, bool wide);
    void PolyTextOut(const std::uint8_t* r, std::uint32_t size);
    void SmallTextOut(const std::uint8_t* r, std::uint32_t size);

  private:
    // Glyph-index text as the characters of the selected font's face (the option then cleared);
    // null when some glyph has none (the record is then dropped: WMF readers have no glyph
    // text, and libwmf refuses a file that carries it).
    const std::uint8_t* TextOfGlyphs(const std::uint8_t* glyphs, std::size_t n,
                                     std::uint32_t* options);
    void WriteText(double x, double y, std::uint32_t options, const RECTL* rect,
                   const std::uint8_t* text, std::size_t count, bool wide, const std::uint8_t* dx,
                   std::size_t dxStride);
    std::int32_t WriteTextRun(double x, double y, std::uint32_t options, const RECTL* rect,
                              const std::uint8_t* text, std::size_t count, bool wide,
                              const std::uint8_t* dx, std::size_t dxStride);

    RecordWriter& out_;
    const OutputMapping& map_;
    ObjectCache& objects_;
    const engine::DcState& state_;
    const PathFigures& path_;  // no text is drawn into a path
    CurrentPosition& pos_;
    std::vector<std::uint8_t> glyphText_;  // TextOfGlyphs' characters
};

}  // namespace kavo::wmfrec
