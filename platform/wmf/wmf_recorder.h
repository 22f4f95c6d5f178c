// The WMF recorder: a device that receives EMF records and writes a Windows metafile.
//
// WMF has no world transform, no béziers, no paths and only 16-bit coordinates, so the recorder
// keeps the picture's drawing state (engine::DcState, fed by every record it receives) and writes
// every coordinate already mapped: logical coordinates go through the state's world-to-device
// transform and then `toOutput`, which takes the state's device space to the WMF's logical space.
// The mapping records of the EMF are absorbed, never copied. Pen widths and font heights are
// mapped the same way; a pen or font that is used under a transform other than the one it was
// written for is written again (created, selected, the old one deleted) before the drawing.
//
// What WMF cannot express is dropped and leaves no record behind. Coordinates that do not fit in
// 16 bits are clamped to the 16-bit range (the caller picks `toOutput` so that the picture fits).
//
// The recorder keeps the device interface, the drawing state and its mapping (OutputMapping),
// the save stack, the clip and its brackets, lines and shapes, and the dispatch of the records;
// the rest has its own state: the output and its header (RecordWriter), the objects of both
// tables (ObjectCache), the path and the geometry of clips and regions (PathFigures,
// RegionBuilder), text (TextWriter) and bitmaps (BitmapWriter).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/engine/affine.h"
#include "platform/engine/bytes.h"
#include "platform/engine/dc_state.h"
#include "platform/engine/device.h"
#include "platform/wmf/bitmap_writer.h"
#include "platform/wmf/current_position.h"
#include "platform/wmf/dash_cutter.h"
#include "platform/wmf/flatten.h"
#include "platform/wmf/object_cache.h"
#include "platform/wmf/output_mapping.h"
#include "platform/wmf/record_writer.h"
#include "platform/wmf/region_builder.h"
#include "platform/wmf/text_writer.h"

namespace kavo::wmfrec {

class WmfRecorder final : public engine::Device {
  public:
    // `reference`: the device the WMF is written for (Metrics()). `stateMetrics`: the metrics the
    // state maps the metric map modes with (the picture's own reference device when the records
    // come straight from a file). `maxBytes`: the output may not grow past it (Failed()).
    // `grid`: how many output units a reference pixel spans (toOutput includes it already);
    // what is measured in pixels (curve flattening, clip-path sampling) is measured with it.
    WmfRecorder(const engine::DeviceMetrics& reference, const engine::DeviceMetrics& stateMetrics,
                const engine::Affine& toOutput, std::uint64_t maxBytes,
                const OutputGrid& grid = {});

    // Room for `bytes` of output (RecordWriter::Reserve).
    void Reserve(std::size_t bytes) { out_.Reserve(bytes); }

    // Records the caller writes before the drawing, in WMF terms.
    void WriteMapMode(int mode);
    void WriteWindowOrg(std::int16_t x, std::int16_t y);
    void WriteWindowExt(std::int16_t cx, std::int16_t cy);
    void WriteScaleWindowExt(std::int16_t xNum, std::int16_t xDenom, std::int16_t yNum,
                             std::int16_t yDenom);
    // Zero bytes that the caller fills in the finished WMF (the escape records of an embedded
    // EMF, whose bytes it knows in full).
    void WriteRoom(std::uint64_t bytes);

    void Emit(const std::uint8_t* record, std::uint32_t size) override;
    std::uint32_t AllocObjectIndex() override;
    const engine::DcState& State() const override { return state_; }
    const engine::DeviceMetrics& Metrics() const override { return reference_; }

    // True once the output has passed maxBytes; the recorder then writes nothing more.
    bool Failed() const { return out_.Failed(); }
    // Writes META_EOF and fills in the header; answers the whole WMF (empty after a failure).
    std::vector<std::uint8_t> Finish() { return out_.Finish(); }

  private:
    struct Saved {
        ObjectCache::Selection selection;
        CurrentPosition pos;
        bool clipped;
        struct ClipBracket {
            bool open = false;
            std::size_t start = 0;          // output offset of its META_SAVEDC
            std::int16_t cpX = 0, cpY = 0;  // the reader's position when it opened
        } bracket;
        bool inheritedClip;
    };

