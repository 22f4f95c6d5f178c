#include "platform/wmf/wmf_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/emf/emf_records.h"
#include "platform/engine/limits.h"
#include "platform/gdi.h"
#include "platform/wmf/wmf_codepage.h"
#include "platform/wmf/dash_cutter.h"
#include "platform/wmf/round16.h"

namespace kavo::wmfrec {

using engine::FitsIn;
using engine::Get16;
using engine::Get32;
using engine::GetS32;
using engine::Put16;
using engine::Put32;

namespace {

// Exclusions beyond this many rectangles are dropped (clipping less, never more).
constexpr std::uint32_t kMaxExcludeRects = 256;
// A clip shape written as its bounding box less its gaps gives up (keeping the box) past this
// many gaps: each is a record that every later drawing call is clipped through.
constexpr std::uint32_t kMaxClipGaps = 2048;

// A stroke that would have more dashes than this is drawn whole (each dash is a record).
constexpr std::size_t kMaxDashes = 4096;

}  // namespace

WmfRecorder::WmfRecorder(const engine::DeviceMetrics& reference,
                         const engine::DeviceMetrics& stateMetrics, const engine::Affine& toOutput,
                         std::uint64_t maxBytes, const OutputGrid& grid)
    : reference_(reference),
      state_(stateMetrics),
      map_(toOutput, grid),
      out_(maxBytes),
      objects_(out_, map_, state_),
      text_(out_, map_, objects_, state_, path_, pos_),
      bitmaps_(out_, map_, objects_, state_, path_) {
    RefreshTransform();
}

// ---- Output ----------------------------------------------------------------------------------

void WmfRecorder::WriteMapMode(int mode) {
    Record16(META_SETMAPMODE, static_cast<std::uint16_t>(mode));
}
void WmfRecorder::WriteWindowOrg(std::int16_t x, std::int16_t y) {
    RecordWords(META_SETWINDOWORG, {y, x});
}
void WmfRecorder::WriteWindowExt(std::int16_t cx, std::int16_t cy) {
    RecordWords(META_SETWINDOWEXT, {cy, cx});
}

void WmfRecorder::WriteScaleWindowExt(std::int16_t xNum, std::int16_t xDenom, std::int16_t yNum,
                                      std::int16_t yDenom) {
    RecordWords(META_SCALEWINDOWEXT, {yDenom, yNum, xDenom, xNum});
}

void WmfRecorder::WriteRoom(std::uint64_t bytes) {
    out_.Room(bytes);
}

// ---- Mapping ---------------------------------------------------------------------------------

void WmfRecorder::RefreshTransform() {
    map_.Refresh(state_.WorldToDevice());
}

// ---- Objects ---------------------------------------------------------------------------------

std::uint32_t WmfRecorder::AllocObjectIndex() {
    return objects_.AllocEmfIndex();
}

// ---- Drawing ---------------------------------------------------------------------------------

void WmfRecorder::Figure(const std::int16_t* xy, std::size_t n, bool closed) {
    if (path_.Open()) {
        path_.Add(xy, n, closed, false);
        return;
    }
    if (objects_.SelectedDash() != nullptr) {
        std::vector<PointD> pts;
        for (std::size_t i = 0; i < n; ++i)
            pts.push_back({double(xy[2 * i]), double(xy[2 * i + 1])});
        if (DashedFigure(pts, closed)) return;
    }
    objects_.EnsurePen();
    if (closed) {
        out_.Polygon16(xy, n);
    } else {
        out_.Polyline16(xy, n);
    }
}

void WmfRecorder::FigureD(const std::vector<PointD>& pts, bool closed) {
    if (!path_.Open() && objects_.SelectedDash() != nullptr && DashedFigure(pts, closed)) return;
    const std::size_t n = pts.size();
    if (!path_.Open() && n >= 2 && n <= 32767) {
        // What Figure writes for one record's worth of points, rounded straight into the record.
        objects_.EnsurePen();
        if (std::uint8_t* p = Record(closed ? META_POLYGON : META_POLYLINE, 2 + n * 4)) {
            Put16(p, static_cast<std::uint16_t>(n));
            Round16Points(pts.data(), n, p + 2);
        }
        return;
    }
    std::vector<std::int16_t>& xy = scratch16_;
    xy.clear();
    for (const PointD& p : pts) {
        xy.push_back(Clamp16(p.x));
        xy.push_back(Clamp16(p.y));
    }
    Figure(xy.data(), xy.size() / 2, closed);
}

// Strokes `line` (output units) dash by dash with the selected pen; false when the pen has no
// dashes or the line would have too many (it is then stroked whole).
bool WmfRecorder::StrokeDashed(const std::vector<PointD>& line) {
    const std::vector<double>* dash = objects_.SelectedDash();
    if (dash == nullptr) return false;
    dashPattern_.clear();
    for (double v : *dash) dashPattern_.push_back(v * PenScale());
    dashes_.clear();
    if (!CutDashes(line, dashPattern_, kMaxDashes, dashes_)) return false;
    objects_.EnsurePen();
    for (std::size_t k = 0; k < dashes_.size(); ++k) {
        const PointD* d = dashes_.points.data() + dashes_.Begin(k);
        const std::size_t n = dashes_.ends[k] - dashes_.Begin(k);
        if (std::uint8_t* p = Record(META_POLYLINE, 2 + n * 4)) {
            Put16(p, static_cast<std::uint16_t>(n));
            for (std::size_t i = 0; i < n; ++i) {
                Put16(p + 2 + 4 * i, static_cast<std::uint16_t>(Clamp16(d[i].x)));
                Put16(p + 4 + 4 * i, static_cast<std::uint16_t>(Clamp16(d[i].y)));
            }
        }
    }
    return true;
}

// A figure drawn with a dashed pen: a closed one filled first without an outline, then its
// outline (back to the first point) stroked in dashes.
bool WmfRecorder::DashedFigure(const std::vector<PointD>& pts, bool closed) {
    if (pts.size() < 2 || pts.size() > 32767) return false;
    std::vector<PointD> line = pts;
    if (closed) line.push_back(pts.front());
    if (closed) {
        std::vector<std::int16_t> xy;
        for (const PointD& q : pts) xy.insert(xy.end(), {Clamp16(q.x), Clamp16(q.y)});
        const ObjectCache::Selection selection = objects_.Selected();
        Record0(META_SAVEDC);
        objects_.EnsureBrush();
        objects_.SelectStock(NULL_PEN);
        out_.Polygon16(xy.data(), pts.size());
        Record16(META_RESTOREDC, static_cast<std::uint16_t>(-1));
        objects_.SetSelection(selection);
    }
    if (StrokeDashed(line)) return true;
    if (closed) {
        // Too many dashes: the outline whole, over the fill already there.
        std::vector<std::int16_t> xy;
        for (const PointD& q : line) xy.insert(xy.end(), {Clamp16(q.x), Clamp16(q.y)});
        objects_.EnsurePen();
        out_.Polyline16(xy.data(), line.size());
        return true;
    }
    return false;
}

void WmfRecorder::Poly(const std::uint8_t* r, std::uint32_t size, bool closed) {
    if (size < 28) return;
    const emf::PolyView v(r, size);
    const std::uint64_t n = v.Count(), bytes = v.Is16() ? 4 : 8;
    if (!FitsIn(28, n * bytes, size) || n == 0) return;
    std::vector<std::int16_t> xy = std::move(scratch16_);
    xy.resize(n * 2);
    for (std::uint32_t i = 0; i < n; ++i) {
        const POINTL q = v.PointAt(i);
        Map(q.x, q.y, &xy[2 * i], &xy[2 * i + 1]);
    }
    Figure(xy.data(), n, closed);
    scratch16_ = std::move(xy);
}

void WmfRecorder::PolyBezier(const std::uint8_t* r, std::uint32_t size) {
    if (size < 28) return;
    const emf::PolyView v(r, size);
    const std::uint64_t n = v.Count(), bytes = v.Is16() ? 4 : 8;
    if (!FitsIn(28, n * bytes, size) || n < 4) return;
    auto at = [&](std::uint64_t i) {
        const POINTL q = v.PointAt(static_cast<std::uint32_t>(i));
        return MapD(q.x, q.y);
    };
    scratch_.clear();
    scratch_.push_back(at(0));
    for (std::uint64_t i = 1; i + 2 < n; i += 3) {
        FlattenBezier(scratch_.back(), at(i), at(i + 1), at(i + 2), map_.Grid().Tolerance(), scratch_);
    }
    FigureD(scratch_, false);
}

// The *To forms draw from the current position and move it to their last point.
void WmfRecorder::PolyTo(const std::uint8_t* r, std::uint32_t size, bool bezier) {
    if (size < 28) return;
    const emf::PolyView v(r, size);
    const std::uint64_t n = v.Count(), bytes = v.Is16() ? 4 : 8;
    if (!FitsIn(28, n * bytes, size) || n == 0) return;
    auto logical = [&](std::uint64_t i) {
        const POINTL q = v.PointAt(static_cast<std::uint32_t>(i));
        return PointD{double(q.x), double(q.y)};
    };
    scratch_.clear();
    scratch_.push_back(MapD(pos_.cp.x, pos_.cp.y));
    std::uint64_t used = n;
    if (bezier) {
        used = n - n % 3;
        for (std::uint64_t i = 0; i + 2 < n; i += 3) {
            const PointD a = logical(i), b = logical(i + 1), c = logical(i + 2);
            FlattenBezier(scratch_.back(), MapD(a.x, a.y), MapD(b.x, b.y), MapD(c.x, c.y),
                          map_.Grid().Tolerance(), scratch_);
        }
    } else {
        for (std::uint64_t i = 0; i < n; ++i) {
            const PointD a = logical(i);
            scratch_.push_back(MapD(a.x, a.y));
        }
    }
    if (used == 0) return;
    const PointD last = logical(used - 1);
    if (path_.Open()) {
        std::vector<std::int16_t> xy;
        xy.swap(scratch16_);
        xy.clear();
        for (const PointD& p : scratch_) {
            xy.push_back(Clamp16(p.x));
            xy.push_back(Clamp16(p.y));
        }
        path_.Add(xy.data(), xy.size() / 2, false, true);
        scratch16_.swap(xy);
        pos_.cp = last;
        return;
    }
    FigureD(scratch_, false);
    pos_.cp = last;
    pos_.Sync(out_, map_);
}

void WmfRecorder::PolyPoly(const std::uint8_t* r, std::uint32_t size, bool closed) {
    if (size < 32) return;
    const emf::PolyPolyView v(r, size);
    const std::uint64_t polys = v.Polys(), total = v.Count(), bytes = v.Is16() ? 4 : 8;
    if (!FitsIn(32, polys * 4, size)) return;
    const std::uint64_t pointsAt = 32 + polys * 4;
    if (!FitsIn(pointsAt, total * bytes, size)) return;
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < polys; ++i) sum += v.PolyCount(i);
    if (sum > total) return;
    std::vector<std::int16_t> xy = std::move(scratch16_);
    xy.resize(sum * 2);
    for (std::uint32_t i = 0; i < sum; ++i) {
        const POINTL q = v.PointAt(i);
        Map(q.x, q.y, &xy[2 * i], &xy[2 * i + 1]);
    }
    // A count above 16 bits cannot be written in one poly-polygon: such a record goes out as
    // separate polygons, each split or thinned as Polygon16 does.
    bool fits = polys <= 32767;
    for (std::uint32_t i = 0; fits && i < polys; ++i) fits = v.PolyCount(i) <= 0x7FFF;
    if (closed && !path_.Open() && fits) {
        objects_.EnsurePen();
        if (std::uint8_t* p = Record(META_POLYPOLYGON, 2 + polys * 2 + sum * 4)) {
            Put16(p, static_cast<std::uint16_t>(polys));
            for (std::uint32_t i = 0; i < polys; ++i)
                Put16(p + 2 + i * 2, static_cast<std::uint16_t>(v.PolyCount(i)));
            if (sum) std::memcpy(p + 2 + polys * 2, xy.data(), sum * 4);
        }
    } else {
        std::uint64_t at = 0;
        for (std::uint32_t i = 0; i < polys; ++i) {
            const std::uint64_t c = v.PolyCount(i);
            Figure(xy.data() + at * 2, c, closed);
            at += c;
        }
    }
    scratch16_ = std::move(xy);
}

