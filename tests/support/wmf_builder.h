// A small builder of Windows metafiles (and placeable metafiles) for test fixtures. Records are
// added in drawing order with their fields in natural order (left, top, right, bottom; x, y);
// the builder writes them in the file's own parameter order. The header's sizes (mtSize,
// mtMaxRecord, mtNoObjects) are computed, and every field can be overridden to break a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/placeable_header.h"

namespace kavo::test {

using Bytes = std::vector<std::uint8_t>;

struct WmfPoint {
    std::int16_t x;
    std::int16_t y;
};

// Values that replace the computed METAHEADER fields.
struct WmfHeaderOverrides {
    std::optional<std::uint16_t> type = std::nullopt;
    std::optional<std::uint16_t> headerSize = std::nullopt;
    std::optional<std::uint16_t> version = std::nullopt;
    std::optional<std::uint32_t> sizeWords = std::nullopt;
    std::optional<std::uint16_t> noObjects = std::nullopt;
    std::optional<std::uint32_t> maxRecord = std::nullopt;
    bool omitEof = false;
};

// A LOGFONT16 for CreateFont.
struct WmfFont {
    int height = 0, width = 0, escapement = 0, weight = 400;
    bool italic = false;
    int charset = 0, pitchAndFamily = 0;
    std::string face;
};

class WmfBuilder {
  public:
    // A record with 16-bit parameter words, written as given (file order).
    WmfBuilder& Words(std::uint16_t function, std::initializer_list<int> words);
    WmfBuilder& Words(std::uint16_t function, const std::vector<std::uint16_t>& words);
    // A record with raw parameter bytes (padded to an even length).
    WmfBuilder& Params(std::uint16_t function, const Bytes& params);
    // A record whose size field says `sizeWords` whatever the parameters are.
    WmfBuilder& WithSize(std::uint32_t sizeWords, std::uint16_t function, const Bytes& params);
    // Bytes appended as they are (no record frame).
    WmfBuilder& Raw(const Bytes& bytes);

    // State and mapping.
    WmfBuilder& SetMapMode(int mode);
    WmfBuilder& SetWindowOrg(int x, int y);
    WmfBuilder& SetWindowExt(int x, int y);
    WmfBuilder& SetViewportOrg(int x, int y);
    WmfBuilder& SetViewportExt(int x, int y);
    WmfBuilder& OffsetWindowOrg(int dx, int dy);
    WmfBuilder& SetBkMode(int mode);
    WmfBuilder& SetTextAlign(int align);
    WmfBuilder& SetTextColor(std::uint32_t color);
    WmfBuilder& SetBkColor(std::uint32_t color);
    WmfBuilder& SaveDC();
    WmfBuilder& RestoreDC(int level);

    // Objects.
    WmfBuilder& CreatePen(int style, int width, std::uint32_t color);
    WmfBuilder& CreateBrush(int style, std::uint32_t color, int hatch = 0);
    WmfBuilder& CreateFont(int height, int charset, const std::string& face, int weight = 400,
                           int escapement = 0);
    WmfBuilder& CreateFont(const WmfFont& font);
    WmfBuilder& CreatePalette(const std::vector<std::uint32_t>& entries);
    // A rectangle region in one scan.
    WmfBuilder& CreateRectRegion(int left, int top, int right, int bottom);
    WmfBuilder& SelectObject(int index);
    WmfBuilder& DeleteObject(int index);
    WmfBuilder& SelectPalette(int index);
    WmfBuilder& SelectClipRegion(int index);
    WmfBuilder& FillRegion(int region, int brush);  // written (brush, region)

    // Drawing.
    WmfBuilder& MoveTo(int x, int y);
    WmfBuilder& LineTo(int x, int y);
    WmfBuilder& Rectangle(int left, int top, int right, int bottom);
    WmfBuilder& Ellipse(int left, int top, int right, int bottom);
    WmfBuilder& RoundRect(int left, int top, int right, int bottom, int w, int h);
    // META_ARC, META_PIE or META_CHORD.
    WmfBuilder& ArcLike(std::uint16_t function, int left, int top, int right, int bottom, int xs,
                        int ys, int xe, int ye);
    WmfBuilder& Polygon(const std::vector<WmfPoint>& points);
    WmfBuilder& Polyline(const std::vector<WmfPoint>& points);
    WmfBuilder& PolyPolygon(const std::vector<std::vector<WmfPoint>>& polygons);
    WmfBuilder& SetPixel(int x, int y, std::uint32_t color);
    WmfBuilder& IntersectClipRect(int left, int top, int right, int bottom);
    WmfBuilder& ExcludeClipRect(int left, int top, int right, int bottom);
    WmfBuilder& PatBlt(int x, int y, int w, int h, std::uint32_t rop);
    WmfBuilder& TextOut(int x, int y, const std::string& text);
    // `rect` only when options carry ETO_OPAQUE or ETO_CLIPPED; `dx` empty for none.
    WmfBuilder& ExtTextOut(int x, int y, int options, const std::vector<int>& rect,
                           const std::string& text, const std::vector<int>& dx = {});
    WmfBuilder& StretchDib(int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs,
                           const Bytes& dib, std::uint32_t rop = 0x00CC0020, int usage = 0);
    WmfBuilder& DibStretchBlt(int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs,
                              const Bytes& dib, std::uint32_t rop = 0x00CC0020);
    WmfBuilder& DibBitBlt(int xd, int yd, int w, int h, int xs, int ys, const Bytes& dib,
                          std::uint32_t rop = 0x00CC0020);
    WmfBuilder& SetDibToDev(int xd, int yd, int w, int h, int xs, int ys, int startScan, int scans,
                            const Bytes& dib, int usage = 0);
    // The old device-dependent form: a Bitmap16 of `bitsPixel`; its WidthBytes is the 16-bit
    // padded row unless `widthBytes` says otherwise (the bits are given as they are).
    WmfBuilder& BitBlt16(int xd, int yd, int w, int h, int xs, int ys, int bmWidth, int bmHeight,
                         int bitsPixel, const Bytes& bits, std::uint32_t rop = 0x00CC0020,
                         int widthBytes = -1);
    WmfBuilder& Escape(int function, const Bytes& data);

    std::size_t RecordCount() const { return records_; }
    // The file: METAHEADER, records, META_EOF.
    Bytes Build(const WmfHeaderOverrides& overrides = {}) const;

  private:
    void Note(std::uint16_t function, const Bytes& params);
    Bytes body_;
    std::size_t records_ = 0;
    std::uint32_t maxRecord_ = 3;
    std::vector<bool> slots_;  // the object table as the records fill it (lowest free slot)
    std::size_t maxSlots_ = 0;
};

// A DIB (BITMAPINFOHEADER, colour table, bits) of the given size and depth; the bits are a
// simple pattern. `height` negative for top-down. `tableEntries` -1 for the full table.
Bytes MakeDib(int width, int height, int bitCount, int tableEntries = -1);
// The same with a BITMAPCOREHEADER.
Bytes MakeCoreDib(int width, int height, int bitCount);

// A placeable metafile: the 22-byte header (key, hmf 0, bounding box, units per inch, reserved
// 0, checksum) followed by `wmf`. `checksum` replaces the computed one.
Bytes Placeable(const Bytes& wmf, int left, int top, int right, int bottom, int inch,
                std::optional<std::uint16_t> checksum = std::nullopt);
using gen::PlaceableChecksum;

// Little-endian helpers for building parameters by hand.
void Put16(Bytes& b, int v);
void Put32(Bytes& b, std::uint32_t v);

}  // namespace kavo::test
