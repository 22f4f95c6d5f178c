#include "platform/wmf/emf_to_wmf.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/engine/bytes.h"
#include "platform/engine/emf_player.h"
#include "platform/engine/limits.h"
#include "platform/gdi.h"
#include "platform/wmf/wmf_reader.h"
#include "platform/wmf/wmf_embedded_emf.h"
#include "platform/wmf/wmf_recorder.h"

namespace kavo::wmfrec {

using engine::GetS32;
using wmf::ChecksumFor;
using wmf::CopyAndSum;
using wmf::EmbeddedRecordCount;
using wmf::EmbeddedRunBytes;
using wmf::kEmbeddedChecksumOffset;
using wmf::kEmbeddedChunkBytes;
using wmf::kEmbeddedRecordFixedBytes;
using wmf::kStreamingBytes;
using wmf::WordSum;
using wmf::WriteEmbeddedRun;

namespace {

// Units of each metric map mode per hundredth of a millimetre.
double MetricUnits(int mapMode) {
    switch (mapMode) {
        case MM_LOMETRIC:
            return 0.1;
        case MM_HIMETRIC:
            return 1.0;
        case MM_LOENGLISH:
            return 100.0 / 2540.0;
        case MM_HIENGLISH:
            return 1000.0 / 2540.0;
        case MM_TWIPS:
            return 1440.0 / 2540.0;
        default:
            return 0;
    }
}

}  // namespace

bool PlaceWmf(const std::uint8_t* emf, std::size_t size, const engine::DeviceMetrics& reference,
              int mapMode, WmfPlacement* out) {
    if (emf == nullptr || size < 88 || mapMode < MM_TEXT || mapMode > MM_ANISOTROPIC) return false;
    const RECTL bounds{GetS32(emf + 8), GetS32(emf + 12), GetS32(emf + 16), GetS32(emf + 20)};
    RECTL frame{GetS32(emf + 24), GetS32(emf + 28), GetS32(emf + 32), GetS32(emf + 36)};
    double devX = GetS32(emf + 72), devY = GetS32(emf + 76);
    double mmX = GetS32(emf + 80), mmY = GetS32(emf + 84);
    if (!(devX > 0 && devY > 0 && mmX > 0 && mmY > 0)) {
        const engine::DeviceMetrics d = engine::DisplayMetrics();
        devX = d.horzRes, devY = d.vertRes, mmX = d.horzSize, mmY = d.vertSize;
    }
    // Picture device units to hundredths of a millimetre.
    const double pxToHmX = mmX * 100.0 / devX, pxToHmY = mmY * 100.0 / devY;
    if (frame.right <= frame.left || frame.bottom <= frame.top) {
        // No usable frame: the bounds of what was drawn stand for it.
        // Bounds near the 32-bit edge, in a file's own units, can pass 32 bits here.
        auto toLong = [](double v) {
            return static_cast<LONG>(std::clamp(v, -2147483648.0, 2147483647.0));
        };
        frame = {toLong(std::floor(bounds.left * pxToHmX)),
                 toLong(std::floor(bounds.top * pxToHmY)),
                 toLong(std::ceil((bounds.right + 1.0) * pxToHmX)),
                 toLong(std::ceil((bounds.bottom + 1.0) * pxToHmY))};
    }
    const int horzRes = std::max(reference.horzRes, 1), vertRes = std::max(reference.vertRes, 1);
    const int horzSize = std::max(reference.horzSize, 1),
              vertSize = std::max(reference.vertSize, 1);

    double unitX, unitY;  // WMF units per hundredth of a millimetre
    double signY = 1;
    if (const double m = MetricUnits(mapMode); m != 0) {
        unitX = unitY = m;
        signY = -1;  // the metric modes have y growing upwards
    } else {
        unitX = double(horzRes) / (horzSize * 100.0);
        unitY = double(vertRes) / (vertSize * 100.0);
    }
    double extX = (double(frame.right) - frame.left) * unitX;
    double extY = (double(frame.bottom) - frame.top) * unitY;

    // The grid, chosen once from the frame and the bounds (outliers far beyond the frame do not
    // coarsen the whole picture: they are clamped). The metric modes name no window, and their
    // units are fixed.
    OutputGrid grid;
    if (signY > 0) {
        const double fx = frame.left * unitX, fy = frame.top * unitY;
        const double bx0 = bounds.left * pxToHmX * unitX - fx,
                     bx1 = bounds.right * pxToHmX * unitX - fx;
        const double by0 = bounds.top * pxToHmY * unitY - fy,
                     by1 = bounds.bottom * pxToHmY * unitY - fy;
        const double ext = std::max(extX, extY);
        double reach = std::max({std::fabs(bx0), std::fabs(bx1), std::fabs(by0), std::fabs(by1)});
        if (!std::isfinite(reach)) reach = 0;
        reach = std::min(reach, 4 * ext);
        grid = OutputGrid::For(ext, reach, mapMode != MM_TEXT);
    }
    const double s = grid.UnitsPerPixel();
    engine::Affine& a = out->toOutput;
    a = engine::Affine{};
    a.m11 = pxToHmX * unitX * s;
    a.m22 = pxToHmY * unitY * s * signY;
    a.dx = -double(frame.left) * unitX * s;  // LONG negation overflows at -2^31
    a.dy = -double(frame.top) * unitY * s * signY;
    auto ext16 = [](double v) {
        const long n = std::lround(v);
        return static_cast<std::int16_t>(std::clamp<long>(n < 1 ? 1 : n, 1, 32767));
    };
    out->windowExtX = ext16(extX * s);
    out->windowExtY = ext16(extY * s);
    out->pixelExtX = s > 1 ? ext16(extX) : 0;
    out->pixelExtY = s > 1 ? ext16(extY) : 0;
    out->writeWindow = mapMode == MM_ISOTROPIC || mapMode == MM_ANISOTROPIC;
    out->grid = grid;
    return true;
}

namespace {

// The conversion behind both forms of ConvertEmfToWmf. `room`: whether the run's bytes are left
// (zero) in `form->rest` after the header, for the caller to fill in place, or left out.
bool Convert(const std::uint8_t* emf, std::size_t size, const engine::DeviceMetrics& reference,
             int mapMode, bool embed, bool room, engine::WmfForm* form,
             std::span<const std::uint32_t> skipped) {
    WmfPlacement place;
    if (!PlaceWmf(emf, size, reference, mapMode, &place)) return false;
    // The picture is its first nBytes bytes; anything after them is not part of it.
    const std::uint32_t nBytes = engine::Get32(emf + 48);
    if (nBytes >= 88 && nBytes < size) size = nBytes;
    std::uint64_t limit = engine::limits::MaxConvertedBytes(size);
    std::uint64_t run = 0;
    if (embed) {
        // The bound grows by what the run claims, and the run comes first: past the bound the
        // conversion fails before any drawing.
        const std::uint64_t claimed =
            size + std::uint64_t(EmbeddedRecordCount(size)) * kEmbeddedRecordFixedBytes;
        limit = std::min<std::uint64_t>(limit + claimed, engine::limits::kMaxMetafileBytes);
        if (wmf::kMetaHeaderBytes + claimed > limit) return false;
        run = EmbeddedRunBytes(size);
        if (!room) limit -= run;
    } else {
        limit = std::min<std::uint64_t>(limit, engine::limits::kMaxMetafileBytes);
    }
    WmfRecorder recorder(reference, reference, place.toOutput, limit, place.grid);
    // Drawings come out at one to two times their EMF; the run's size is exact.
    recorder.Reserve((room ? run : 0) + size * 2 + 4096);
    if (room) recorder.WriteRoom(run);
    recorder.WriteMapMode(mapMode);
    if (place.writeWindow) {
        recorder.WriteWindowOrg(0, 0);
        if (place.pixelExtX != 0) {
            recorder.WriteWindowExt(place.pixelExtX, place.pixelExtY);
            recorder.WriteScaleWindowExt(place.windowExtX, place.pixelExtX, place.windowExtY,
                                         place.pixelExtY);
        } else {
            recorder.WriteWindowExt(place.windowExtX, place.windowExtY);
        }
    }
    if (!engine::PlayEnhRecords(emf, size, skipped, recorder, engine::Affine{})) return false;
    std::vector<std::uint8_t> rest = recorder.Finish();
    if (rest.empty()) return false;
    if (run != 0) {
        // The header counts the run: its words, and its first record, the largest one.
        std::uint8_t* h = rest.data();
        const std::uint64_t bytes = rest.size() + (room ? 0 : run);
        engine::Put32(h + 6, static_cast<std::uint32_t>(bytes / 2));
        const std::uint32_t first = static_cast<std::uint32_t>(
            (kEmbeddedRecordFixedBytes + std::min<std::uint64_t>(size, kEmbeddedChunkBytes)) / 2);
        engine::Put32(h + 12, std::max(engine::Get32(h + 12), first));
    }
    form->rest = std::move(rest);
    form->runBytes = room ? 0 : run;
    form->emfBytes = run != 0 ? size : 0;
    return true;
}

}  // namespace

bool ConvertEmfToWmf(const std::uint8_t* emf, std::size_t size,
                     const engine::DeviceMetrics& reference, int mapMode, bool embed,
                     engine::WmfForm* form, std::span<const std::uint32_t> skipped) {
    return Convert(emf, size, reference, mapMode, embed, false, form, skipped);
}

void WriteWmf(const engine::WmfForm& form, const std::uint8_t* emf, std::uint8_t* out) {
    const std::size_t head = std::min(form.rest.size(), wmf::kMetaHeaderBytes);
    const bool streaming = form.Size() >= kStreamingBytes;
    std::uint16_t sum = CopyAndSum(out, form.rest.data(), head);
    sum += WriteEmbeddedRun(out + head, emf, static_cast<std::size_t>(form.emfBytes), streaming);
    sum += CopyAndSum(out + head + form.runBytes, form.rest.data() + head, form.rest.size() - head,
                      streaming);
    if (form.runBytes != 0) engine::Put16(out + head + kEmbeddedChecksumOffset, ChecksumFor(sum));
}

bool ConvertEmfToWmf(const std::uint8_t* emf, std::size_t size,
                     const engine::DeviceMetrics& reference, int mapMode, bool embed,
                     std::vector<std::uint8_t>* wmf, std::span<const std::uint32_t> skipped) {
    // One buffer: the recorder leaves the run's room, and the run is written into it.
    engine::WmfForm form;
    if (!Convert(emf, size, reference, mapMode, embed, true, &form, skipped)) return false;
    std::vector<std::uint8_t>& bytes = form.rest;
    if (form.emfBytes != 0) {
        // The room is zero, so the sum of the rest is that of everything but the run.
        std::uint8_t* run = bytes.data() + wmf::kMetaHeaderBytes;
        const std::uint16_t sum = static_cast<std::uint16_t>(
            WordSum(bytes.data(), bytes.size()) +
            WriteEmbeddedRun(run, emf, static_cast<std::size_t>(form.emfBytes)));
        engine::Put16(run + kEmbeddedChecksumOffset, ChecksumFor(sum));
    }
    *wmf = std::move(bytes);
    return true;
}

}  // namespace kavo::wmfrec
