/*
 * Walks a metafile record by record and renders it as text appended to a caller's string. DumpWmf
 * handles the placeable and file headers, then drives a WmfReader; a record without a content
 * fault goes to AddFields, which either reads parameter words directly or passes them to a Parse
 * function that fills a view struct. A parser's nonzero result means failure and ends that
 * record's fields, leaving its offset, name and size on the line. Formatted output goes through
 * Add, and nothing here writes to the metafile.
 */
#include "platform/wmf/wmf_dump.h"

#include <cstdarg>
#include <cstdio>

#include "platform/engine/bytes.h"
#include "platform/gdi.h"
#include "platform/wmf/wmf_catalogue.h"
#include "platform/wmf/wmf_reader.h"
#include "platform/wmf/wmf_views.h"

namespace kavo::wmf {
namespace {

using engine::Get16;
using engine::Get32;

// Formats into a fixed buffer, so one call appends at most 511 characters and cuts the rest.
// vsnprintf answers the length the full text would have had, so that length is clamped before the
// append; otherwise a 600-character result would read past the buffer. A negative answer appends
// nothing.
void Add(std::string* out, const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n > 0) out->append(buf, std::size_t(n) < sizeof buf ? std::size_t(n) : sizeof buf - 1);
}

// Text bytes shown as they are where printable, else as \xNN; at most 60 bytes.
void AddText(std::string* out, const std::uint8_t* p, std::size_t n) {
    out->append(" \"");
    std::size_t shown = n < 60 ? n : 60;
    for (std::size_t i = 0; i < shown; ++i) {
        // Quotes and backslashes are escaped too, so a quote in the listing always ends the text
        // and a backslash always starts an escape: the byte 0x22 comes out as \x22.
        if (p[i] >= 0x20 && p[i] < 0x7F && p[i] != '"' && p[i] != '\\') {
            out->push_back(char(p[i]));
        } else {
            Add(out, "\\x%02X", p[i]);
        }
    }
    // The dots stand outside the closing quote, so they cannot be taken for text from the record.
    out->append(shown < n ? "\"..." : "\"");
}

void AddBlt(std::string* out, WORD function, Params in) {
    BltView v;
    if (ParseBlt(function, in, &v)) return;
    Add(out, " dst=(%d,%d %dx%d) src=(%d,%d %dx%d)", v.xDst, v.yDst, v.wDst, v.hDst, v.xSrc, v.ySrc,
        v.wSrc, v.hSrc);
    // META_SETDIBTODEV carries no raster operation; it has a range of scan lines instead, which is
    // added at the end of the line.
    if (function != META_SETDIBTODEV) Add(out, " rop=0x%08X", v.rop);
    if (v.source == BltView::Source::Dib) {
        Add(out, " dib=%dx%d %ubpp%s", v.dib.width, v.dib.height, v.dib.bitCount,
            v.dib.Core() ? " core" : "");
    } else if (v.source == BltView::Source::Bitmap16) {
        Add(out, " bitmap16=%dx%d %ubpp", v.bitmap.width, v.bitmap.height, v.bitmap.bitsPixel);
    } else {
        out->append(" no source");
    }
    if (function == META_SETDIBTODEV) Add(out, " scans=%u+%u", v.startScan, v.scanCount);
}

void AddEscape(std::string* out, Params in) {
    EscapeView e;
    if (ParseEscape(in, &e)) return;
    Add(out, " escape=%u bytes=%u", e.function, e.count);
    if (e.function != MFCOMMENT) return;
    // The offsets count from the comment identifier, 10 bytes into the record, so each is 10 less
    // than the matching record offset in wmf_embedded_emf.h: the chunk size at 32 is read at 22.
    // The last field ends at 30 + 4 = 34, hence the minimum count. A shorter WMFC comment falls
    // through and is shown as text.
    if (e.count >= 34 && Get32(e.data) == WMFC_SIGNATURE) {
        Add(out,
            " embedded EMF: type=%u version=0x%08X chunk of %u bytes, %u of %u remaining, "
            "%u records",
            Get32(e.data + 4), Get32(e.data + 8), Get32(e.data + 22), Get32(e.data + 26),
            Get32(e.data + 30), Get32(e.data + 18));
    } else if (e.count >= 4 && Get32(e.data) == EMFPLUS_SIGNATURE) {
        out->append(" EMF+ data");
    } else {
        out->append(" comment");
        AddText(out, e.data, e.count);
    }
}

// Offsets are in bytes from the first parameter. Most drawing records store their arguments last
// one first, so the indexes run downwards to print them in calling order.
void AddFields(std::string* out, const WmfRecord& r) {
    Params in{r.params, r.paramBytes};
    // Coordinates are signed 16-bit values: the word 0xFFFF must print as -1, not 65535. Handles
    // and styles are read with U16 instead.
    auto s = [&](std::uint32_t at) { return int(in.S16(at)); };
    switch (r.function) {
        case META_SETWINDOWORG:
        case META_SETWINDOWEXT:
        case META_SETVIEWPORTORG:
        case META_SETVIEWPORTEXT:
        case META_OFFSETWINDOWORG:
        case META_OFFSETVIEWPORTORG:
        case META_MOVETO:
        case META_LINETO:
        case META_OFFSETCLIPRGN:
            return Add(out, " x=%d y=%d", s(2), s(0));
        case META_RECTANGLE:
        case META_ELLIPSE:
        case META_INTERSECTCLIPRECT:
        case META_EXCLUDECLIPRECT:
            // Stored as bottom, right, top, left; printed as left, top, right, bottom.
            return Add(out, " (%d,%d)-(%d,%d)", s(6), s(4), s(2), s(0));
        case META_ROUNDRECT:
            return Add(out, " (%d,%d)-(%d,%d) corner=%dx%d", s(10), s(8), s(6), s(4), s(2), s(0));
        case META_ARC:
        case META_PIE:
        case META_CHORD:
            return Add(out, " (%d,%d)-(%d,%d) start=(%d,%d) end=(%d,%d)", s(14), s(12), s(10), s(8),
                       s(6), s(4), s(2), s(0));
        case META_SETMAPMODE:
        case META_SETBKMODE:
        case META_SETROP2:
        case META_SETPOLYFILLMODE:
        case META_SETSTRETCHBLTMODE:
        case META_SETTEXTALIGN:
        case META_RESTOREDC:
            return Add(out, " %d", s(0));
        case META_SELECTOBJECT:
        case META_DELETEOBJECT:
        case META_SELECTPALETTE:
        case META_SELECTCLIPREGION:
        case META_INVERTREGION:
        case META_PAINTREGION:
            return Add(out, " index=%u", in.U16(0));
        case META_FILLREGION:
            return Add(out, " brush=%u region=%u", in.U16(0), in.U16(2));
        case META_FRAMEREGION:
            return Add(out, " height=%d width=%d brush=%u region=%u", s(0), s(2), in.U16(4),
                       in.U16(6));
        case META_SETTEXTCOLOR:
        case META_SETBKCOLOR:
            // A COLORREF keeps red in its low byte, so pure red prints as 0x0000FF.
            return Add(out, " color=0x%06X", in.U32(0));
        case META_CREATEPENINDIRECT:
            // The pen width is stored as a point whose y is unused, so the color starts at 6
            // rather than 4.
            return Add(out, " style=%u width=%d color=0x%06X", in.U16(0), s(2), in.U32(6));
        case META_CREATEBRUSHINDIRECT:
            return Add(out, " style=%u color=0x%06X hatch=%u", in.U16(0), in.U32(2), in.U16(6));
        case META_CREATEFONTINDIRECT: {
            FontView f;
            if (ParseFont(in, &f)) return;
            Add(out, " height=%d weight=%d escapement=%d charset=%u face", f.height, f.weight,
                f.escapement, f.charSet);
            return AddText(out, f.face, f.faceBytes);
        }
        case META_CREATEPALETTE:
        case META_SETPALENTRIES:
        case META_ANIMATEPALETTE: {
            PaletteView p;
            if (ParsePalette(in, &p)) return;
            return Add(out, " start=%u entries=%u", p.start, p.count);
        }
        case META_CREATEREGION: {
            RegionView g;
            if (ParseRegion(in, &g)) return;
            return Add(out, " bounds=(%d,%d)-(%d,%d) scans=%u rectangles=%u", g.bounds[0],
                       g.bounds[1], g.bounds[2], g.bounds[3], g.scanCount, g.rectCount);
        }
        case META_POLYGON:
        case META_POLYLINE: {
            PolyView p;
            if (ParsePoly(in, &p)) return;
            Add(out, " points=%u", p.count);
            // An empty polygon has no first point to read.
            if (p.count)
                Add(out, " first=(%d,%d)", engine::GetS16(p.points), engine::GetS16(p.points + 2));
            return;
        }
        case META_POLYPOLYGON: {
            PolyPolyView p;
            if (ParsePolyPoly(in, &p)) return;
            return Add(out, " polygons=%u points=%u", p.polygons, p.totalPoints);
        }
        case META_TEXTOUT:
        case META_EXTTEXTOUT: {
            TextView t;
            // The two records lay out their parameters differently, but both parsers fill the same
            // TextView, so the rest is shared.
            if (r.function == META_TEXTOUT ? ParseTextOut(in, &t) : ParseExtTextOut(in, &t)) return;
            Add(out, " x=%d y=%d", t.x, t.y);
            if (r.function == META_EXTTEXTOUT) Add(out, " options=0x%04X", t.options);
            if (t.hasRect)
                Add(out, " rect=(%d,%d)-(%d,%d)", t.rect[0], t.rect[1], t.rect[2], t.rect[3]);
            if (t.dx) out->append(" dx");
            return AddText(out, t.text, t.length);
        }
        case META_PATBLT:
            // The 32-bit raster operation fills the first two words, which moves the reversed
            // rectangle up to offset 4.
            return Add(out, " (%d,%d %dx%d) rop=0x%08X", s(10), s(8), s(6), s(4), in.U32(0));
        case META_BITBLT:
        case META_STRETCHBLT:
        case META_DIBBITBLT:
        case META_DIBSTRETCHBLT:
        case META_STRETCHDIB:
        case META_SETDIBTODEV:
            return AddBlt(out, r.function, in);
        case META_DIBCREATEPATTERNBRUSH:
        case META_CREATEPATTERNBRUSH: {
            PatternBrushView b;
            if (ParsePatternBrush(r.function, in, &b)) return;
            if (b.isBitmap16) {
                return Add(out, " bitmap16=%dx%d %ubpp", b.bitmap.width, b.bitmap.height,
                           b.bitmap.bitsPixel);
            }
            return Add(out, " style=%u usage=%u dib=%dx%d %ubpp", b.style, b.usage, b.dib.width,
                       b.dib.height, b.dib.bitCount);
        }
        case META_ESCAPE:
            return AddEscape(out, in);
        default: {
            // Other records show up to eight raw words as signed numbers; one with ten words
            // prints eight and then the dots.
            std::uint32_t words = r.paramBytes / 2 < 8 ? r.paramBytes / 2 : 8;
            for (std::uint32_t i = 0; i < words; ++i) Add(out, " %d", s(2 * i));
            if (words < r.paramBytes / 2) out->append(" ...");
            return;
        }
    }
}

}  // namespace