    // Output.
    std::uint8_t* Record(std::uint16_t function, std::size_t paramBytes) {
        return out_.Record(function, paramBytes);
    }
    void Record0(std::uint16_t function) { out_.Record0(function); }
    void Record16(std::uint16_t function, std::uint16_t a) { out_.Record16(function, a); }
    void Record32(std::uint16_t function, std::uint32_t v) { out_.Record32(function, v); }
    void RecordWords(std::uint16_t function, std::initializer_list<std::int16_t> words) {
        out_.RecordWords(function, words);
    }

    // Mapping.
    void RefreshTransform();
    std::int16_t Clamp16(double v) const { return map_.Clamp16(v); }
    void Map(double x, double y, std::int16_t* ox, std::int16_t* oy) const {
        map_.Map(x, y, ox, oy);
    }
    PointD MapD(double x, double y) const { return map_.MapD(x, y); }
    bool AxisAligned() const { return map_.AxisAligned(); }
    void MapRect(const RECTL& rect, std::int16_t out[4]) const { map_.MapRect(rect, out); }
    double XScale() const { return map_.XScale(); }
    double YScale() const { return map_.YScale(); }
    double PenScale() const { return map_.PenScale(); }

    // Drawing.
    void Figure(const std::int16_t* xy, std::size_t n, bool closed);
    bool StrokeDashed(const std::vector<PointD>& line);
    bool DashedFigure(const std::vector<PointD>& pts, bool closed);
    void FigureD(const std::vector<PointD>& pts, bool closed);
    void Poly(const std::uint8_t* r, std::uint32_t size, bool closed);
    void PolyTo(const std::uint8_t* r, std::uint32_t size, bool bezier);
    void PolyBezier(const std::uint8_t* r, std::uint32_t size);
    void PolyPoly(const std::uint8_t* r, std::uint32_t size, bool closed);
    void PolyDraw(const std::uint8_t* r, std::uint32_t size);
    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    void Box(std::uint16_t function, const std::uint8_t* r, std::uint32_t size);
    void RoundRect(const std::uint8_t* r, std::uint32_t size);
    void ArcFamily(std::uint32_t type, const std::uint8_t* r, std::uint32_t size);
    void AngleArc(const std::uint8_t* r, std::uint32_t size);
    void EllipsePoints(double l, double t, double rgt, double b, double t0, double sweep,
                       std::vector<PointD>& out) const;
    double ArcSweepSign() const;
    void SetPixel(const std::uint8_t* r, std::uint32_t size);
    void FloodFill(const std::uint8_t* r, std::uint32_t size);

    // Paths.
    void PathFill(bool stroke);
    void PathStroke();
    void StrokeFigures();
    void PathClip(std::uint32_t mode);

    // Clipping and regions.
    void ClipRect(const std::uint8_t* r, std::uint32_t size, bool exclude);
    void OffsetClip(const std::uint8_t* r, std::uint32_t size);
    void SelectClip(const std::uint8_t* r, std::uint32_t size);
    std::int32_t WriteRegion();
    void ClipToRegion();
    void RegionPaint(std::uint32_t type, const std::uint8_t* r, std::uint32_t size);
    void ClipToShape(std::uint32_t mode);

    // Clip brackets (clip_bracket.cpp).
    void OpenClipBracket();
    void CloseClipBracket();
    void LiftClip();

    // Save stack.
    void Save();
    void Restore(std::int32_t level, int depthBefore);

    engine::DeviceMetrics reference_;
    engine::DcState state_;
    OutputMapping map_;

    RecordWriter out_;

    ObjectCache objects_;
    std::vector<Saved> saved_;
    int overflowSaves_ = 0;

    CurrentPosition pos_;

    bool clipped_ = false;        // a clip is in force (the DC's whole surface otherwise)
    bool inheritedClip_ = false;  // in force when this save level began
    Saved::ClipBracket bracket_;  // this save level's
    PathFigures path_;
    RegionBuilder region_;
    TextWriter text_;
    BitmapWriter bitmaps_;

    std::vector<PointD> scratch_;
    std::vector<std::int16_t> scratch16_;
    std::vector<double> dashPattern_;
    Dashes dashes_;
};

}  // namespace kavo::wmfrec
