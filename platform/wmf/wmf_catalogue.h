// The WMF record catalogue: one list of every record of the Windows metafile format, from which
// the names, the minimum sizes and the content checks are generated. A record's parameters start
// 6 bytes into it (after the 32-bit size in words and the 16-bit function); the minimum counts
// parameter bytes only. Many writers drop optional trailing words (the reserved word of
// META_SETBKMODE and its kin), so the minimum is the form without them.
#pragma once

#include <cstdint>

#include "platform/gdi.h"

namespace kavo::wmf {

// How a record's content is checked; one checker per shape, not per record.
enum class Shape : std::uint8_t {
    Fixed,          // only the minimum size
    Object1,        // first word is an object index
    Object2,        // first two words are object indices
    FrameRegion,    // height, width, then two object indices
    Poly,           // count, points
    PolyPoly,       // polygon count, point counts, points
    TextOut,        // length, string, y, x
    ExtTextOut,     // y, x, length, options, [rectangle], string, [dx]
    Font,           // fixed fields, face name
    Palette,        // start, count, entries
    Region,         // region header and scans
    Escape,         // escape function, byte count, data
    DibBlt,         // META_DIBBITBLT / META_DIBSTRETCHBLT: with or without a DIB
    Bitmap16Blt,    // META_BITBLT / META_STRETCHBLT: with or without a Bitmap16
    StretchDib,     // META_STRETCHDIB
    SetDibToDev,    // META_SETDIBTODEV
    DibBrush,       // META_DIBCREATEPATTERNBRUSH
    Bitmap16Brush,  // META_CREATEPATTERNBRUSH
};

// X(function, minimum parameter bytes, shape)
#define KAVO_WMF_RECORDS(X)                       \
    X(META_EOF, 0, Fixed)                         \
    X(META_REALIZEPALETTE, 0, Fixed)              \
    X(META_SETPALENTRIES, 4, Palette)             \
    X(META_SETBKMODE, 2, Fixed)                   \
    X(META_SETMAPMODE, 2, Fixed)                  \
    X(META_SETROP2, 2, Fixed)                     \
    X(META_SETRELABS, 0, Fixed)                   \
    X(META_SETPOLYFILLMODE, 2, Fixed)             \
    X(META_SETSTRETCHBLTMODE, 2, Fixed)           \
    X(META_SETTEXTCHAREXTRA, 2, Fixed)            \
    X(META_RESTOREDC, 2, Fixed)                   \
    X(META_INVERTREGION, 2, Object1)              \
    X(META_PAINTREGION, 2, Object1)               \
    X(META_SELECTCLIPREGION, 2, Object1)          \
    X(META_SELECTOBJECT, 2, Object1)              \
    X(META_SETTEXTALIGN, 2, Fixed)                \
    X(META_RESIZEPALETTE, 2, Fixed)               \
    X(META_DIBCREATEPATTERNBRUSH, 4, DibBrush)    \
    X(META_SETLAYOUT, 2, Fixed)                   \
    X(META_DELETEOBJECT, 2, Object1)              \
    X(META_CREATEPATTERNBRUSH, 32, Bitmap16Brush) \
    X(META_SETBKCOLOR, 4, Fixed)                  \
    X(META_SETTEXTCOLOR, 4, Fixed)                \
    X(META_SETTEXTJUSTIFICATION, 4, Fixed)        \
    X(META_SETWINDOWORG, 4, Fixed)                \
    X(META_SETWINDOWEXT, 4, Fixed)                \
    X(META_SETVIEWPORTORG, 4, Fixed)              \
    X(META_SETVIEWPORTEXT, 4, Fixed)              \
    X(META_OFFSETWINDOWORG, 4, Fixed)             \
    X(META_OFFSETVIEWPORTORG, 4, Fixed)           \
    X(META_LINETO, 4, Fixed)                      \
    X(META_MOVETO, 4, Fixed)                      \
    X(META_OFFSETCLIPRGN, 4, Fixed)               \
    X(META_FILLREGION, 4, Object2)                \
    X(META_SETMAPPERFLAGS, 4, Fixed)              \
    X(META_SELECTPALETTE, 2, Object1)             \
    X(META_CREATEPENINDIRECT, 10, Fixed)          \
    X(META_CREATEFONTINDIRECT, 18, Font)          \
    X(META_CREATEBRUSHINDIRECT, 8, Fixed)         \
    X(META_POLYGON, 2, Poly)                      \
    X(META_POLYLINE, 2, Poly)                     \
    X(META_SCALEWINDOWEXT, 8, Fixed)              \
    X(META_SCALEVIEWPORTEXT, 8, Fixed)            \
    X(META_EXCLUDECLIPRECT, 8, Fixed)             \
    X(META_INTERSECTCLIPRECT, 8, Fixed)           \
    X(META_ELLIPSE, 8, Fixed)                     \
    X(META_FLOODFILL, 8, Fixed)                   \
    X(META_RECTANGLE, 8, Fixed)                   \
    X(META_SETPIXEL, 8, Fixed)                    \
    X(META_FRAMEREGION, 8, FrameRegion)           \
    X(META_ANIMATEPALETTE, 4, Palette)            \
    X(META_TEXTOUT, 6, TextOut)                   \
    X(META_POLYPOLYGON, 2, PolyPoly)              \
    X(META_EXTFLOODFILL, 10, Fixed)               \
    X(META_ROUNDRECT, 12, Fixed)                  \
    X(META_PATBLT, 12, Fixed)                     \
    X(META_ESCAPE, 4, Escape)                     \
    X(META_CREATEREGION, 22, Region)              \
    X(META_ARC, 16, Fixed)                        \
    X(META_PIE, 16, Fixed)                        \
    X(META_CHORD, 16, Fixed)                      \
    X(META_BITBLT, 18, Bitmap16Blt)               \
    X(META_DIBBITBLT, 18, DibBlt)                 \
    X(META_EXTTEXTOUT, 8, ExtTextOut)             \
    X(META_STRETCHBLT, 22, Bitmap16Blt)           \
    X(META_DIBSTRETCHBLT, 22, DibBlt)             \
    X(META_SETDIBTODEV, 30, SetDibToDev)          \
    X(META_STRETCHDIB, 34, StretchDib)            \
    X(META_SAVEDC, 0, Fixed)                      \
    X(META_CREATEPALETTE, 4, Palette)

struct RecordInfo {
    WORD function;
    const char* name;
    std::uint32_t minParamBytes;
    Shape shape;
};

// The catalogue entry of a function, or null for a function the format does not define.
const RecordInfo* FindRecord(WORD function);
// The record's name ("META_POLYGON"), or "unknown".
const char* RecordName(WORD function);

// True for the records that create an object in the next free slot of the object table.
bool CreatesObject(WORD function);

// Checks a record's content against its catalogue entry: answers null when every count,
// length and index in it lies within its `paramBytes` parameter bytes, else the reason.
// Unknown functions pass (the format allows records a reader does not know; players skip them).
const char* CheckRecord(WORD function, const std::uint8_t* params, std::uint32_t paramBytes);

}  // namespace kavo::wmf
