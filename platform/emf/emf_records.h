// The EMF record catalogue and the typed views of records.
//
// One list, KAVO_EMF_RECORDS, names every record type of the enhanced-metafile format with its
// smallest legal size and its shape. The shape picks the checker that validates the fields of
// the record that address other data (counts, offsets, lengths, object indices); the three
// numbers after the shape tell that checker where those fields sit in this record type, so that
// records of one shape share one checker. The columns after them (role, flags, what WMF makes of
// the record) are what the players and recorders switch on. Everything else here (the name
// table, the lookup, the dump) and the consumers' per-type tables are generated from the list.
//
// Views read fields in place, without copying the record. A view may only be made of a record
// whose check passed (CheckRecord answered null, or the record came out of a validated file):
// its accessors then never leave the record, and they do no checking of their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/dib/dib.h"
#include "platform/engine/bytes.h"
#include "platform/gdi.h"

namespace kavo::emf {

// How the content of a record is checked. The parameters p0..p2 of the list are per shape:
enum class Shape : std::uint8_t {
    Header,          // EMR_HEADER: description and pixel-format blocks inside the record
    Fixed,           // nothing but the minimum size
    Poly,            // p0 = bytes per point (8 or 4): rclBounds, count, points
    PolyPoly,        // p0 = bytes per point: rclBounds, nPolys, count, poly counts, points
    PolyDraw,        // p0 = bytes per point: rclBounds, count, points, one type byte per point
    Eof,             // nPalEntries, offPalEntries
    ObjectCreate,    // p0 = offset of the new object's index (a table slot, never stock or 0)
    ObjectUse,       // p0 = offset of an object index (a table slot or a stock object)
    CreatePalette,   // ihPal, LOGPALETTE with its entry count
    PaletteEntries,  // ihPal, iStart, cEntries, entries
    Comment,         // cbData, data
    Region,          // p0 = offset of cbRgnData, p1 = offset of ihBrush (0: none), p2 = data
    Blt,             // p0 = offset of the source's offBmi, p1 = the mask's (0: none)
    SetDIBits,       // the source DIB covers cScans rows
    DibBrush,        // p0 = offset of ihBrush/ihPen, p1 = offset of offBmi
    ExtCreatePen,    // ihPen, DIB (for DIB pattern pens), LOGPEN32 with its style entries
    Font,            // ihFont, LOGFONTW or one of its extended forms
    TextOut,         // p0 = bytes per character: one EMRTEXT
    PolyTextOut,     // p0 = bytes per character: cStrings EMRTEXTs
    SmallTextOut,    // characters one or two bytes wide, optional clip rectangle
    GradientFill,    // vertices and meshes
    Blob,            // p0 = offset of a byte count, p1 = of a second one (0: none), p2 = data
    Counted,         // p0 = offset of an element count, p1 = element size, p2 = first element
};

// What a record is to the consumers that switch on it: the players and recorders pick their
// handling by role, not by type, so that a new record of a known role needs no edit there.
enum class Role : std::uint8_t {
    Frame,      // EMR_HEADER, EMR_EOF: the file's frame; players never pass them on
    Mapping,    // map mode, window and viewport, world transform
    Save,       // EMR_SAVEDC
    Restore,    // EMR_RESTOREDC
    Create,     // creates an object in the table slot named at offset 8
    UseObject,  // names an object at offset 8: a table slot, or a stock object
    Region,     // carries a region, found where its Region shape's p0..p2 say
    Draw,       // draws
    Path,       // opens, closes or reshapes the path bracket
    Clip,       // changes the clip by rectangles or an offset
    State,      // sets an attribute of the DC (colours, modes, alignment, position, ...)
    Comment,    // EMR_GDICOMMENT
    Other,      // escapes, OpenGL, colour management, pixel format
};

// Facts about a record that cut across roles.
enum RecordFlag : std::uint8_t {
    kBounds = 1,         // rclBounds at offset 8, which a recorder fills with what was drawn
    kMovesPosition = 2,  // leaves the current position elsewhere
    kFromPosition = 4,   // draws from the current position
    kFreesObject = 8,    // empties the table slot it names
    kSelects = 16,       // selects the object it names, stock objects included
};

// What converting the record to WMF makes of it (GetWinMetaFileBits).
enum class InWmf : std::uint8_t {
    Frame,     // the converter writes the WMF's own header and end
    Written,   // WMF records of its own
    Absorbed,  // no record of its own: it changes what later records become
    Dropped,   // nothing of it reaches the WMF (no form there, or nothing to do: paths are flat)
};

// X(type, minimum size, shape, p0, p1, p2, role, flags, in WMF)
//
// A record of a shape the list has is added with its line here and, where its role asks for
// one, its handler: a case in the EMF recorder's DrawnBounds for a drawing, one in
// DcState::Apply for state it follows, and its case in the WMF recorder's dispatch (a handler,
// or among the records dropped there; the build fails until it has one). The player needs
// nothing. tests/unit/records fails until the line has a fixture there (by shape,
// or by type for Fixed records), the fuzzing dictionaries name it, and every consumer does
// what its columns say. A new shape adds its Shape value, whose checker, dump and fixture the
// switches over Shape then ask for.
#define KAVO_EMF_RECORDS(X)                                                                       \
    X(EMR_HEADER, 88, Header, 0, 0, 0, Frame, 0, Frame)                                           \
    X(EMR_POLYBEZIER, 28, Poly, 8, 0, 0, Draw, kBounds, Written)                                  \
    X(EMR_POLYGON, 28, Poly, 8, 0, 0, Draw, kBounds, Written)                                     \
    X(EMR_POLYLINE, 28, Poly, 8, 0, 0, Draw, kBounds, Written)                                    \
    X(EMR_POLYBEZIERTO, 28, Poly, 8, 0, 0, Draw, kBounds | kMovesPosition | kFromPosition,        \
      Written)                                                                                    \
    X(EMR_POLYLINETO, 28, Poly, 8, 0, 0, Draw, kBounds | kMovesPosition | kFromPosition, Written) \
    X(EMR_POLYPOLYLINE, 32, PolyPoly, 8, 0, 0, Draw, kBounds, Written)                            \
    X(EMR_POLYPOLYGON, 32, PolyPoly, 8, 0, 0, Draw, kBounds, Written)                             \
    X(EMR_SETWINDOWEXTEX, 16, Fixed, 0, 0, 0, Mapping, 0, Absorbed)                               \
    X(EMR_SETWINDOWORGEX, 16, Fixed, 0, 0, 0, Mapping, 0, Absorbed)                               \
    X(EMR_SETVIEWPORTEXTEX, 16, Fixed, 0, 0, 0, Mapping, 0, Absorbed)                             \
    X(EMR_SETVIEWPORTORGEX, 16, Fixed, 0, 0, 0, Mapping, 0, Absorbed)                             \
    X(EMR_SETBRUSHORGEX, 16, Fixed, 0, 0, 0, State, 0, Dropped)                                   \
    X(EMR_EOF, 20, Eof, 0, 0, 0, Frame, 0, Frame)                                                 \
    X(EMR_SETPIXELV, 20, Fixed, 0, 0, 0, Draw, 0, Written)                                        \
    X(EMR_SETMAPPERFLAGS, 12, Fixed, 0, 0, 0, State, 0, Written)                                  \
    X(EMR_SETMAPMODE, 12, Fixed, 0, 0, 0, Mapping, 0, Absorbed)                                   \
    X(EMR_SETBKMODE, 12, Fixed, 0, 0, 0, State, 0, Written)                                       \
    X(EMR_SETPOLYFILLMODE, 12, Fixed, 0, 0, 0, State, 0, Written)                                 \
    X(EMR_SETROP2, 12, Fixed, 0, 0, 0, State, 0, Written)                                         \
    X(EMR_SETSTRETCHBLTMODE, 12, Fixed, 0, 0, 0, State, 0, Written)                               \
    X(EMR_SETTEXTALIGN, 12, Fixed, 0, 0, 0, State, 0, Written)                                    \
    X(EMR_SETCOLORADJUSTMENT, 32, Fixed, 0, 0, 0, State, 0, Dropped)                              \
    X(EMR_SETTEXTCOLOR, 12, Fixed, 0, 0, 0, State, 0, Written)                                    \
    X(EMR_SETBKCOLOR, 12, Fixed, 0, 0, 0, State, 0, Written)                                      \
    X(EMR_OFFSETCLIPRGN, 16, Fixed, 0, 0, 0, Clip, 0, Written)                                    \
    X(EMR_MOVETOEX, 16, Fixed, 0, 0, 0, State, kMovesPosition, Written)                           \
    X(EMR_SETMETARGN, 8, Fixed, 0, 0, 0, Clip, 0, Dropped)                                        \
    X(EMR_EXCLUDECLIPRECT, 24, Fixed, 0, 0, 0, Clip, 0, Written)                                  \
    X(EMR_INTERSECTCLIPRECT, 24, Fixed, 0, 0, 0, Clip, 0, Written)                                \
    X(EMR_SCALEVIEWPORTEXTEX, 24, Fixed, 0, 0, 0, Mapping, 0, Absorbed)                           \
    X(EMR_SCALEWINDOWEXTEX, 24, Fixed, 0, 0, 0, Mapping, 0, Absorbed)                             \
    X(EMR_SAVEDC, 8, Fixed, 0, 0, 0, Save, 0, Written)                                            \
    X(EMR_RESTOREDC, 12, Fixed, 0, 0, 0, Restore, 0, Written)                                     \
    X(EMR_SETWORLDTRANSFORM, 32, Fixed, 0, 0, 0, Mapping, 0, Absorbed)                            \
    X(EMR_MODIFYWORLDTRANSFORM, 36, Fixed, 0, 0, 0, Mapping, 0, Absorbed)                         \
    X(EMR_SELECTOBJECT, 12, ObjectUse, 8, 0, 0, UseObject, kSelects, Written)                     \
    X(EMR_CREATEPEN, 28, ObjectCreate, 8, 0, 0, Create, 0, Written)                               \
    X(EMR_CREATEBRUSHINDIRECT, 24, ObjectCreate, 8, 0, 0, Create, 0, Written)                     \
    X(EMR_DELETEOBJECT, 12, ObjectUse, 8, 0, 0, UseObject, kFreesObject, Written)                 \
    X(EMR_ANGLEARC, 28, Fixed, 0, 0, 0, Draw, kMovesPosition | kFromPosition, Written)            \
    X(EMR_ELLIPSE, 24, Fixed, 0, 0, 0, Draw, 0, Written)                                          \
    X(EMR_RECTANGLE, 24, Fixed, 0, 0, 0, Draw, 0, Written)                                        \
    X(EMR_ROUNDRECT, 32, Fixed, 0, 0, 0, Draw, 0, Written)                                        \
    X(EMR_ARC, 40, Fixed, 0, 0, 0, Draw, 0, Written)                                              \
    X(EMR_CHORD, 40, Fixed, 0, 0, 0, Draw, 0, Written)                                            \
    X(EMR_PIE, 40, Fixed, 0, 0, 0, Draw, 0, Written)                                              \
    X(EMR_SELECTPALETTE, 12, ObjectUse, 8, 0, 0, UseObject, kSelects, Written)                    \
    X(EMR_CREATEPALETTE, 16, CreatePalette, 0, 0, 0, Create, 0, Written)                          \
    X(EMR_SETPALETTEENTRIES, 20, PaletteEntries, 0, 0, 0, UseObject, 0, Written)                  \
    X(EMR_RESIZEPALETTE, 16, ObjectUse, 8, 0, 0, UseObject, 0, Written)                           \
    X(EMR_REALIZEPALETTE, 8, Fixed, 0, 0, 0, State, 0, Written)                                   \
    X(EMR_EXTFLOODFILL, 24, Fixed, 0, 0, 0, Draw, 0, Written)                                     \
    X(EMR_LINETO, 16, Fixed, 0, 0, 0, Draw, kMovesPosition | kFromPosition, Written)              \
    X(EMR_ARCTO, 40, Fixed, 0, 0, 0, Draw, kMovesPosition | kFromPosition, Written)               \
    X(EMR_POLYDRAW, 28, PolyDraw, 8, 0, 0, Draw, kBounds | kMovesPosition | kFromPosition,        \
      Written)                                                                                    \
    X(EMR_SETARCDIRECTION, 12, Fixed, 0, 0, 0, State, 0, Absorbed)                                \
    X(EMR_SETMITERLIMIT, 12, Fixed, 0, 0, 0, State, 0, Dropped)                                   \
    X(EMR_BEGINPATH, 8, Fixed, 0, 0, 0, Path, 0, Absorbed)                                        \
    X(EMR_ENDPATH, 8, Fixed, 0, 0, 0, Path, 0, Absorbed)                                          \
    X(EMR_CLOSEFIGURE, 8, Fixed, 0, 0, 0, Path, 0, Absorbed)                                      \
    X(EMR_FILLPATH, 24, Fixed, 0, 0, 0, Draw, kBounds, Written)                                   \
    X(EMR_STROKEANDFILLPATH, 24, Fixed, 0, 0, 0, Draw, kBounds, Written)                          \
    X(EMR_STROKEPATH, 24, Fixed, 0, 0, 0, Draw, kBounds, Written)                                 \
    X(EMR_FLATTENPATH, 8, Fixed, 0, 0, 0, Path, 0, Dropped)                                       \
    X(EMR_WIDENPATH, 8, Fixed, 0, 0, 0, Path, 0, Absorbed)                                        \
    X(EMR_SELECTCLIPPATH, 12, Fixed, 0, 0, 0, Path, 0, Written)                                   \
    X(EMR_ABORTPATH, 8, Fixed, 0, 0, 0, Path, 0, Absorbed)                                        \
    X(EMR_GDICOMMENT, 12, Comment, 0, 0, 0, Comment, 0, Dropped)                                  \
    X(EMR_FILLRGN, 32, Region, 24, 28, 32, Region, kBounds, Written)                              \
    X(EMR_FRAMERGN, 40, Region, 24, 28, 40, Region, kBounds, Written)                             \
    X(EMR_INVERTRGN, 28, Region, 24, 0, 28, Region, kBounds, Written)                             \
    X(EMR_PAINTRGN, 28, Region, 24, 0, 28, Region, kBounds, Written)                              \
    X(EMR_EXTSELECTCLIPRGN, 16, Region, 8, 0, 16, Region, 0, Written)                             \
    X(EMR_BITBLT, 100, Blt, 84, 0, 0, Draw, kBounds, Written)                                     \
    X(EMR_STRETCHBLT, 108, Blt, 84, 0, 0, Draw, kBounds, Written)                                 \
    X(EMR_MASKBLT, 128, Blt, 84, 112, 0, Draw, kBounds, Written)                                  \
    X(EMR_PLGBLT, 140, Blt, 96, 124, 0, Draw, kBounds, Dropped)                                   \
    X(EMR_SETDIBITSTODEVICE, 76, SetDIBits, 48, 0, 0, Draw, kBounds, Written)                     \
    X(EMR_STRETCHDIBITS, 80, Blt, 48, 0, 0, Draw, kBounds, Written)                               \
    X(EMR_EXTCREATEFONTINDIRECTW, 104, Font, 0, 0, 0, Create, 0, Written)                         \
    X(EMR_EXTTEXTOUTA, 76, TextOut, 1, 0, 0, Draw, kBounds | kMovesPosition, Written)             \
    X(EMR_EXTTEXTOUTW, 76, TextOut, 2, 0, 0, Draw, kBounds | kMovesPosition, Written)             \
    X(EMR_POLYBEZIER16, 28, Poly, 4, 0, 0, Draw, kBounds, Written)                                \
    X(EMR_POLYGON16, 28, Poly, 4, 0, 0, Draw, kBounds, Written)                                   \
    X(EMR_POLYLINE16, 28, Poly, 4, 0, 0, Draw, kBounds, Written)                                  \
    X(EMR_POLYBEZIERTO16, 28, Poly, 4, 0, 0, Draw, kBounds | kMovesPosition | kFromPosition,      \
      Written)                                                                                    \
    X(EMR_POLYLINETO16, 28, Poly, 4, 0, 0, Draw, kBounds | kMovesPosition | kFromPosition,        \
      Written)                                                                                    \
    X(EMR_POLYPOLYLINE16, 32, PolyPoly, 4, 0, 0, Draw, kBounds, Written)                          \
    X(EMR_POLYPOLYGON16, 32, PolyPoly, 4, 0, 0, Draw, kBounds, Written)                           \
    X(EMR_POLYDRAW16, 28, PolyDraw, 4, 0, 0, Draw, kBounds | kMovesPosition | kFromPosition,      \
      Written)                                                                                    \
    X(EMR_CREATEMONOBRUSH, 32, DibBrush, 8, 16, 0, Create, 0, Written)                            \
    X(EMR_CREATEDIBPATTERNBRUSHPT, 32, DibBrush, 8, 16, 0, Create, 0, Written)                    \
    X(EMR_EXTCREATEPEN, 52, ExtCreatePen, 0, 0, 0, Create, 0, Written)                            \
    X(EMR_POLYTEXTOUTA, 40, PolyTextOut, 1, 0, 0, Draw, kBounds, Written)                         \
    X(EMR_POLYTEXTOUTW, 40, PolyTextOut, 2, 0, 0, Draw, kBounds, Written)                         \
    X(EMR_SETICMMODE, 12, Fixed, 0, 0, 0, State, 0, Dropped)                                      \
    X(EMR_CREATECOLORSPACE, 340, ObjectCreate, 8, 0, 0, Create, 0, Dropped)                       \
    X(EMR_SETCOLORSPACE, 12, ObjectUse, 8, 0, 0, UseObject, kSelects, Dropped)                    \
    X(EMR_DELETECOLORSPACE, 12, ObjectUse, 8, 0, 0, UseObject, kFreesObject, Dropped)             \
    X(EMR_GLSRECORD, 12, Blob, 8, 0, 12, Other, 0, Dropped)                                       \
    X(EMR_GLSBOUNDEDRECORD, 28, Blob, 24, 0, 28, Other, 0, Dropped)                               \
    X(EMR_PIXELFORMAT, 48, Fixed, 0, 0, 0, Other, 0, Dropped)                                     \
    X(EMR_DRAWESCAPE, 16, Blob, 12, 0, 16, Other, 0, Dropped)                                     \
    X(EMR_EXTESCAPE, 16, Blob, 12, 0, 16, Other, 0, Dropped)                                      \
    X(EMR_SMALLTEXTOUT, 36, SmallTextOut, 0, 0, 0, Draw, 0, Written)                              \
    X(EMR_FORCEUFIMAPPING, 16, Fixed, 0, 0, 0, State, 0, Dropped)                                 \
    X(EMR_NAMEDESCAPE, 20, Blob, 12, 16, 20, Other, 0, Dropped)                                   \
    X(EMR_COLORCORRECTPALETTE, 24, ObjectUse, 8, 0, 0, UseObject, 0, Dropped)                     \
    X(EMR_SETICMPROFILEA, 20, Blob, 12, 16, 20, Other, 0, Dropped)                                \
    X(EMR_SETICMPROFILEW, 20, Blob, 12, 16, 20, Other, 0, Dropped)                                \
    X(EMR_ALPHABLEND, 108, Blt, 84, 0, 0, Draw, kBounds, Written)                                 \
    X(EMR_SETLAYOUT, 12, Fixed, 0, 0, 0, State, 0, Written)                                       \
    X(EMR_TRANSPARENTBLT, 108, Blt, 84, 0, 0, Draw, kBounds, Written)                             \
    X(EMR_GRADIENTFILL, 36, GradientFill, 0, 0, 0, Draw, kBounds, Written)                        \
    X(EMR_SETLINKEDUFIS, 12, Counted, 8, 8, 12, State, 0, Dropped)                                \
    X(EMR_SETTEXTJUSTIFICATION, 16, Fixed, 0, 0, 0, State, 0, Written)                            \
    X(EMR_COLORMATCHTOTARGETW, 24, Blob, 16, 20, 24, Other, 0, Dropped)                           \
    X(EMR_CREATECOLORSPACEW, 608, Blob, 604, 0, 608, Create, 0, Dropped)

struct RecordInfo {
    std::uint32_t type;
    const char* name;  // "EMR_POLYGON16"
    std::uint32_t minSize;
    Shape shape;
    std::uint32_t p0, p1, p2;
    Role role;
    std::uint8_t flags;  // RecordFlag bits
    InWmf inWmf;
    constexpr bool Has(RecordFlag f) const { return (flags & f) != 0; }
};

constexpr std::uint32_t kLastRecordType = [] {
    std::uint32_t last = 0;
#define KAVO_EMF_LAST(type, min, shape, p0, p1, p2, role, flags, wmf) \
    last = type > last ? type : last;
    KAVO_EMF_RECORDS(KAVO_EMF_LAST)
#undef KAVO_EMF_LAST
    return last;
}();

// The whole catalogue, indexed by type from 0 to kLastRecordType; the entries of numbers the
// format leaves unused have a null name. Consumers build their per-type tables from it at
// compile time, so that none has a list of types of its own to keep in step.
inline constexpr std::array<RecordInfo, kLastRecordType + 1> kRecordTable = [] {
    std::array<RecordInfo, kLastRecordType + 1> t{};
#define KAVO_EMF_ENTRY(type, min, shape, p0, p1, p2, role, flags, wmf) \
    t[type] = RecordInfo{type, #type, min, Shape::shape, p0, p1, p2, Role::role, flags, InWmf::wmf};
    KAVO_EMF_RECORDS(KAVO_EMF_ENTRY)
#undef KAVO_EMF_ENTRY
    return t;
}();
const RecordInfo* RecordTable();

// The listed types as an enumeration of their own, for the consumers that must handle every one:
// a switch over it without a default label makes the compiler name each type it misses
// (-Wswitch), so a line added to the list asks for its case there.
enum ListedRecord : std::uint32_t {
#define KAVO_EMF_LISTED(type, min, shape, p0, p1, p2, role, flags, wmf) kListed_##type = type,
    KAVO_EMF_RECORDS(KAVO_EMF_LISTED)
#undef KAVO_EMF_LISTED
};

// Whether the list has the type; for compile-time tables, which then read kRecordTable[type].
// (Not an entry's address: GCC's undefined-behaviour checks make comparing one non-constant.)
constexpr bool Listed(std::uint32_t type) {
    return type <= kLastRecordType && kRecordTable[type].name != nullptr;
}

// The columns agree with each other where consumers rely on both: the region records are the
// ones whose checker knows where the region is, a bounds field lies within the record, and the
// object records name their object at offset 8.
constexpr bool ColumnsAgree() {
    for (const RecordInfo& r : kRecordTable) {
        if (!r.name) continue;
        if ((r.role == Role::Region) != (r.shape == Shape::Region)) return false;
        if (r.Has(kBounds) && r.minSize < 24) return false;
        if ((r.role == Role::Create || r.role == Role::UseObject) && r.minSize < 12) return false;
        if ((r.Has(kFreesObject) || r.Has(kSelects)) && r.role != Role::UseObject) return false;
        if (r.Has(kFromPosition) && !r.Has(kMovesPosition)) return false;
        if ((r.role == Role::Frame) != (r.inWmf == InWmf::Frame)) return false;
    }
    return true;
}
static_assert(ColumnsAgree());

// The catalogue entry of a record type, or null for a type the format does not define.
const RecordInfo* FindRecordInfo(std::uint32_t type);
// The record's name, or null for a type the format does not define.
const char* RecordName(std::uint32_t type);

// The stock object that stands for the default colour space: not in the published table of
// stock objects, but Windows' print spooler writes EMR_SETCOLORSPACE with it to go back to the
// default. Valid only in the colour-space records.
constexpr std::uint32_t kStockDefaultColorSpace = 20;

// What the content checks need to know about the file.
struct CheckContext {
    std::uint32_t nHandles = 0xFFFF;  // the header's nHandles: object slots 1 .. nHandles-1
    // Whether an object index must lie below nHandles. Writers that count their handles wrong
    // are common (an index equal to nHandles), and the platform plays such files, so the reader
    // takes indices up to the largest table (limits::kMaxObjects, exclusive) unless asked to be
    // strict; players keep their own tables and skip an object they cannot place.
    bool strictHandleTable = false;
};

// Checks one record of a known type: `rec` points at its type word, `size` is its size field
// (already checked: >= 8, a multiple of 4, within the buffer). Answers null when the record is
// sound, else the reason as a static string. A type the format does not define passes (it is
// carried, not interpreted).
const char* CheckRecord(const std::uint8_t* rec, std::uint32_t size, const CheckContext& ctx);

// ---- Views ------------------------------------------------------------------------------------

// Every view is a pair (record, size) with field readers at fixed offsets.
class RecordView {
  public:
    RecordView(const std::uint8_t* rec, std::uint32_t size) : rec_(rec), size_(size) {}
    std::uint32_t Type() const { return engine::Get32(rec_); }
    std::uint32_t Size() const { return size_; }
    const std::uint8_t* Data() const { return rec_; }

    std::uint32_t U32(std::uint32_t off) const { return engine::Get32(rec_ + off); }
    std::int32_t S32(std::uint32_t off) const { return engine::GetS32(rec_ + off); }
    float F32(std::uint32_t off) const { return engine::GetFloat(rec_ + off); }
    RECTL Rect(std::uint32_t off) const {
        return {S32(off), S32(off + 4), S32(off + 8), S32(off + 12)};
    }
    POINTL Point(std::uint32_t off) const { return {S32(off), S32(off + 4)}; }
    SIZEL SizeL(std::uint32_t off) const { return {S32(off), S32(off + 4)}; }
    XFORM Xform(std::uint32_t off) const {
        return {F32(off), F32(off + 4), F32(off + 8), F32(off + 12), F32(off + 16), F32(off + 20)};
    }

  protected:
    const std::uint8_t* rec_;
    std::uint32_t size_;
};

// EMR_HEADER. Fields past the record's nSize read as 0.
class HeaderView : public RecordView {
  public:
    using RecordView::RecordView;
    RECTL Bounds() const { return Rect(8); }
    RECTL Frame() const { return Rect(24); }
    std::uint32_t Signature() const { return U32(40); }
    std::uint32_t Version() const { return U32(44); }
    std::uint32_t Bytes() const { return U32(48); }
    std::uint32_t Records() const { return U32(52); }
    std::uint16_t Handles() const { return engine::Get16(rec_ + 56); }
    // The description: its length in UTF-16 code units and the units, or 0 and null when it
    // is absent or does not lie within the header record.
    std::uint32_t DescriptionChars() const { return DescriptionFits() ? U32(60) : 0; }
    const std::uint8_t* Description() const {
        return DescriptionChars() ? rec_ + U32(64) : nullptr;
    }
    std::uint32_t PalEntries() const { return U32(68); }
    SIZEL Device() const { return SizeL(72); }
    SIZEL Millimeters() const { return SizeL(80); }
    // The header's own fields end where the description starts: a record of 108 bytes whose
    // description sits at offset 88 has the 88-byte header, not the 108-byte one.
    std::uint32_t FixedSize() const;
    bool HasPixelFormat() const { return FixedSize() >= 100; }
    std::uint32_t PixelFormatBytes() const { return PixelFormatFits() ? U32(88) : 0; }
    std::uint32_t PixelFormatOffset() const { return PixelFormatFits() ? U32(92) : 0; }
    std::uint32_t OpenGL() const { return HasPixelFormat() ? U32(96) : 0; }
    bool HasMicrometers() const { return FixedSize() >= 108; }
    SIZEL Micrometers() const { return HasMicrometers() ? SizeL(100) : SIZEL{0, 0}; }

  private:
    bool DescriptionFits() const;
    bool PixelFormatFits() const;
};

// EMR_POLYBEZIER .. EMR_POLYLINETO and their 16-bit forms.
class PolyView : public RecordView {
  public:
    using RecordView::RecordView;
    bool Is16() const { return Type() >= EMR_POLYBEZIER16; }
    RECTL Bounds() const { return Rect(8); }
    std::uint32_t Count() const { return U32(24); }
    POINTL PointAt(std::uint32_t i) const {
        return Is16() ? POINTL{engine::GetS16(rec_ + 28 + 4 * i), engine::GetS16(rec_ + 30 + 4 * i)}
                      : Point(28 + 8 * i);
    }
};

// EMR_POLYPOLYLINE, EMR_POLYPOLYGON and their 16-bit forms. The poly counts add up to at most
// Count(); points past their sum are not drawn.
class PolyPolyView : public RecordView {
  public:
    using RecordView::RecordView;
    bool Is16() const { return Type() >= EMR_POLYPOLYLINE16; }
    RECTL Bounds() const { return Rect(8); }
    std::uint32_t Polys() const { return U32(24); }
    std::uint32_t Count() const { return U32(28); }
    std::uint32_t PolyCount(std::uint32_t i) const { return U32(32 + 4 * i); }
    POINTL PointAt(std::uint32_t i) const {
        std::uint32_t base = 32 + 4 * Polys();
        return Is16() ? POINTL{engine::GetS16(rec_ + base + 4 * i),
                               engine::GetS16(rec_ + base + 2 + 4 * i)}
                      : Point(base + 8 * i);
    }
};

// EMR_POLYDRAW and EMR_POLYDRAW16: points, then one PT_* type byte per point. Every type is
// PT_MOVETO, PT_LINETO or PT_BEZIERTO, the last two optionally with PT_CLOSEFIGURE.
class PolyDrawView : public RecordView {
  public:
    using RecordView::RecordView;
    bool Is16() const { return Type() == EMR_POLYDRAW16; }
    RECTL Bounds() const { return Rect(8); }
    std::uint32_t Count() const { return U32(24); }
    POINTL PointAt(std::uint32_t i) const {
        return Is16() ? POINTL{engine::GetS16(rec_ + 28 + 4 * i), engine::GetS16(rec_ + 30 + 4 * i)}
                      : Point(28 + 8 * i);
    }
    std::uint8_t TypeAt(std::uint32_t i) const {
        return rec_[28 + (Is16() ? 4u : 8u) * Count() + i];
    }
};

// The fixed-size drawing records, by the fields they share. EMR_RECTANGLE, EMR_ELLIPSE,
// EMR_ROUNDRECT, EMR_ARC, EMR_CHORD, EMR_PIE and EMR_ARCTO: a box at offset 8, and the corner
// ellipse of a round rectangle or the end points of an arc's radials.
class BoxView : public RecordView {
  public:
    using RecordView::RecordView;
    RECTL Box() const { return Rect(8); }
    SIZEL Corner() const { return SizeL(24); }
    POINTL ArcStart() const { return Point(24); }
    POINTL ArcEnd() const { return Point(32); }
};

// EMR_MOVETOEX, EMR_LINETO, EMR_SETPIXELV and EMR_EXTFLOODFILL: a point at offset 8, and the
// colour of the last two.
class PointRecordView : public RecordView {
  public:
    using RecordView::RecordView;
    POINTL At() const { return Point(8); }
    COLORREF Color() const { return U32(16); }
    std::uint32_t FloodMode() const { return U32(20); }  // EMR_EXTFLOODFILL
};

// EMR_ANGLEARC: centre, radius and angles in degrees.
class AngleArcView : public RecordView {
  public:
    using RecordView::RecordView;
    POINTL Center() const { return Point(8); }
    std::uint32_t Radius() const { return U32(16); }
    float StartAngle() const { return F32(20); }
    float SweepAngle() const { return F32(24); }
};

// EMR_INTERSECTCLIPRECT, EMR_EXCLUDECLIPRECT (a rectangle) and EMR_OFFSETCLIPRGN (an offset).
class ClipView : public RecordView {
  public:
    using RecordView::RecordView;
    RECTL ClipRect() const { return Rect(8); }
    POINTL Offset() const { return Point(8); }
};

// EMR_CREATEPEN: LOGPEN (the width's y is unused).
class PenView : public RecordView {
  public:
    using RecordView::RecordView;
    std::uint32_t Index() const { return U32(8); }
    std::uint32_t Style() const { return U32(12); }
    std::int32_t Width() const { return S32(16); }
    COLORREF Color() const { return U32(24); }
};

// EMR_CREATEBRUSHINDIRECT: LOGBRUSH32.
class BrushView : public RecordView {
  public:
    using RecordView::RecordView;
    std::uint32_t Index() const { return U32(8); }
    std::uint32_t Style() const { return U32(12); }
    COLORREF Color() const { return U32(16); }
    std::uint32_t Hatch() const { return U32(20); }
};

// EMR_EOF: an optional palette.
class EofView : public RecordView {
  public:
    using RecordView::RecordView;
    std::uint32_t PalEntries() const { return U32(8); }
    // PALETTEENTRY i as red, green, blue, flags.
    std::uint32_t PalEntry(std::uint32_t i) const { return U32(U32(12) + 4 * i); }
};

// The object index at offset 8 of an EMR_SELECTOBJECT, EMR_DELETEOBJECT, EMR_CREATE*, ... record.
class ObjectView : public RecordView {
  public:
    using RecordView::RecordView;
    std::uint32_t Index() const { return U32(8); }
    bool IsStock() const { return (Index() & ENHMETA_STOCK_OBJECT) != 0; }
    std::uint32_t StockIndex() const { return Index() & ~ENHMETA_STOCK_OBJECT; }
};

// EMR_CREATEPALETTE and EMR_SETPALETTEENTRIES.
class PaletteView : public RecordView {
  public:
    using RecordView::RecordView;
    std::uint32_t Index() const { return U32(8); }
    std::uint32_t Start() const { return Type() == EMR_CREATEPALETTE ? 0 : U32(12); }
    std::uint32_t Count() const {
        return Type() == EMR_CREATEPALETTE ? engine::Get16(rec_ + 14) : U32(16);
    }
    std::uint32_t Entry(std::uint32_t i) const {
        return U32((Type() == EMR_CREATEPALETTE ? 16 : 20) + 4 * i);
    }
};

// A device-independent bitmap inside a record, read by the DIB rules of platform/dib. Absent
// when the record carries no bitmap there (cbBmi == 0) or the bitmap is not sound.
using Dib = dib::Dib;

// Reads the DIB whose offBmi, cbBmi, offBits, cbBits fields sit at `slot` (consecutive DWORDs)
// of a record.
Dib DibAt(const std::uint8_t* rec, std::uint32_t size, std::uint32_t slot);

// EMR_BITBLT, EMR_STRETCHBLT, EMR_MASKBLT, EMR_PLGBLT, EMR_SETDIBITSTODEVICE,
// EMR_STRETCHDIBITS, EMR_ALPHABLEND, EMR_TRANSPARENTBLT. Fixed fields are read with U32/S32
// at the record's own offsets; the bitmaps through Source() and Mask().
class BitmapView : public RecordView {
  public:
    using RecordView::RecordView;
    RECTL Bounds() const { return Rect(8); }
    Dib Source() const;
    Dib Mask() const;                   // MASKBLT and PLGBLT only
    std::uint32_t SourceUsage() const;  // DIB_RGB_COLORS or DIB_PAL_COLORS
    // Where the source DIB lies, as the record says (for a consumer that reads it on its own).
    struct DibFields {
        std::uint32_t offBmi, cbBmi, offBits, cbBits;
    };
    DibFields SourceFields() const;
};

// The geometry of the blits: EMR_BITBLT, EMR_STRETCHBLT, EMR_MASKBLT, EMR_ALPHABLEND and
// EMR_TRANSPARENTBLT.
class BltView : public BitmapView {
  public:
    using BitmapView::BitmapView;
    POINTL Dest() const { return Point(24); }
    SIZEL DestSize() const { return SizeL(32); }
    std::uint32_t Rop() const { return U32(40); }          // EMR_ALPHABLEND: its BLENDFUNCTION
    std::uint8_t AlphaFormat() const { return rec_[43]; }  // EMR_ALPHABLEND
    POINTL SrcOrigin() const { return Point(44); }
    // EMR_STRETCHBLT, EMR_ALPHABLEND and EMR_TRANSPARENTBLT; the others copy DestSize().
    SIZEL SrcSize() const { return SizeL(100); }
};

// EMR_STRETCHDIBITS and EMR_SETDIBITSTODEVICE.
class DiBitsView : public BitmapView {
  public:
    using BitmapView::BitmapView;
    POINTL Dest() const { return Point(24); }
    POINTL SrcOrigin() const { return Point(32); }
    SIZEL SrcSize() const { return SizeL(40); }
    std::uint32_t Rop() const { return U32(68); }        // EMR_STRETCHDIBITS
    SIZEL DestSize() const { return SizeL(72); }         // EMR_STRETCHDIBITS
    std::uint32_t StartScan() const { return U32(68); }  // EMR_SETDIBITSTODEVICE
    std::uint32_t Scans() const { return U32(72); }      // EMR_SETDIBITSTODEVICE
};

// EMR_CREATEMONOBRUSH, EMR_CREATEDIBPATTERNBRUSHPT and EMR_EXTCREATEPEN.
class DibObjectView : public RecordView {
  public:
    using RecordView::RecordView;
    std::uint32_t Index() const { return U32(8); }
    std::uint32_t Usage() const { return Type() == EMR_EXTCREATEPEN ? DIB_RGB_COLORS : U32(12); }
    Dib Bitmap() const { return DibAt(rec_, size_, Type() == EMR_EXTCREATEPEN ? 12 : 16); }
};

// EMR_EXTCREATEPEN's LOGPEN32.
class ExtPenView : public DibObjectView {
  public:
    using DibObjectView::DibObjectView;
    std::uint32_t PenStyle() const { return U32(28); }
    std::uint32_t Width() const { return U32(32); }
    std::uint32_t BrushStyle() const { return U32(36); }
    COLORREF Color() const { return U32(40); }
    std::uint32_t Hatch() const { return U32(44); }
    std::uint32_t StyleEntries() const { return U32(48); }
    std::uint32_t StyleEntry(std::uint32_t i) const { return U32(52 + 4 * i); }
};

// EMR_EXTCREATEFONTINDIRECTW: the LOGFONTW at offset 12 (followed, in the longer forms, by the
// full name, style and script, which readers of the picture do not need).
class FontView : public RecordView {
  public:
    using RecordView::RecordView;
    std::uint32_t Index() const { return U32(8); }
    std::int32_t Height() const { return S32(12); }
    std::int32_t Width() const { return S32(16); }
    std::int32_t Escapement() const { return S32(20); }
    std::int32_t Orientation() const { return S32(24); }
    std::int32_t Weight() const { return S32(28); }
    std::uint8_t Italic() const { return rec_[32]; }
    std::uint8_t Underline() const { return rec_[33]; }
    std::uint8_t StrikeOut() const { return rec_[34]; }
    std::uint8_t CharSet() const { return rec_[35]; }
    std::uint8_t OutPrecision() const { return rec_[36]; }
    std::uint8_t ClipPrecision() const { return rec_[37]; }
    std::uint8_t Quality() const { return rec_[38]; }
    std::uint8_t PitchAndFamily() const { return rec_[39]; }
    // The face name: up to 32 UTF-16 code units, ending at the first 0.
    std::uint32_t FaceNameLength() const;
    std::uint16_t FaceNameAt(std::uint32_t i) const { return engine::Get16(rec_ + 40 + 2 * i); }
};

// One EMRTEXT: of an EMR_EXTTEXTOUTA/W (at offset 36) or of an EMR_POLYTEXTOUTA/W. Its string
// and spacing offsets count from the start of the record.
struct EmrText {
    POINTL reference{0, 0};
    std::uint32_t chars = 0;
    std::uint32_t options = 0;  // ETO_*
    RECTL rect{0, 0, 0, 0};
    const std::uint8_t* string = nullptr;  // chars code units, 1 or 2 bytes each
    std::uint32_t charSize = 2;
    // Advances: chars values, or chars pairs (x, y) when ETO_PDY is set; null when absent.
    const std::uint8_t* dx = nullptr;
    bool pdy = false;
    // The offsets of the string and the advances, as the record gives them.
    std::uint32_t offString = 0, offDx = 0;
    std::uint32_t CharAt(std::uint32_t i) const {
        return charSize == 2 ? engine::Get16(string + 2 * i) : string[i];
    }
};

EmrText EmrTextAt(const std::uint8_t* rec, std::uint32_t at, std::uint32_t charSize);

class TextOutView : public RecordView {
  public:
    using RecordView::RecordView;
    RECTL Bounds() const { return Rect(8); }
    std::uint32_t GraphicsMode() const { return U32(24); }
    float ExScale() const { return F32(28); }
    float EyScale() const { return F32(32); }
    EmrText Text() const { return EmrTextAt(rec_, 36, Type() == EMR_EXTTEXTOUTW ? 2 : 1); }
};

class PolyTextOutView : public RecordView {
  public:
    using RecordView::RecordView;
    RECTL Bounds() const { return Rect(8); }
    std::uint32_t GraphicsMode() const { return U32(24); }
    std::uint32_t Strings() const { return U32(36); }
    EmrText Text(std::uint32_t i) const {
        return EmrTextAt(rec_, 40 + 40 * i, Type() == EMR_POLYTEXTOUTW ? 2 : 1);
    }
};

// EMR_SMALLTEXTOUT: x, y, cChars, fuOptions, iGraphicsMode, exScale, eyScale, then the clip
// rectangle unless ETO_NO_RECT, then the characters (bytes with ETO_SMALL_CHARS, else UTF-16).
class SmallTextOutView : public RecordView {
  public:
    using RecordView::RecordView;
    POINTL Reference() const { return Point(8); }
    std::uint32_t Chars() const { return U32(16); }
    std::uint32_t Options() const { return U32(20); }
    bool HasRect() const { return !(Options() & ETO_NO_RECT); }
    RECTL ClipRect() const { return HasRect() ? Rect(36) : RECTL{0, 0, 0, 0}; }
    std::uint32_t CharSize() const { return (Options() & ETO_SMALL_CHARS) ? 1 : 2; }
    const std::uint8_t* String() const { return rec_ + (HasRect() ? 52 : 36); }
};

// The region records: EMR_FILLRGN, EMR_FRAMERGN, EMR_INVERTRGN, EMR_PAINTRGN and
// EMR_EXTSELECTCLIPRGN. The region is a RGNDATAHEADER and its rectangles, in device units.
class RegionView : public RecordView {
  public:
    using RecordView::RecordView;
    bool HasRegion() const;  // EMR_EXTSELECTCLIPRGN may carry none (RGN_COPY resets the clip)
    std::uint32_t RegionBytes() const;
    std::uint32_t BrushIndex() const;  // EMR_FILLRGN, EMR_FRAMERGN; else 0
    std::uint32_t Mode() const { return Type() == EMR_EXTSELECTCLIPRGN ? U32(12) : 0; }
    RECTL RegionBounds() const;  // rcBound of the header
    std::uint32_t RectCount() const;
    RECTL RectAt(std::uint32_t i) const;
    // The RGNDATA, RegionBytes() long.
    const std::uint8_t* RegionData() const { return rec_ + DataOffset(); }
    // EMR_FRAMERGN: the frame's width and height.
    SIZEL FrameSize() const { return SizeL(32); }

  private:
    std::uint32_t DataOffset() const;
};

// EMR_GDICOMMENT. The data is carried unchanged; what it holds is told by Kind().
class CommentView : public RecordView {
  public:
    using RecordView::RecordView;
    enum class Kind {
        Private,          // anything else (application data)
        EmfPlus,          // "EMF+" and EMF+ records
        WindowsMetafile,  // GDIC public comment with an embedded WMF
        BeginGroup,
        EndGroup,
        MultiFormats,
        OtherPublic,  // a GDIC public comment of another or malformed kind
    };
    std::uint32_t DataSize() const { return U32(8); }
    const std::uint8_t* CommentData() const { return rec_ + 12; }
    Kind Classify() const;
    // For WindowsMetafile: the embedded WMF's bytes.
    const std::uint8_t* EmbeddedWmf() const { return rec_ + 12 + 24; }
    std::uint32_t EmbeddedWmfSize() const { return U32(12 + 20); }
};

// One EMF+ record inside an EMF+ comment: Type, Flags, Size, DataSize, data.
struct EmfPlusRecord {
    std::uint16_t type;
    std::uint16_t flags;
    std::uint32_t size;
    std::uint32_t dataSize;
    std::uint32_t offset;  // from the start of the comment data
};

// Walks the EMF+ records of an EMF+ comment's data. EMF+ content is not validated (it is carried
// through unchanged), so the walk stops at the first record whose frame does not fit.
class EmfPlusWalker {
  public:
    EmfPlusWalker(const std::uint8_t* data, std::uint32_t size) : data_(data), size_(size) {}
    bool Next(EmfPlusRecord* out);
    bool Truncated() const { return truncated_; }

  private:
    const std::uint8_t* data_;
    std::uint32_t size_;
    std::uint32_t pos_ = 4;  // after the "EMF+" signature
    bool truncated_ = false;
};

// EMR_GRADIENTFILL: TRIVERTEX[nVer] (x, y, red, green, blue, alpha as 16-bit), then nTri
// GRADIENT_RECT (two indices) or GRADIENT_TRIANGLE (three indices); every index < nVer.
class GradientFillView : public RecordView {
  public:
    using RecordView::RecordView;
    RECTL Bounds() const { return Rect(8); }
    std::uint32_t Vertices() const { return U32(24); }
    std::uint32_t Meshes() const { return U32(28); }
    std::uint32_t Mode() const { return U32(32); }  // GRADIENT_FILL_RECT_H 0, _V 1, _TRIANGLE 2
    std::uint32_t IndicesPerMesh() const { return Mode() == 2 ? 3 : 2; }
    POINTL VertexPoint(std::uint32_t i) const { return Point(36 + 16 * i); }
    std::uint16_t VertexColor(std::uint32_t i, int channel) const {  // 0 red .. 3 alpha
        return engine::Get16(rec_ + 36 + 16 * i + 8 + 2 * channel);
    }
    std::uint32_t MeshIndex(std::uint32_t mesh, std::uint32_t k) const {
        return U32(36 + 16 * Vertices() + 4 * (IndicesPerMesh() * mesh + k));
    }
};

}  // namespace kavo::emf
