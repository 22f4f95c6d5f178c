/*
 * Writes an enhanced metafile as readable text, one line for each record. DumpEmf takes the
 * records from an EmfReader in order, looks up each type in the catalogue and writes its offset,
 * name and size; DumpFields then adds the contents, choosing a view by the record's shape. Damaged
 * records get their reason instead of their fields, because the views trust offsets that only a
 * passed check has proved. All the helpers append to the one string of the caller, mostly starting
 * with a space so that the pieces join up. Once the reader has stopped, its state supplies the
 * closing lines and the result.
 */
#include "platform/emf/emf_dump.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "platform/emf/emf_reader.h"

namespace kavo::emf {
namespace {

// Also caps the polygon counts and the strings of a PolyTextOut record.
constexpr std::uint32_t kMaxPointsShown = 4;
// Counted in stored units, so a surrogate pair uses up two.
constexpr std::uint32_t kMaxTextShown = 80;
constexpr std::uint32_t kMaxEmfPlusShown = 8;

// Declared apart from its body to carry the attribute, which makes the compiler check the
// arguments against the format: the format is parameter 2 and its values start at 3.
void Appendf(std::string* out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Appendf(std::string* out, const char* fmt, ...) {
    // One call can add at most 511 characters. Text of unknown length therefore goes through
    // AppendText, which adds it piece by piece.
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length the full text would have had, so the count is capped at what
    // the buffer holds: a result of 600 appends 511. A negative result is an error and appends
    // nothing.
    if (n > 0) out->append(buf, std::min<std::size_t>(n, sizeof buf - 1));
}

void AppendRect(std::string* out, const char* label, const RECTL& r) {
    Appendf(out, " %s=(%d,%d,%d,%d)", label, r.left, r.top, r.right, r.bottom);
}

// Writes one code point as UTF-8, escaping what would upset the output: a control character such
// as a line feed becomes \x0A, so a record stays on its line, and quotes and backslashes get a
// backslash, so the end of a quoted text stays clear.
void AppendUtf8(std::string* out, std::uint32_t cp) {
    if (cp < 0x20 || cp == 0x7F) {
        Appendf(out, "\\x%02X", cp);
    } else if (cp == '"' || cp == '\\') {
        out->push_back('\\');
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // Two bytes carry 5 + 6 bits: 0xE9 becomes C3 A9.
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // Three bytes carry 4 + 6 + 6 bits: 0x20AC becomes E2 82 AC.
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        // Four bytes carry 3 + 6 + 6 + 6 bits: 0x1F600 becomes F0 9F 98 80.
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Text in quotes: UTF-16 (with surrogate pairs) or bytes shown as Latin-1, cut at a length.
void AppendText(std::string* out, const std::uint8_t* s, std::uint32_t n, std::uint32_t charSize) {
    out->append("\"");
    const std::uint32_t shown = std::min(n, kMaxTextShown);
    for (std::uint32_t i = 0; i < shown; ++i) {
        std::uint32_t cp = charSize == 2 ? engine::Get16(s + 2 * i) : s[i];
        // The second half must lie within the shown part too. A first half that is the last unit
        // shown falls to the branch below and becomes the replacement character.
        if (charSize == 2 && cp >= 0xD800 && cp < 0xDC00 && i + 1 < shown) {
            const std::uint32_t lo = engine::Get16(s + 2 * (i + 1));
            if (lo >= 0xDC00 && lo < 0xE000) {
                // Each half gives 10 bits above 0x10000: D83D DE00 is 0x10000 + (0x3D << 10) +
                // 0x200 = 0x1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                // Passes over the second half, which has been used already.
                ++i;
            }
        } else if (charSize == 2 && cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    // The dots go outside the closing quote, so they cannot be read as part of the text.
    out->append(n > shown ? "\"..." : "\"");
}

void AppendIndex(std::string* out, const char* label, std::uint32_t ih) {
    if (ih & ENHMETA_STOCK_OBJECT) {
        // The flag bit is removed for display: 0x80000007 shows as stock:7.
        Appendf(out, " %s=stock:%u", label, ih & ~ENHMETA_STOCK_OBJECT);
    } else {
        Appendf(out, " %s=%u", label, ih);
    }
}

// "none" covers both a record without a bitmap and one whose bitmap DibAt could not read.
void AppendDib(std::string* out, const char* label, const Dib& d) {
    if (!d.Present()) {
        Appendf(out, " %s=none", label);
        return;
    }
    // The height keeps its sign, so a top-down bitmap shows a negative one.
    Appendf(out, " %s=%dx%dx%u", label, d.width, d.height, d.bitCount);
    if (d.compression != BI_RGB) Appendf(out, " compression=%u", d.compression);
    // Shows the colours that the pixels can name, which may be fewer than the header declares.
    Appendf(out, " colors=%u bits=%u", d.UsableColors(), d.bitsBytes);
}

// The names stand in the order of their type numbers, starting at 0x4001. An entry left out or
// moved would shift the names after it.
const char* EmfPlusName(std::uint16_t type) {
    static const char* const kNames[] = {"Header",
                                         "EndOfFile",
                                         "Comment",
                                         "GetDC",
                                         "MultiFormatStart",
                                         "MultiFormatSection",
                                         "MultiFormatEnd",
                                         "Object",
                                         "Clear",
                                         "FillRects",
                                         "DrawRects",
                                         "FillPolygon",
                                         "DrawLines",
                                         "FillEllipse",
                                         "DrawEllipse",
                                         "FillPie",
                                         "DrawPie",
                                         "DrawArc",
                                         "FillRegion",
                                         "FillPath",
                                         "DrawPath",
                                         "FillClosedCurve",
                                         "DrawClosedCurve",
                                         "DrawCurve",
                                         "DrawBeziers",
                                         "DrawImage",
                                         "DrawImagePoints",
                                         "DrawString",
                                         "SetRenderingOrigin",
                                         "SetAntiAliasMode",
                                         "SetTextRenderingHint",
                                         "SetTextContrast",
                                         "SetInterpolationMode",
                                         "SetPixelOffsetMode",
                                         "SetCompositingMode",
                                         "SetCompositingQuality",
                                         "Save",
                                         "Restore",
                                         "BeginContainer",
                                         "BeginContainerNoParams",
                                         "EndContainer",
                                         "SetWorldTransform",
                                         "ResetWorldTransform",
                                         "MultiplyWorldTransform",
                                         "TranslateWorldTransform",
                                         "ScaleWorldTransform",
                                         "RotateWorldTransform",
                                         "SetPageTransform",
                                         "ResetClip",
                                         "SetClipRect",
                                         "SetClipPath",
                                         "SetClipRegion",
                                         "OffsetClip",
                                         "DrawDriverString",
                                         "StrokeFillPath",
                                         "SerializableObject",
                                         "SetTSGraphics",
                                         "SetTSClip"};
    // Unsigned arithmetic lets one comparison cover both ends: 0x4008 gives 7, "Object", while a
    // type below 0x4001 wraps to a huge number and gets no name.
    const unsigned i = type - 0x4001u;
    return i < sizeof kNames / sizeof kNames[0] ? kNames[i] : nullptr;
}

// Relies on Classify having checked the fields of each specific kind, so those cases read their
// offsets without further tests. Offsets given to `v` count from the record's start, 12 more than
// in the comment's data.
void DumpComment(const CommentView& v, std::string* out) {
    const std::uint32_t n = v.DataSize();
    Appendf(out, " cbData=%u", n);
    switch (v.Classify()) {
        case CommentView::Kind::EmfPlus: {
            EmfPlusWalker walker(v.CommentData(), n);
            EmfPlusRecord r;
            std::uint32_t count = 0;
            out->append(" EMF+:");
            while (walker.Next(&r)) {
                // Goes on walking after the last record shown, because the total, and whether the
                // data breaks off, are known only at the end.
                if (++count > kMaxEmfPlusShown) continue;
                if (const char* name = EmfPlusName(r.type)) {
                    Appendf(out, " %s(%u)", name, r.size);
                } else {
                    Appendf(out, " 0x%04X(%u)", r.type, r.size);
                }
            }
            // The number is the total, not the rest: 20 records show 8 names and then "... 20
            // records".
            if (count > kMaxEmfPlusShown) Appendf(out, " ... %u records", count);
            if (walker.Truncated()) out->append(" [EMF+ data cut short]");
            return;
        }
        case CommentView::Kind::WindowsMetafile:
            Appendf(out, " public: embedded WMF of %u bytes", v.EmbeddedWmfSize());
            return;
        case CommentView::Kind::BeginGroup: {
            Appendf(out, " public: begin group");
            // The rectangle follows the identifier at 12 and the type at 16.
            AppendRect(out, "rect", v.Rect(20));
            if (v.U32(36)) {
                out->push_back(' ');
                AppendText(out, v.Data() + 40, v.U32(36), 2);
            }
            return;
        }
        case CommentView::Kind::EndGroup:
            out->append(" public: end group");
            return;
        case CommentView::Kind::MultiFormats:
            Appendf(out, " public: %u formats", v.U32(36));
            return;
        case CommentView::Kind::OtherPublic:
            // Classify also gives this kind to data of 4 to 7 bytes, which ends before the type
            // word; 0 is shown then.
            Appendf(out, " public: type 0x%08X", n >= 8 ? v.U32(16) : 0);
            return;
        case CommentView::Kind::Private:
            out->append(" private");
            if (n >= 4) {
                const std::uint8_t* id = v.CommentData();
                bool printable = true;
                // Private comments often start with a four-letter tag. It is shown only when all
                // four bytes are printable ASCII, so binary data does not reach the output.
                for (int i = 0; i < 4; ++i) printable &= id[i] >= 0x20 && id[i] < 0x7F;
                if (printable) Appendf(out, " \"%c%c%c%c\"", id[0], id[1], id[2], id[3]);
            }
            return;
    }
}

// The poly views are separate types, so the caller passes its view as an untyped pointer with a
// function that casts it back and fetches one point. That function must cast to the type that
// `view` really points to.
void DumpPoints(std::string* out, std::uint32_t n, POINTL (*at)(const void*, std::uint32_t),
                const void* view) {
    for (std::uint32_t i = 0; i < n && i < kMaxPointsShown; ++i) {
        const POINTL p = at(view, i);
        Appendf(out, " (%d,%d)", p.x, p.y);
    }
    if (n > kMaxPointsShown) out->append(" ...");
}

// The fields of a record whose check passed.
void DumpFields(const RecordInfo& info, const Record& r, std::string* out) {
    // The plain view, for fields read by their offsets; the cases below make a specific view where
    // one exists.
    const RecordView v(r.data, r.size);
    switch (info.shape) {
        case Shape::Header: {
            const HeaderView h(r.data, r.size);
            AppendRect(out, "bounds", h.Bounds());
            AppendRect(out, "frame", h.Frame());
            Appendf(out, " nBytes=%u nRecords=%u nHandles=%u nPalEntries=%u", h.Bytes(),
                    h.Records(), h.Handles(), h.PalEntries());
            Appendf(out, " device=%dx%d mm=%dx%d", h.Device().cx, h.Device().cy, h.Millimeters().cx,
                    h.Millimeters().cy);
            // Older, shorter headers lack this field, so it must be asked for before it is read.
            if (h.HasMicrometers()) {
                Appendf(out, " um=%dx%d", h.Micrometers().cx, h.Micrometers().cy);
            }
            // CheckRecord lets a header through even when its description does not fit, so the
            // test goes through the view instead of the stored count.
            if (h.DescriptionChars()) {
                out->append(" description=");
                AppendText(out, h.Description(), h.DescriptionChars(), 2);
            }
            return;
        }
        case Shape::Poly: {
            const PolyView p(r.data, r.size);
            AppendRect(out, "bounds", p.Bounds());
            Appendf(out, " n=%u", p.Count());
            // A lambda without captures converts to the plain function pointer that DumpPoints
            // takes. The view is a local, which is enough because the pointer is used only during
            // the call.
            DumpPoints(
                out, p.Count(),
                [](const void* self, std::uint32_t i) {
                    return static_cast<const PolyView*>(self)->PointAt(i);
                },
                &p);
            return;
        }
        case Shape::PolyPoly: {
            const PolyPolyView p(r.data, r.size);
            AppendRect(out, "bounds", p.Bounds());
            Appendf(out, " polys=%u n=%u counts=", p.Polys(), p.Count());
            // The points printed after these counts are the first of the shared array, not the
            // first of each polygon.
            for (std::uint32_t i = 0; i < p.Polys() && i < kMaxPointsShown; ++i) {
                Appendf(out, "%s%u", i ? "," : "", p.PolyCount(i));
            }
            if (p.Polys() > kMaxPointsShown) out->append(",...");
            DumpPoints(
                out, p.Count(),
                [](const void* self, std::uint32_t i) {
                    return static_cast<const PolyPolyView*>(self)->PointAt(i);
                },
                &p);
            return;
        }
        case Shape::PolyDraw: {
            const PolyDrawView p(r.data, r.size);
            AppendRect(out, "bounds", p.Bounds());
            Appendf(out, " n=%u", p.Count());
            DumpPoints(
                out, p.Count(),
                [](const void* self, std::uint32_t i) {
                    return static_cast<const PolyDrawView*>(self)->PointAt(i);
                },
                &p);
            return;
        }
        case Shape::Eof:
            Appendf(out, " nPalEntries=%u", v.U32(8));
            return;
        case Shape::ObjectCreate:
        case Shape::ObjectUse:
            AppendIndex(out, "ih", v.U32(info.p0));
            if (info.type == EMR_CREATEPEN) {
                // The width is stored as a point whose y, at 20, has no meaning, so the colour is
                // read at 24. Colours print as the stored word, with blue in the high digits: pure
                // red shows as 0000FF.
                Appendf(out, " style=%u width=%d color=%06X", v.U32(12), v.S32(16), v.U32(24));
            } else if (info.type == EMR_CREATEBRUSHINDIRECT) {
                Appendf(out, " style=%u color=%06X hatch=%u", v.U32(12), v.U32(16), v.U32(20));
            }
            return;
        case Shape::CreatePalette:
        case Shape::PaletteEntries: {
            const PaletteView p(r.data, r.size);
            AppendIndex(out, "ih", p.Index());
            Appendf(out, " start=%u entries=%u", p.Start(), p.Count());
            return;
        }
        case Shape::Comment:
            DumpComment(CommentView(r.data, r.size), out);
            return;
        case Shape::Region: {
            const RegionView g(r.data, r.size);
            if (info.p1) AppendIndex(out, "ihBrush", g.BrushIndex());
            if (info.type == EMR_EXTSELECTCLIPRGN) Appendf(out, " mode=%u", g.Mode());
            // A clip selection without a region passes the check, and its bounds and rectangle
            // count would mean nothing.
            if (!g.HasRegion()) {
                out->append(" region=none");
                return;
            }
            Appendf(out, " rects=%u", g.RectCount());
            AppendRect(out, "rgnBounds", g.RegionBounds());
            return;
        }
        case Shape::Blt:
        case Shape::SetDIBits: {
            const BitmapView b(r.data, r.size);
            AppendRect(out, "bounds", b.Bounds());
            if (info.type == EMR_STRETCHDIBITS) {
                // This record keeps the destination size at its end, after the raster operation,
                // and not beside the position.
                Appendf(out, " dest=(%d,%d %dx%d) rop=%08X", v.S32(24), v.S32(28), v.S32(72),
                        v.S32(76), v.U32(68));
            } else if (info.type == EMR_SETDIBITSTODEVICE) {
                // There is no destination size, since this call does not scale. The last pair is
                // the first scan line and the number of lines recorded.
                Appendf(out, " dest=(%d,%d) src=(%d,%d %dx%d) scans=%u+%u", v.S32(24), v.S32(28),
                        v.S32(32), v.S32(36), v.S32(40), v.S32(44), v.U32(68), v.U32(72));
            } else if (info.type != EMR_PLGBLT) {
                Appendf(out, " dest=(%d,%d %dx%d) rop=%08X", v.S32(24), v.S32(28), v.S32(32),
                        v.S32(36), v.U32(40));
            }
            AppendDib(out, "src", b.Source());
            // Tells a record that could have a mask but has none, shown as "none", from a kind of
            // blit that has no mask fields.
            if (info.p1) AppendDib(out, "mask", b.Mask());
            return;
        }
        case Shape::DibBrush:
        case Shape::ExtCreatePen: {
            const DibObjectView d(r.data, r.size);
            AppendIndex(out, "ih", d.Index());
            if (info.type == EMR_EXTCREATEPEN) {
                const ExtPenView p(r.data, r.size);
                Appendf(out, " style=%08X width=%u brush=%u color=%06X styles=%u", p.PenStyle(),
                        p.Width(), p.BrushStyle(), p.Color(), p.StyleEntries());
                // Most pens have no bitmap, so its absence is not mentioned, whereas the brush
                // below prints "none".
                if (p.Bitmap().Present()) AppendDib(out, "dib", p.Bitmap());
            } else {
                Appendf(out, " usage=%u", d.Usage());
                AppendDib(out, "dib", d.Bitmap());
            }
            return;
        }
        case Shape::Font: {
            const FontView f(r.data, r.size);
            AppendIndex(out, "ih", f.Index());
            Appendf(out,
                    " height=%d width=%d esc=%d weight=%d italic=%u charset=%u face=", f.Height(),
                    f.Width(), f.Escapement(), f.Weight(), f.Italic(), f.CharSet());
            // The face name lies 28 bytes into the font description that starts at 12. It may lack
            // a terminator, so its length is counted by the view.
            AppendText(out, r.data + 40, f.FaceNameLength(), 2);
            return;
        }
        case Shape::TextOut: {
            const TextOutView t(r.data, r.size);
            const EmrText e = t.Text();
            AppendRect(out, "bounds", t.Bounds());
            Appendf(out, " ref=(%d,%d) options=%04X n=%u", e.reference.x, e.reference.y, e.options,
                    e.chars);
            // The string pointer is null when there are no characters.
            if (e.chars) {
                out->push_back(' ');
                AppendText(out, e.string, e.chars, e.charSize);
            }
            return;
        }
        case Shape::PolyTextOut: {
            const PolyTextOutView t(r.data, r.size);
            AppendRect(out, "bounds", t.Bounds());
            Appendf(out, " strings=%u", t.Strings());
            // No dots mark the strings left out; the total before them tells.
            for (std::uint32_t i = 0; i < t.Strings() && i < kMaxPointsShown; ++i) {
                const EmrText e = t.Text(i);
                Appendf(out, " (%d,%d)", e.reference.x, e.reference.y);
                if (e.chars) {
                    out->push_back(' ');
                    AppendText(out, e.string, e.chars, e.charSize);
                }
            }
            return;
        }
        case Shape::SmallTextOut: {
            const SmallTextOutView t(r.data, r.size);
            Appendf(out, " ref=(%d,%d) options=%04X n=%u", t.Reference().x, t.Reference().y,
                    t.Options(), t.Chars());
            if (t.Chars()) {
                out->push_back(' ');
                AppendText(out, t.String(), t.Chars(), t.CharSize());
            }
            return;
        }
        case Shape::GradientFill: {
            const GradientFillView g(r.data, r.size);
            AppendRect(out, "bounds", g.Bounds());
            Appendf(out, " vertices=%u meshes=%u mode=%u", g.Vertices(), g.Meshes(), g.Mode());
            return;
        }
        case Shape::Blob:
            // Added in 64 bits like the sum in CheckBlob, so two large lengths do not wrap.
            Appendf(out, " data=%" PRIu64,
                    std::uint64_t(v.U32(info.p0)) + (info.p1 ? v.U32(info.p1) : 0));
            return;
        case Shape::Counted:
            Appendf(out, " count=%u", v.U32(info.p0));
            return;
        case Shape::Fixed:
            // The one shape that leaves the switch: its records are told apart by type below.
            break;
    }
    // Fixed-layout records: their words, as the format stores them.
    switch (info.type) {
        case EMR_SETWORLDTRANSFORM:
        case EMR_MODIFYWORLDTRANSFORM: {
            // Six floats fill 8 to 31, which is why the mode of the modifying record is read at
            // 32.
            const XFORM x = v.Xform(8);
            Appendf(out, " xform=[%g %g %g %g %g %g]", x.eM11, x.eM12, x.eM21, x.eM22, x.eDx,
                    x.eDy);
            if (info.type == EMR_MODIFYWORLDTRANSFORM) Appendf(out, " mode=%u", v.U32(32));
            return;
        }
        case EMR_SETTEXTCOLOR:
        case EMR_SETBKCOLOR:
            Appendf(out, " color=%06X", v.U32(8));
            return;
        default:
            // Shows at most eight words after the type and size, and none past the record's end: a
            // 16-byte record prints two, a longer one stops at offset 40. They print as signed
            // numbers, since many are coordinates.
            for (std::uint32_t off = 8; off + 4 <= r.size && off < 8 + 4 * 8; off += 4) {
                Appendf(out, " %d", v.S32(off));
            }
            return;
    }
}

}  // namespace

// A quick test of the first record's type and signature, for telling file kinds apart. The
// signature fills bytes 40 to 43, hence the 44. A true result does not mean that the file is
// valid.
bool LooksLikeEmf(const std::uint8_t* data, std::size_t size) {
    return size >= 44 && engine::Get32(data) == EMR_HEADER &&
           engine::Get32(data + 40) == ENHMETA_SIGNATURE;
}

// Adds to `out` without clearing it. Returns false when the reader refuses the file, and the lines
// of the records before the fault are kept; damaged records that were skipped do not make it
// false.
bool DumpEmf(const std::uint8_t* data, std::size_t size, std::string* out) {
    EmfReader reader(data, size);
    Record r;
    // The questions put to the reader after the loop concern the whole file, so the loop runs
    // until Next gives no more records.
    while (reader.Next(&r)) {
        const RecordInfo* info = FindRecordInfo(r.type);
        if (!info) {
            // CheckRecord finds no fault with types outside the catalogue, so these are shown with
            // their number and are not counted as damage.
            Appendf(out, "%8" PRIu64 "  %-28s %8u  type=%u (carried)\n", r.offset, "(unknown)",
                    r.size, r.type);
            continue;
        }
        // The line is left open here, and each path below ends it with its own line feed.
        Appendf(out, "%8" PRIu64 "  %-28s %8u ", r.offset, info->name, r.size);
        if (r.skip) {
            // Its fields are not to be trusted, so none is shown.
            Appendf(out, " ! skipped: %s\n", r.skip);
            continue;
        }
        DumpFields(*info, r, out);
        out->push_back('\n');
    }
    if (reader.Failed()) {
        // Gives the offset, number and type of the record that stopped the reading, so the place
        // can be found in the file.
        const Fault& f = reader.Fault();
        Appendf(out, "refused at offset %" PRIu64 ", record %u (type %u): %s\n", f.offset, f.index,
                f.type, f.reason);
        return false;
    }
    if (reader.Skipped() > 0) {
        Appendf(out, "%u damaged record%s skipped\n", reader.Skipped(),
                reader.Skipped() == 1 ? "" : "s");
    }
    // The picture ends at the length its header states. For a 1000-byte buffer and a picture of
    // 900, this reports 100 bytes left over, which is a note and not a failure.
    if (reader.Length() < size) {
        Appendf(out, "%zu bytes after nBytes (%u), not part of the picture\n",
                size - reader.Length(), reader.Length());
    }
    return true;
}

}  // namespace kavo::emf