void WmfRecorder::PolyDraw(const std::uint8_t* r, std::uint32_t size) {
    if (size < 28) return;
    const emf::PolyDrawView v(r, size);
    const std::uint64_t n = v.Count(), bytes = v.Is16() ? 4 : 8;
    if (!FitsIn(28, n * (bytes + 1), size) || n == 0) return;
    auto logical = [&](std::uint64_t i) {
        const POINTL q = v.PointAt(static_cast<std::uint32_t>(i));
        return PointD{double(q.x), double(q.y)};
    };
    auto types = [&](std::uint64_t i) { return v.TypeAt(static_cast<std::uint32_t>(i)); };
    std::vector<PointD> fig = std::move(scratch_);
    fig.clear();
    PointD start = pos_.cp;
    fig.push_back(MapD(pos_.cp.x, pos_.cp.y));
    auto flush = [&](bool closed) {
        if (fig.size() >= 2) {
            if (closed) fig.push_back(fig.front());
            if (path_.Open()) {
                std::vector<std::int16_t> xy;
                for (const PointD& p : fig) {
                    xy.push_back(Clamp16(p.x));
                    xy.push_back(Clamp16(p.y));
                }
                path_.Add(xy.data(), xy.size() / 2, closed, false);
            } else {
                std::vector<PointD> copy = fig;
                FigureD(copy, false);
            }
        }
    };
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint8_t t = types(i);
        const PointD p = logical(i);
        switch (t & ~1u) {
            case 6:  // PT_MOVETO
                flush(false);
                fig.clear();
                fig.push_back(MapD(p.x, p.y));
                start = p;
                pos_.cp = p;
                break;
            case 2:  // PT_LINETO
                fig.push_back(MapD(p.x, p.y));
                pos_.cp = p;
                break;
            case 4:  // PT_BEZIERTO
                if (i + 2 < n && (types(i + 1) & ~1u) == 4 && (types(i + 2) & ~1u) == 4) {
                    const PointD b = logical(i + 1), c = logical(i + 2);
                    FlattenBezier(fig.back(), MapD(p.x, p.y), MapD(b.x, b.y), MapD(c.x, c.y),
                                  map_.Grid().Tolerance(), fig);
                    pos_.cp = c;
                    i += 2;
                    if (types(i) & 1) {
                        flush(true);
                        fig.clear();
                        fig.push_back(MapD(start.x, start.y));
                        pos_.cp = start;
                    }
                    continue;
                }
                break;
            default:
                break;
        }
        if (t & 1) {  // PT_CLOSEFIGURE
            flush(true);
            fig.clear();
            fig.push_back(MapD(start.x, start.y));
            pos_.cp = start;
        }
    }
    flush(false);
    scratch_ = std::move(fig);
    if (!path_.Open()) pos_.Sync(out_, map_);
}

