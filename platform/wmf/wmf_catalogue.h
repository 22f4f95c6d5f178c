// The WMF record catalogue: one list of every record of the Windows metafile format, from which
// the names, the minimum sizes and the content checks are generated. A record's parameters start
// 6 bytes into it (after the 32-bit size in words and the 16-bit function); the minimum counts
// parameter bytes only. Many writers drop optional trailing words (the reserved word of
// META_SETBKMODE and its kin), so the minimum is the form without them.
#pragma once

#include <cstddef>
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

// What a record is to the consumers that switch on it (the player, the dump).
enum class Role : std::uint8_t {
    Frame,      // META_EOF
    Mapping,    // map mode, window and viewport
    Save,       // META_SAVEDC
    Restore,    // META_RESTOREDC
    Create,     // creates an object in the lowest free slot of the object table
    UseObject,  // names an object of the table
    Palette,    // changes or realizes the selected palette
    Region,     // fills, frames, inverts or clips with a region object
    Clip,       // changes the clip by rectangles or an offset
    State,      // sets an attribute of the DC (colours, modes, alignment, position, ...)
    Draw,       // draws
    Escape,     // META_ESCAPE: comments (an embedded EMF among them) and device escapes
};

// What converting the record to EMF makes of it (SetWinMetaFileBits, PlayMetaFile).
enum class InEmf : std::uint8_t {
    Frame,     // the converter writes the EMF's own header and end
    Written,   // EMF records of its own
    Absorbed,  // no record of its own: it changes what later records become
    Dropped,   // EMF has no form for it
};

