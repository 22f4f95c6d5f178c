// The current position twice over: the picture's, in logical units (where the EMF's next record
// that draws from it starts), and the WMF reader's, in output units (where the records written
// so far left it). They part where the recorder draws without moving the reader (dashes, text
// written character by character) and meet again before the reader's position is used.
#pragma once

#include <cstdint>

#include "platform/gdi.h"
#include "platform/wmf/flatten.h"
#include "platform/wmf/output_mapping.h"
#include "platform/wmf/record_writer.h"

namespace kavo::wmfrec {

struct CurrentPosition {
    PointD cp{0, 0};
    std::int16_t wmfX = 0, wmfY = 0;

    // Moves the reader to the picture's position when it is elsewhere.
    void Sync(RecordWriter& out, const OutputMapping& map) {
        std::int16_t x, y;
        map.Map(cp.x, cp.y, &x, &y);
        if (x != wmfX || y != wmfY) {
            out.RecordWords(META_MOVETO, {y, x});
            wmfX = x;
            wmfY = y;
        }
    }
};

}  // namespace kavo::wmfrec