void WmfRecorder::MoveTo(double x, double y) {
    pos_.cp = {x, y};
    if (path_.Open()) {
        path_.EndFigure();
        return;
    }
    std::int16_t ox, oy;
    Map(x, y, &ox, &oy);
    RecordWords(META_MOVETO, {oy, ox});
    pos_.wmfX = ox;
    pos_.wmfY = oy;
}

void WmfRecorder::LineTo(double x, double y) {
    if (path_.Open()) {
        std::int16_t xy[4];
        Map(pos_.cp.x, pos_.cp.y, &xy[0], &xy[1]);
        Map(x, y, &xy[2], &xy[3]);
        path_.Add(xy, 2, false, true);
        pos_.cp = {x, y};
        return;
    }
    if (objects_.SelectedDash() != nullptr &&
        StrokeDashed({MapD(pos_.cp.x, pos_.cp.y), MapD(x, y)})) {
        pos_.cp = {x, y};  // the reader's position stays: the next use of it moves it first
        return;
    }
    objects_.EnsurePen();
    pos_.Sync(out_, map_);
    pos_.cp = {x, y};
    std::int16_t ox, oy;
    Map(x, y, &ox, &oy);
    RecordWords(META_LINETO, {oy, ox});
    pos_.wmfX = ox;
    pos_.wmfY = oy;
}

// Points of the ellipse inscribed in a logical box, from parametric angle t0 over `sweep`
// radians (either sign), mapped to output units.
void WmfRecorder::EllipsePoints(double l, double t, double rgt, double b, double t0, double sweep,
                                std::vector<PointD>& out) const {
    const double cx = (l + rgt) / 2, cy = (t + b) / 2, rx = (rgt - l) / 2, ry = (b - t) / 2;
    double ox, oy, px, py;
    map_.Xf().ApplyLinear(rx, 0, &ox, &oy);
    map_.Xf().ApplyLinear(0, ry, &px, &py);
    const double radius = std::max(std::hypot(ox, oy), std::hypot(px, py));
    const int full = EllipseSegments(radius, map_.Grid().Tolerance());
    int n = static_cast<int>(std::ceil(std::fabs(sweep) / (2 * M_PI) * full));
    n = std::clamp(n, 1, full);
    for (int i = 0; i <= n; ++i) {
        const double a = t0 + sweep * i / n;
        out.push_back(MapD(cx + rx * std::cos(a), cy + ry * std::sin(a)));
    }
}

// The sign of the parametric sweep that draws counter-clockwise as the output shows it. Output y
// grows downwards, so on screen counter-clockwise is a decreasing angle in a transform that keeps
// orientation.
double WmfRecorder::ArcSweepSign() const {
    double s = map_.Xf().Determinant() > 0 ? -1 : 1;
    if (state_.ArcDirection() == AD_CLOCKWISE) s = -s;
    return s;
}

void WmfRecorder::Box(std::uint16_t function, const std::uint8_t* r, std::uint32_t size) {
    if (size < 24) return;
    const RECTL box = emf::BoxView(r, size).Box();
    const double l = box.left, t = box.top, rt = box.right, b = box.bottom;
    if (AxisAligned() && !path_.Open()) {
        std::int16_t o[4];
        MapRect(box, o);
        objects_.EnsurePen();
        RecordWords(function, {o[3], o[2], o[1], o[0]});
        return;
    }
    scratch_.clear();
    if (function == META_RECTANGLE) {
        scratch_.push_back(MapD(l, t));
        scratch_.push_back(MapD(rt, t));
        scratch_.push_back(MapD(rt, b));
        scratch_.push_back(MapD(l, b));
    } else {
        EllipsePoints(l, t, rt, b, 0, 2 * M_PI * ArcSweepSign(), scratch_);
        scratch_.pop_back();
    }
    FigureD(scratch_, true);
}