// Checks the first four bytes and nothing more, so a true answer does not mean the file can be
// read. Without the key, the type must be 1 or 2 and the header size 9 words: 01 00 09 00 passes.
bool LooksLikeWmf(const std::uint8_t* data, std::size_t size) {
    if (!data || size < 4) return false;
    if (Get32(data) == kPlaceableKey) return true;
    return (Get16(data) == 1 || Get16(data) == 2) && Get16(data + 2) == 9;
}

bool DumpWmf(const std::uint8_t* data, std::size_t size, std::string* out) {
    bool sound = true;
    std::size_t base = 0;
    PlaceableHeader ph;
    if (size >= 4 && Get32(data) == kPlaceableKey) {
        if (!ReadPlaceableHeader(data, size, &ph)) {
            out->append("placeable header truncated\n");
            return false;
        }
        Add(out, "placeable: bbox=(%d,%d)-(%d,%d) inch=%u hmf=%u reserved=%u checksum=0x%04X",
            ph.left, ph.top, ph.right, ph.bottom, ph.inch, ph.hmf, ph.reserved, ph.checksum);
        // A wrong checksum makes the final answer false but does not stop the listing.
        if (ph.checksum == ph.computedChecksum) {
            out->append(" (ok)\n");
        } else {
            Add(out, " (wrong: 0x%04X)\n", ph.computedChecksum);
            sound = false;
        }
        // The reader counts from the METAHEADER; adding base back turns its offsets into positions
        // in the whole file.
        base = kPlaceableHeaderBytes;
    }
    const std::uint8_t* w = data + base;
    WmfReader reader(w, size - base);
    const MetaHeader& h = reader.Header();
    if (size - base >= kMetaHeaderBytes) {
        Add(out,
            "header: type=%u header=%u words version=0x%04X size=%u words objects=%u "
            "max record=%u words\n",
            h.type, h.headerSize, h.version, h.sizeWords, h.noObjects, h.maxRecord);
    }
    WmfRecord r;
    std::size_t faulty = 0;
    while (reader.Next(&r)) {
        Add(out, "%8zu %-26s %6u", base + r.offset, RecordName(r.function), r.sizeBytes / 2);
        // A faulty record shows its reason in place of its fields, and the walk goes on to the
        // next one.
        if (r.contentFault) {
            Add(out, " !! %s", r.contentFault);
            ++faulty;
        } else {
            AddFields(out, r);
        }
        out->push_back('\n');
    }
    // Next answers false both at the end and at a broken frame; Failed tells the two apart. After
    // a broken frame the fault line replaces the summary.
    if (reader.Failed()) {
        const WmfFault& f = reader.FirstFault();
        Add(out, "fault at %zu (%s): %s\n", base + f.offset, RecordName(f.function), f.reason);
        return false;
    }
    // A missing META_EOF and trailing bytes are reported here, but neither enters the result
    // below.
    Add(out, "%zu records%s, %zu faulty; %zu bytes after the last record\n", reader.RecordCount(),
        reader.SawEof() ? " and META_EOF" : ", no META_EOF", faulty, size - base - reader.Offset());
    return sound && faulty == 0;
}

}  // namespace kavo::wmf