// X(function, minimum parameter bytes, shape, role, in EMF)
//
// A record is added with its line here and its case in the WMF player's dispatch (the build
// stops without it); tests/unit/records fails until it has a fixture there, the fuzzing
// dictionaries name it, and playback writes EMF records for it exactly when the last column
// says so. A new shape adds its Shape value and its checker in CheckRecord.
#define KAVO_WMF_RECORDS(X)                                        \
    X(META_EOF, 0, Fixed, Frame, Frame)                            \
    X(META_REALIZEPALETTE, 0, Fixed, Palette, Written)             \
    X(META_SETPALENTRIES, 4, Palette, Palette, Written)            \
    X(META_SETBKMODE, 2, Fixed, State, Written)                    \
    X(META_SETMAPMODE, 2, Fixed, Mapping, Written)                 \
    X(META_SETROP2, 2, Fixed, State, Written)                      \
    X(META_SETRELABS, 0, Fixed, State, Dropped)                    \
    X(META_SETPOLYFILLMODE, 2, Fixed, State, Written)              \
    X(META_SETSTRETCHBLTMODE, 2, Fixed, State, Written)            \
    X(META_SETTEXTCHAREXTRA, 2, Fixed, State, Dropped)             \
    X(META_RESTOREDC, 2, Fixed, Restore, Written)                  \
    X(META_INVERTREGION, 2, Object1, Region, Written)              \
    X(META_PAINTREGION, 2, Object1, Region, Written)               \
    X(META_SELECTCLIPREGION, 2, Object1, Region, Written)          \
    X(META_SELECTOBJECT, 2, Object1, UseObject, Written)           \
    X(META_SETTEXTALIGN, 2, Fixed, State, Written)                 \
    X(META_RESIZEPALETTE, 2, Fixed, Palette, Written)              \
    X(META_DIBCREATEPATTERNBRUSH, 4, DibBrush, Create, Written)    \
    X(META_SETLAYOUT, 2, Fixed, State, Written)                    \
    X(META_DELETEOBJECT, 2, Object1, UseObject, Written)           \
    X(META_CREATEPATTERNBRUSH, 32, Bitmap16Brush, Create, Written) \
    X(META_SETBKCOLOR, 4, Fixed, State, Written)                   \
    X(META_SETTEXTCOLOR, 4, Fixed, State, Written)                 \
    X(META_SETTEXTJUSTIFICATION, 4, Fixed, State, Absorbed)        \
    X(META_SETWINDOWORG, 4, Fixed, Mapping, Written)               \
    X(META_SETWINDOWEXT, 4, Fixed, Mapping, Written)               \
    X(META_SETVIEWPORTORG, 4, Fixed, Mapping, Written)             \
    X(META_SETVIEWPORTEXT, 4, Fixed, Mapping, Written)             \
    X(META_OFFSETWINDOWORG, 4, Fixed, Mapping, Written)            \
    X(META_OFFSETVIEWPORTORG, 4, Fixed, Mapping, Written)          \
    X(META_LINETO, 4, Fixed, Draw, Written)                        \
    X(META_MOVETO, 4, Fixed, State, Written)                       \
    X(META_OFFSETCLIPRGN, 4, Fixed, Clip, Written)                 \
    X(META_FILLREGION, 4, Object2, Region, Written)                \
    X(META_SETMAPPERFLAGS, 4, Fixed, State, Written)               \
    X(META_SELECTPALETTE, 2, Object1, UseObject, Written)          \
    X(META_CREATEPENINDIRECT, 10, Fixed, Create, Written)          \
    X(META_CREATEFONTINDIRECT, 18, Font, Create, Written)          \
    X(META_CREATEBRUSHINDIRECT, 8, Fixed, Create, Written)         \
    X(META_POLYGON, 2, Poly, Draw, Written)                        \
    X(META_POLYLINE, 2, Poly, Draw, Written)                       \
    X(META_SCALEWINDOWEXT, 8, Fixed, Mapping, Written)             \
    X(META_SCALEVIEWPORTEXT, 8, Fixed, Mapping, Written)           \
    X(META_EXCLUDECLIPRECT, 8, Fixed, Clip, Written)               \
    X(META_INTERSECTCLIPRECT, 8, Fixed, Clip, Written)             \
    X(META_ELLIPSE, 8, Fixed, Draw, Written)                       \
    X(META_FLOODFILL, 8, Fixed, Draw, Written)                     \
    X(META_RECTANGLE, 8, Fixed, Draw, Written)                     \
    X(META_SETPIXEL, 8, Fixed, Draw, Written)                      \
    X(META_FRAMEREGION, 8, FrameRegion, Region, Written)           \
    X(META_ANIMATEPALETTE, 4, Palette, Palette, Written)           \
    X(META_TEXTOUT, 6, TextOut, Draw, Written)                     \
    X(META_POLYPOLYGON, 2, PolyPoly, Draw, Written)                \
    X(META_EXTFLOODFILL, 10, Fixed, Draw, Written)                 \
    X(META_ROUNDRECT, 12, Fixed, Draw, Written)                    \
    X(META_PATBLT, 12, Fixed, Draw, Written)                       \
    X(META_ESCAPE, 4, Escape, Escape, Written)                     \
    X(META_CREATEREGION, 22, Region, Create, Absorbed)             \
    X(META_ARC, 16, Fixed, Draw, Written)                          \
    X(META_PIE, 16, Fixed, Draw, Written)                          \
    X(META_CHORD, 16, Fixed, Draw, Written)                        \
    X(META_BITBLT, 18, Bitmap16Blt, Draw, Written)                 \
    X(META_DIBBITBLT, 18, DibBlt, Draw, Written)                   \
    X(META_EXTTEXTOUT, 8, ExtTextOut, Draw, Written)               \
    X(META_STRETCHBLT, 22, Bitmap16Blt, Draw, Written)             \
    X(META_DIBSTRETCHBLT, 22, DibBlt, Draw, Written)               \
    X(META_SETDIBTODEV, 30, SetDibToDev, Draw, Written)            \
    X(META_STRETCHDIB, 34, StretchDib, Draw, Written)              \
    X(META_SAVEDC, 0, Fixed, Save, Written)                        \
    X(META_CREATEPALETTE, 4, Palette, Create, Written)

// The listed functions as an enumeration, so that a switch over every record without a default
// is told by the compiler (-Wswitch) when it misses one.
enum class Function : WORD {
#define KAVO_WMF_FUNCTION(fn, min, shape, role, emf) fn = ::fn,
    KAVO_WMF_RECORDS(KAVO_WMF_FUNCTION)
#undef KAVO_WMF_FUNCTION
};

struct RecordInfo {
    WORD function;
    const char* name;
    std::uint32_t minParamBytes;
    Shape shape;
    Role role;
    InEmf inEmf;
};

// The whole list in its order; for walks over every record type.
const RecordInfo* Records(std::size_t* count);

// The catalogue entry of a function, or null for a function the format does not define.
const RecordInfo* FindRecord(WORD function);
// The record's name ("META_POLYGON"), or "unknown".
const char* RecordName(WORD function);

// True for the records that create an object in the next free slot of the object table.
inline bool CreatesObject(WORD function) {
    const RecordInfo* r = FindRecord(function);
    return r && r->role == Role::Create;
}

// Checks a record's content against its catalogue entry: answers null when every count,
// length and index in it lies within its `paramBytes` parameter bytes, else the reason.
// Unknown functions pass (the format allows records a reader does not know; players skip them).
const char* CheckRecord(WORD function, const std::uint8_t* params, std::uint32_t paramBytes);

}  // namespace kavo::wmf