void WmfRecorder::RoundRect(const std::uint8_t* r, std::uint32_t size) {
    if (size < 32) return;
    const emf::BoxView v(r, size);
    const RECTL box = v.Box();
    double l = box.left, t = box.top, rt = box.right, b = box.bottom;
    const double cw = v.Corner().cx, ch = v.Corner().cy;
    if (AxisAligned() && !path_.Open()) {
        std::int16_t o[4];
        MapRect(box, o);
        const std::int16_t w = Clamp16(std::fabs(cw * map_.Xf().m11)),
                           h = Clamp16(std::fabs(ch * map_.Xf().m22));
        objects_.EnsurePen();
        RecordWords(META_ROUNDRECT, {h, w, o[3], o[2], o[1], o[0]});
        return;
    }
    if (l > rt) std::swap(l, rt);
    if (t > b) std::swap(t, b);
    const double ew = std::min(std::fabs(cw), rt - l), eh = std::min(std::fabs(ch), b - t);
    scratch_.clear();
    // Corners clockwise in logical terms, each a quarter of the corner ellipse.
    const double corners[4][3] = {
        {rt - ew, t, -M_PI / 2}, {rt - ew, b - eh, 0}, {l, b - eh, M_PI / 2}, {l, t, M_PI}};
    for (const auto& c : corners) {
        EllipsePoints(c[0], c[1], c[0] + ew, c[1] + eh, c[2], M_PI / 2, scratch_);
    }
    FigureD(scratch_, true);
}

void WmfRecorder::ArcFamily(std::uint32_t type, const std::uint8_t* r, std::uint32_t size) {
    if (size < 40) return;
    const emf::BoxView v(r, size);
    const RECTL box = v.Box();
    const double l = box.left, t = box.top, rt = box.right, b = box.bottom;
    PointD s{double(v.ArcStart().x), double(v.ArcStart().y)};
    PointD e{double(v.ArcEnd().x), double(v.ArcEnd().y)};
    if (type != EMR_ARCTO && AxisAligned() && !path_.Open()) {
        std::int16_t o[4], sx, sy, ex, ey;
        MapRect(box, o);
        Map(s.x, s.y, &sx, &sy);
        Map(e.x, e.y, &ex, &ey);
        // WMF arcs always run counter-clockwise.
        if (state_.ArcDirection() == AD_CLOCKWISE) {
            std::swap(sx, ex);
            std::swap(sy, ey);
        }
        const std::uint16_t fn = type == EMR_ARC     ? META_ARC
                                 : type == EMR_CHORD ? META_CHORD
                                                     : META_PIE;
        objects_.EnsurePen();
        RecordWords(fn, {ey, ex, sy, sx, o[3], o[2], o[1], o[0]});
        return;
    }
    const double cx = (l + rt) / 2, cy = (t + b) / 2;
    const double rx = (rt - l) / 2 == 0 ? 1 : (rt - l) / 2, ry = (b - t) / 2 == 0 ? 1 : (b - t) / 2;
    const double t0 = std::atan2((s.y - cy) / ry, (s.x - cx) / rx);
    double t1 = std::atan2((e.y - cy) / ry, (e.x - cx) / rx);
    const double sign = ArcSweepSign();
    double sweep = (t1 - t0) * sign;
    while (sweep <= 1e-12) sweep += 2 * M_PI;
    sweep *= sign;
    scratch_.clear();
    const bool to = type == EMR_ARCTO;
    if (to) scratch_.push_back(MapD(pos_.cp.x, pos_.cp.y));
    if (type == EMR_PIE) scratch_.push_back(MapD(cx, cy));
    EllipsePoints(l, t, rt, b, t0, sweep, scratch_);
    if (to) {
        pos_.cp = {cx + rx * std::cos(t0 + sweep), cy + ry * std::sin(t0 + sweep)};
        if (path_.Open()) {
            std::vector<std::int16_t> xy;
            for (const PointD& p : scratch_) {
                xy.push_back(Clamp16(p.x));
                xy.push_back(Clamp16(p.y));
            }
            path_.Add(xy.data(), xy.size() / 2, false, true);
            return;
        }
        FigureD(scratch_, false);
        pos_.Sync(out_, map_);
        return;
    }
    FigureD(scratch_, type != EMR_ARC);
}

void WmfRecorder::AngleArc(const std::uint8_t* r, std::uint32_t size) {
    if (size < 28) return;
    const emf::AngleArcView v(r, size);
    const double cx = v.Center().x, cy = v.Center().y, radius = v.Radius();
    const double a0 = v.StartAngle() * M_PI / 180, sweep = v.SweepAngle() * M_PI / 180;
    if (!std::isfinite(a0) || !std::isfinite(sweep) || radius > 1e9) return;
    // Angles run counter-clockwise in logical space with y growing downwards: y = cy - r sin a.
    scratch_.clear();
    scratch_.push_back(MapD(pos_.cp.x, pos_.cp.y));
    double ox, oy;
    map_.Xf().ApplyLinear(radius, 0, &ox, &oy);
    const int full = EllipseSegments(std::hypot(ox, oy), map_.Grid().Tolerance());
    const double turns = std::min(std::fabs(sweep) / (2 * M_PI), 16.0);
    const int n = std::clamp(static_cast<int>(std::ceil(turns * full)), 1, 16 * full);
    for (int i = 0; i <= n; ++i) {
        const double a = a0 + sweep * i / n;
        scratch_.push_back(MapD(cx + radius * std::cos(a), cy - radius * std::sin(a)));
    }
    pos_.cp = {cx + radius * std::cos(a0 + sweep), cy - radius * std::sin(a0 + sweep)};
    if (path_.Open()) {
        std::vector<std::int16_t> xy;
        for (const PointD& p : scratch_) {
            xy.push_back(Clamp16(p.x));
            xy.push_back(Clamp16(p.y));
        }
        path_.Add(xy.data(), xy.size() / 2, false, true);
        return;
    }
    FigureD(scratch_, false);
    pos_.Sync(out_, map_);
}

void WmfRecorder::SetPixel(const std::uint8_t* r, std::uint32_t size) {
    if (size < 20 || path_.Open()) return;
    std::int16_t x, y;
    const emf::PointRecordView v(r, size);
    Map(v.At().x, v.At().y, &x, &y);
    if (std::uint8_t* p = Record(META_SETPIXEL, 8)) {
        Put32(p, v.Color());
        Put16(p + 4, static_cast<std::uint16_t>(y));
        Put16(p + 6, static_cast<std::uint16_t>(x));
    }
}

void WmfRecorder::FloodFill(const std::uint8_t* r, std::uint32_t size) {
    if (size < 24 || path_.Open()) return;
    std::int16_t x, y;
    const emf::PointRecordView v(r, size);
    Map(v.At().x, v.At().y, &x, &y);
    if (std::uint8_t* p = Record(META_EXTFLOODFILL, 10)) {
        Put16(p, static_cast<std::uint16_t>(v.FloodMode()));
        Put32(p + 2, v.Color());
        Put16(p + 6, static_cast<std::uint16_t>(y));
        Put16(p + 8, static_cast<std::uint16_t>(x));
    }
}

// ---- Paths -----------------------------------------------------------------------------------

void WmfRecorder::PathFill(bool stroke) {
    // A dashed outline is stroked on its own after a fill without one.
    const bool dashed = stroke && objects_.SelectedDash() != nullptr;
    if (dashed) stroke = false;
    const std::size_t figures = path_.Figures();
    const std::size_t points = path_.Points();
    if (figures != 0 && figures <= 32767) {
        bool fits = true;
        for (std::size_t i = 0; i < figures; ++i)
            fits = fits && path_.End(i) - path_.Begin(i) <= 0x7FFF;
        if (fits) {
            // Filling alone draws no outline: a null pen is selected around it.
            const std::int32_t saveSlot = stroke ? -1 : 0;
            const ObjectCache::Selection selection = objects_.Selected();
            if (saveSlot == 0) {
                Record0(META_SAVEDC);
                objects_.EnsureBrush();
                objects_.SelectStock(NULL_PEN);
            } else {
                objects_.EnsurePen();
            }
            if (std::uint8_t* p = Record(META_POLYPOLYGON, 2 + figures * 2 + points * 4)) {
                Put16(p, static_cast<std::uint16_t>(figures));
                for (std::size_t i = 0; i < figures; ++i)
                    Put16(p + 2 + i * 2, static_cast<std::uint16_t>(path_.End(i) - path_.Begin(i)));
                std::memcpy(p + 2 + figures * 2, path_.Xy().data(), points * 4);
            }
            if (saveSlot == 0) {
                // The restore puts back the pen of the EMF's own selection.
                Record16(META_RESTOREDC, static_cast<std::uint16_t>(-1));
                objects_.SetSelection(selection);
            }
        }
    }
    if (dashed) StrokeFigures();
    path_.Clear();
}

void WmfRecorder::PathStroke() {
    StrokeFigures();
    path_.Clear();
}

// The path's figures as outlines with the selected pen.
void WmfRecorder::StrokeFigures() {
    objects_.EnsurePen();
    const std::vector<std::int16_t>& xy = path_.Xy();
    for (std::size_t i = 0; i < path_.Figures(); ++i) {
        const std::size_t begin = path_.Begin(i), end = path_.End(i);
        if (end - begin < 2) continue;
        if (objects_.SelectedDash() != nullptr) {
            std::vector<PointD> line;
            for (std::size_t k = begin; k < end; ++k)
                line.push_back({double(xy[2 * k]), double(xy[2 * k + 1])});
            if (path_.Closed(i)) line.push_back(line.front());
            if (StrokeDashed(line)) continue;
        }
        if (path_.Closed(i)) {
            // A closed figure's outline returns to its first point.
            scratch16_.assign(xy.begin() + 2 * begin, xy.begin() + 2 * end);
            scratch16_.push_back(xy[2 * begin]);
            scratch16_.push_back(xy[2 * begin + 1]);
            out_.Polyline16(scratch16_.data(), scratch16_.size() / 2);
        } else {
            out_.Polyline16(xy.data() + 2 * begin, end - begin);
        }
    }
}

// WMF clips to rectangles and regions only: a clip path becomes its bounding box, which is exact
// for the rectangular clip paths most pictures use and clips less, never more, otherwise.
void WmfRecorder::PathClip(std::uint32_t mode) {
    const bool winding = state_.Current().polyFillMode == 2;  // WINDING
    if (region_.ScanPath(path_, winding, map_.Grid().Pitch())) ClipToShape(mode);
    path_.Clear();
}

// Clips to the union of the region builder's rectangles (output units) combined with the clip in
// force by `mode`. WMF can only intersect with and exclude rectangles in logical units (a
// region's coordinates are the reader's device units, wrong as soon as the picture is drawn at
// another size): a shape is its bounding box less the gaps between its rectangles, band by band.
// RGN_COPY first lifts the clip in force.
void WmfRecorder::ClipToShape(std::uint32_t mode) {
    if (mode == RGN_OR || mode == RGN_XOR) {
        if (clipped_) {
            // The union or difference with a clip WMF cannot read back: no clip at all, which
            // clips less, never more.
            LiftClip();
            return;
        }
        // Without a clip the whole surface is in it: its union with the shape is the surface
        // again, its difference with it the surface less the shape.
        if (mode == RGN_OR) return;
        mode = RGN_DIFF;
    }
    if (mode == RGN_COPY) LiftClip();
    OpenClipBracket();
    clipped_ = true;
    const std::vector<std::int16_t>& rects = region_.Rects();
    if (mode == RGN_DIFF) {
        for (std::size_t i = 0; i < rects.size() && i / 4 < kMaxExcludeRects; i += 4)
            RecordWords(META_EXCLUDECLIPRECT, {rects[i + 3], rects[i + 2], rects[i + 1], rects[i]});
        return;
    }
    if (mode != RGN_COPY && mode != RGN_AND) return;
    if (rects.empty()) {
        RecordWords(META_INTERSECTCLIPRECT, {0, 0, 0, 0});
        return;
    }
    std::int16_t b[4];
    region_.Box(b);
    RecordWords(META_INTERSECTCLIPRECT, {b[3], b[2], b[1], b[0]});
    if (rects.size() == 4) return;
    // The gaps, band by band; a shape with more gaps than can be written keeps its bounding box.
    if (!region_.FindGaps(b, kMaxClipGaps)) return;
    const std::vector<std::int16_t>& gaps = region_.Gaps();
    for (std::size_t i = 0; i < gaps.size(); i += 4)
        RecordWords(META_EXCLUDECLIPRECT, {gaps[i + 3], gaps[i + 2], gaps[i + 1], gaps[i]});
}

// ---- Clipping and regions --------------------------------------------------------------------

void WmfRecorder::ClipRect(const std::uint8_t* r, std::uint32_t size, bool exclude) {
    if (size < 24) return;
    OpenClipBracket();
    clipped_ = true;
    // Excluding the bounding box of a rotated rectangle would clip away more than the file does.
    if (exclude && !AxisAligned()) return;
    std::int16_t o[4];
    MapRect(emf::ClipView(r, size).ClipRect(), o);
    RecordWords(exclude ? META_EXCLUDECLIPRECT : META_INTERSECTCLIPRECT, {o[3], o[2], o[1], o[0]});
}

void WmfRecorder::OffsetClip(const std::uint8_t* r, std::uint32_t size) {
    if (size < 16) return;
    double dx, dy;
    const POINTL offset = emf::ClipView(r, size).Offset();
    map_.Xf().ApplyLinear(offset.x, offset.y, &dx, &dy);
    RecordWords(META_OFFSETCLIPRGN, {Clamp16(dy), Clamp16(dx)});
}

// Writes META_CREATEREGION for the region builder's rectangles. Answers the slot, or -1.
std::int32_t WmfRecorder::WriteRegion() {
    const std::size_t regionBytes = region_.PlanRegion();
    const std::int32_t slot = objects_.AllocSlot();
    if (slot < 0) return -1;
    if (std::uint8_t* p = Record(META_CREATEREGION, regionBytes)) region_.WriteRegion(p);
    return slot;
}

// Selects the region builder's rectangles as the clip region. The region is deleted at once:
// selecting copies it.
void WmfRecorder::ClipToRegion() {
    const std::int32_t slot = WriteRegion();
    if (slot < 0) return;
    Record16(META_SELECTCLIPREGION, static_cast<std::uint16_t>(slot));
    Record16(META_DELETEOBJECT, static_cast<std::uint16_t>(slot));
    objects_.FreeSlot(slot);
}

void WmfRecorder::SelectClip(const std::uint8_t* r, std::uint32_t size) {
    if (size < 16) return;
    const emf::RegionView v(r, size);
    const std::uint32_t cb = v.RegionBytes(), mode = v.Mode();
    if (!FitsIn(16, cb, size)) return;
    if (cb == 0) {
        // No region: only RGN_COPY means something (clipping off). A region as large as the
        // 16-bit plane is the one form of "no clipping" that every WMF reader understands.
        if (mode == RGN_COPY) LiftClip();
        return;
    }
    // A clip region is in device units, and so is a region a WMF reader selects: its own device,
    // wrong as soon as the picture is drawn at another size than the reference device's. So the
    // region becomes rectangles in logical units, which every reader maps like the drawing.
    if (!region_.ReadRegion(v.RegionData(), cb, map_.ToOutput())) return;
    ClipToShape(mode);
}

void WmfRecorder::RegionPaint(std::uint32_t type, const std::uint8_t* r, std::uint32_t size) {
    if (size < 28 || path_.Open()) return;
    const emf::RegionView v(r, size);
    const std::uint32_t cb = v.RegionBytes();
    std::uint32_t dataAt = 28, brush = 0;
    std::int32_t w = 0, h = 0;
    if (type == EMR_FILLRGN || type == EMR_FRAMERGN) {
        if (size < 32) return;
        brush = v.BrushIndex();
        dataAt = 32;
        if (type == EMR_FRAMERGN) {
            if (size < 40) return;
            w = v.FrameSize().cx, h = v.FrameSize().cy;
            dataAt = 40;
        }
    }
    // The region of a painting record is in logical units.
    if (!FitsIn(dataAt, cb, size) || !region_.ReadRegion(v.RegionData(), cb, map_.Xf())) return;
    std::int32_t brushSlot = -1;
    if (type == EMR_FILLRGN || type == EMR_FRAMERGN) {
        if (brush & ENHMETA_STOCK_OBJECT) {
            const std::uint32_t before = objects_.Selected().brush;
            objects_.SelectStock(brush & ~ENHMETA_STOCK_OBJECT);
            brushSlot = objects_.StockSlot(brush & ~ENHMETA_STOCK_OBJECT);
            // Put the selection back: the fill names its brush, it does not select it.
            if (before != objects_.Selected().brush) objects_.Select(before);
        } else {
            brushSlot = objects_.BrushSlot(brush);
        }
        if (brushSlot < 0) return;
    }
    if (type == EMR_PAINTRGN) objects_.EnsureBrush();
    const std::int32_t region = WriteRegion();
    if (region < 0) return;
    switch (type) {
        case EMR_FILLRGN:
            RecordWords(META_FILLREGION, {S16(region), S16(brushSlot)});
            break;
        case EMR_FRAMERGN: {
            const std::int16_t fw = Clamp16(std::fabs(w * map_.ToOutput().m11));
            const std::int16_t fh = Clamp16(std::fabs(h * map_.ToOutput().m22));
            RecordWords(META_FRAMEREGION, {S16(region), S16(brushSlot), fh, fw});
            break;
        }
        case EMR_INVERTRGN:
            Record16(META_INVERTREGION, static_cast<std::uint16_t>(region));
            break;
        default:
            Record16(META_PAINTREGION, static_cast<std::uint16_t>(region));
            break;
    }
    Record16(META_DELETEOBJECT, static_cast<std::uint16_t>(region));
    objects_.FreeSlot(region);
}

// ---- Save stack ------------------------------------------------------------------------------

void WmfRecorder::Save() {
    if (static_cast<int>(saved_.size()) < engine::limits::kMaxSaveDepth) {
        saved_.push_back({objects_.Selected(), pos_, clipped_, bracket_, inheritedClip_});
    } else {
        ++overflowSaves_;
    }
    Record0(META_SAVEDC);
    // The new level narrows the clip in a bracket of its own; the one below stays open under it.
    bracket_ = {};
    inheritedClip_ = clipped_;
}

void WmfRecorder::Restore(std::int32_t level, int depth) {
    const int keep = level < 0 ? depth + level : level - 1;
    int drop = depth - keep;
    const int phantom = std::min(drop, overflowSaves_);
    overflowSaves_ -= phantom;
    drop -= phantom;
    // The reader's levels to pop: the file's, and the clip brackets open in the levels left
    // (the one kept keeps its own).
    int brackets = 0;
    if (drop > 0) {
        brackets = bracket_.open ? 1 : 0;
        for (std::size_t i = saved_.size() - static_cast<std::size_t>(drop) + 1; i < saved_.size();
             ++i) {
            brackets += saved_[i].bracket.open ? 1 : 0;
        }
        const Saved& s = saved_[saved_.size() - static_cast<std::size_t>(drop)];
        objects_.SetSelection(s.selection);
        pos_ = s.pos;
        clipped_ = s.clipped;
        bracket_ = s.bracket;
        inheritedClip_ = s.inheritedClip;
        saved_.resize(saved_.size() - static_cast<std::size_t>(drop));
    }
    Record16(META_RESTOREDC,
             static_cast<std::uint16_t>(static_cast<std::int16_t>(keep - depth - brackets)));
}

// ---- Records ---------------------------------------------------------------------------------

// Every listed record type has its case, a handler or a reason to drop it: a type added to the
// list breaks the build here until it has one.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
void WmfRecorder::Emit(const std::uint8_t* r, std::uint32_t size) {
    if (out_.Closed() || size < 8) return;
    const std::uint32_t type = Get32(r);
    const int depthBefore = static_cast<int>(saved_.size()) + overflowSaves_;
    const bool applied = state_.Apply(r, size);
    auto u32 = [&](std::uint32_t at) { return size >= at + 4 ? Get32(r + at) : 0u; };

    switch (static_cast<emf::ListedRecord>(type)) {
        // Mapping: absorbed into the coordinates.
        case EMR_SETMAPMODE:
        case EMR_SETWINDOWEXTEX:
        case EMR_SETWINDOWORGEX:
        case EMR_SETVIEWPORTEXTEX:
        case EMR_SETVIEWPORTORGEX:
        case EMR_SCALEVIEWPORTEXTEX:
        case EMR_SCALEWINDOWEXTEX:
        case EMR_SETWORLDTRANSFORM:
        case EMR_MODIFYWORLDTRANSFORM:
            RefreshTransform();
            break;

        case EMR_SAVEDC:
            Save();
            break;
        case EMR_RESTOREDC:
            // A level that does not exist changes nothing, in the EMF and here.
            if (applied && size >= 12) {
                Restore(emf::RecordView(r, size).S32(8), depthBefore);
                RefreshTransform();
            }
            break;

        // Attributes WMF has in the same form.
        case EMR_SETBKMODE:
            Record16(META_SETBKMODE, static_cast<std::uint16_t>(u32(8)));
            break;
        case EMR_SETPOLYFILLMODE:
            Record16(META_SETPOLYFILLMODE, static_cast<std::uint16_t>(u32(8)));
            break;
        case EMR_SETROP2:
            Record16(META_SETROP2, static_cast<std::uint16_t>(u32(8)));
            break;
        case EMR_SETSTRETCHBLTMODE:
            Record16(META_SETSTRETCHBLTMODE, static_cast<std::uint16_t>(u32(8)));
            break;
        case EMR_SETTEXTALIGN:
            Record32(META_SETTEXTALIGN, u32(8) & 0xFFFF);
            break;
        case EMR_SETTEXTCOLOR:
            Record32(META_SETTEXTCOLOR, u32(8));
            break;
        case EMR_SETBKCOLOR:
            Record32(META_SETBKCOLOR, u32(8));
            break;
        case EMR_SETMAPPERFLAGS:
            Record32(META_SETMAPPERFLAGS, u32(8));
            break;
        case EMR_SETLAYOUT:
            Record32(META_SETLAYOUT, u32(8) & 0xFFFF);
            break;
        case EMR_SETTEXTJUSTIFICATION:
            if (size >= 16) {
                const std::int16_t extra = Clamp16(GetS32(r + 8) * XScale());
                RecordWords(META_SETTEXTJUSTIFICATION, {S16(GetS32(r + 12)), extra});
            }
            break;

        // Objects.
        case EMR_CREATEPEN:
            objects_.CreatePen(r, size);
            break;
        case EMR_EXTCREATEPEN:
            objects_.ExtCreatePen(r, size);
            break;
        case EMR_CREATEBRUSHINDIRECT:
            objects_.CreateBrushIndirect(r, size);
            break;
        case EMR_CREATEDIBPATTERNBRUSHPT:
        case EMR_CREATEMONOBRUSH:
            objects_.CreateDibBrush(r, size);
            break;
        case EMR_EXTCREATEFONTINDIRECTW:
            objects_.CreateFont(r, size);
            break;
        case EMR_CREATEPALETTE:
            objects_.CreatePalette(r, size);
            break;
        case EMR_SELECTOBJECT:
            if (size >= 12) objects_.Select(emf::ObjectView(r, size).Index());
            break;
        case EMR_DELETEOBJECT:
            if (size >= 12) objects_.DeleteObject(emf::ObjectView(r, size).Index());
            break;
        case EMR_SELECTPALETTE:
            if (size >= 12) objects_.SelectPalette(emf::ObjectView(r, size).Index());
            break;
        case EMR_REALIZEPALETTE:
            Record0(META_REALIZEPALETTE);
            break;
        case EMR_SETPALETTEENTRIES:
            objects_.SetPaletteEntries(r, size);
            break;
        case EMR_RESIZEPALETTE:
            if (size >= 16) Record16(META_RESIZEPALETTE, static_cast<std::uint16_t>(Get32(r + 12)));
            break;

        // Lines and shapes.
        case EMR_MOVETOEX:
            if (size >= 16) {
                const POINTL p = emf::PointRecordView(r, size).At();
                MoveTo(p.x, p.y);
            }
            break;
        case EMR_LINETO:
            if (size >= 16) {
                const POINTL p = emf::PointRecordView(r, size).At();
                LineTo(p.x, p.y);
            }
            break;
        case EMR_POLYGON:
            Poly(r, size, true);
            break;
        case EMR_POLYGON16:
            Poly(r, size, true);
            break;
        case EMR_POLYLINE:
            Poly(r, size, false);
            break;
        case EMR_POLYLINE16:
            Poly(r, size, false);
            break;
        case EMR_POLYBEZIER:
            PolyBezier(r, size);
            break;
        case EMR_POLYBEZIER16:
            PolyBezier(r, size);
            break;
        case EMR_POLYLINETO:
            PolyTo(r, size, false);
            break;
        case EMR_POLYLINETO16:
            PolyTo(r, size, false);
            break;
        case EMR_POLYBEZIERTO:
            PolyTo(r, size, true);
            break;
        case EMR_POLYBEZIERTO16:
            PolyTo(r, size, true);
            break;
        case EMR_POLYPOLYGON:
            PolyPoly(r, size, true);
            break;
        case EMR_POLYPOLYGON16:
            PolyPoly(r, size, true);
            break;
        case EMR_POLYPOLYLINE:
            PolyPoly(r, size, false);
            break;
        case EMR_POLYPOLYLINE16:
            PolyPoly(r, size, false);
            break;
        case EMR_POLYDRAW:
            PolyDraw(r, size);
            break;
        case EMR_POLYDRAW16:
            PolyDraw(r, size);
            break;
        case EMR_RECTANGLE:
            Box(META_RECTANGLE, r, size);
            break;
        case EMR_ELLIPSE:
            Box(META_ELLIPSE, r, size);
            break;
        case EMR_ROUNDRECT:
            RoundRect(r, size);
            break;
        case EMR_ARC:
        case EMR_CHORD:
        case EMR_PIE:
        case EMR_ARCTO:
            ArcFamily(type, r, size);
            break;
        case EMR_ANGLEARC:
            AngleArc(r, size);
            break;
        case EMR_SETPIXELV:
            SetPixel(r, size);
            break;
        case EMR_EXTFLOODFILL:
            FloodFill(r, size);
            break;

        // Paths.
        case EMR_BEGINPATH:
            path_.Begin();
            break;
        case EMR_ENDPATH:
            path_.End();
            break;
        case EMR_ABORTPATH:
            path_.Abort();
            break;
        case EMR_CLOSEFIGURE:
            if (path_.Open()) path_.CloseFigure();
            break;
        case EMR_FILLPATH:
            if (!path_.Open()) PathFill(false);
            break;
        case EMR_STROKEANDFILLPATH:
            if (!path_.Open()) PathFill(true);
            break;
        case EMR_STROKEPATH:
            if (!path_.Open()) PathStroke();
            break;
        case EMR_SELECTCLIPPATH:
            if (!path_.Open()) PathClip(u32(8));
            break;
        case EMR_FLATTENPATH:
            break;  // paths are flat already
        case EMR_WIDENPATH:
            // The outline of a stroke cannot be computed here: the path is dropped, so what
            // would have filled the outline draws nothing rather than the wrong shape.
            if (!path_.Open()) path_.Clear();
            break;

        // Clipping.
        case EMR_INTERSECTCLIPRECT:
            ClipRect(r, size, false);
            break;
        case EMR_EXCLUDECLIPRECT:
            ClipRect(r, size, true);
            break;
        case EMR_OFFSETCLIPRGN:
            OffsetClip(r, size);
            break;
        case EMR_EXTSELECTCLIPRGN:
            SelectClip(r, size);
            break;
        case EMR_FILLRGN:
        case EMR_FRAMERGN:
        case EMR_INVERTRGN:
        case EMR_PAINTRGN:
            RegionPaint(type, r, size);
            break;

        // Text.
        case EMR_EXTTEXTOUTW:
            text_.ExtTextOut(r, size, 36, true);
            break;
        case EMR_EXTTEXTOUTA:
            text_.ExtTextOut(r, size, 36, false);
            break;
        case EMR_POLYTEXTOUTW:
        case EMR_POLYTEXTOUTA:
            text_.PolyTextOut(r, size);
            break;
        case EMR_SMALLTEXTOUT:
            text_.SmallTextOut(r, size);
            break;

        // Bitmaps.
        case EMR_BITBLT:
        case EMR_STRETCHBLT:
        case EMR_MASKBLT:
        case EMR_ALPHABLEND:
        case EMR_TRANSPARENTBLT:
            bitmaps_.Blt(type, r, size);
            break;
        case EMR_STRETCHDIBITS:
            bitmaps_.StretchDiBits(r, size);
            break;
        case EMR_SETDIBITSTODEVICE:
            bitmaps_.SetDiBitsToDevice(r, size);
            break;
        case EMR_GRADIENTFILL:
            bitmaps_.FillGradient(r, size);
            break;

        // The drawing state follows it, and the arcs drawn later show it.
        case EMR_SETARCDIRECTION:
            break;

        // No WMF form, or nothing to do there: dropped without a trace.
        case EMR_HEADER:
        case EMR_EOF:         // the WMF's own header and end frame it
        case EMR_GDICOMMENT:  // comments, EMF+ records, embedded pictures
        case EMR_SETBRUSHORGEX:
        case EMR_SETMITERLIMIT:
        case EMR_SETMETARGN:
        case EMR_PLGBLT:
        case EMR_SETCOLORADJUSTMENT:
        case EMR_SETICMMODE:
        case EMR_CREATECOLORSPACE:
        case EMR_CREATECOLORSPACEW:
        case EMR_SETCOLORSPACE:
        case EMR_DELETECOLORSPACE:
        case EMR_COLORCORRECTPALETTE:
        case EMR_SETICMPROFILEA:
        case EMR_SETICMPROFILEW:
        case EMR_COLORMATCHTOTARGETW:
        case EMR_GLSRECORD:
        case EMR_GLSBOUNDEDRECORD:
        case EMR_PIXELFORMAT:
        case EMR_DRAWESCAPE:
        case EMR_EXTESCAPE:
        case EMR_NAMEDESCAPE:
        case EMR_FORCEUFIMAPPING:
        case EMR_SETLINKEDUFIS:
            break;
    }
    // A type the list does not have is carried by EMF readers, not interpreted: nothing of it
    // reaches the WMF.
}
#pragma GCC diagnostic pop

}  // namespace kavo::wmfrec
