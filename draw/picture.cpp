/*
 * Turns the bytes of a metafile into a picture with a size in inches, and plays that picture as a
 * stream of EMF records into a device. OpenPicture has to succeed first, since it fills in the
 * kind, the stripped bytes, the box and the frame that the other two functions read. NaturalSize
 * turns the frame into pixels, from which a caller can choose the canvas. PlayPicture hands an
 * EMF's records to the engine with the list of those to skip, while a WMF or APM first gets
 * mapping records that give its own records a window to start from.
 */
#include "draw/picture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/engine/affine.h"
#include "platform/engine/bytes.h"
#include "platform/emf/emf_reader.h"
#include "platform/engine/emf_player.h"
#include "platform/gdi.h"
#include "platform/wmf/wmf_player.h"
#include "platform/wmf/wmf_reader.h"

namespace kavo::draw {
namespace {

using engine::Get16;
using engine::Get32;
using engine::GetS16;
using engine::GetS32;

// The first META_SETWINDOWEXT of a plain WMF: the only size such a file has.
bool FirstWindowExtent(const std::vector<std::uint8_t>& b, std::int32_t* w, std::int32_t* h) {
    std::size_t at = wmf::kMetaHeaderBytes;
    while (at + 6 <= b.size()) {
        const std::uint64_t words = Get32(b.data() + at);
        const unsigned function = Get16(b.data() + at + 4);
        // A record's length counts 16-bit words and its header alone takes three, so a smaller
        // count would stall the walk. Dividing the bytes left, instead of doubling the count,
        // keeps the test free of overflow.
        if (words < 3 || words > (b.size() - at) / 2) return false;
        if (function == META_SETWINDOWEXT && words >= 5) {
            *h = GetS16(b.data() + at + 6);
            *w = GetS16(b.data() + at + 8);
            return true;
        }
        if (function == META_EOF) return false;
        at += std::size_t(words) * 2;
    }
    return false;
}

void Emit(engine::Device& d, std::uint32_t type, std::int32_t a, std::int32_t b) {
    std::uint8_t r[16];
    engine::Put32(r, type);
    engine::Put32(r + 4, 16);
    engine::Put32(r + 8, std::uint32_t(a));
    engine::Put32(r + 12, std::uint32_t(b));
    d.Emit(r, 16);
}

}  // namespace

bool OpenPicture(std::vector<std::uint8_t> bytes, Picture* out, std::string* why) {
    *out = Picture{};
    if (bytes.size() >= 4 && Get32(bytes.data()) == EMR_HEADER) {
        // One walk answers all the platform's SetEnhMetaFileBits would: whether the frames stand,
        // the picture's length (nBytes) and the records every consumer skips. The bytes are kept
        // as they are, with no handle and no second copy.
        std::uint32_t length = 0;
        if (!emf::ValidateEmf(bytes.data(), bytes.size(), nullptr, &length, &out->skipped)) {
            *why = "is not an EMF the engine reads";
            return false;
        }
        // Bytes after the length that the walk reported are dropped here, so playing sees the
        // validated part.
        bytes.resize(length);
        out->bytes = std::move(bytes);
        out->kind = Picture::Kind::Emf;
        // rclFrame, in hundredths of a millimetre, is inclusive: right minus left plus one.
        const std::uint8_t* frame = out->bytes.data() + 24;
        // A frame from 0 to 2539 is 2540 units, hence one inch. Going through double keeps right
        // minus left from overflowing.
        out->frameWidth = (double(GetS32(frame + 8)) - GetS32(frame) + 1) / 2540.0;
        out->frameHeight = (double(GetS32(frame + 12)) - GetS32(frame + 4) + 1) / 2540.0;
        return true;
    }
    wmf::PlaceableHeader ph;
    std::size_t skip = 0;
    if (wmf::ReadPlaceableHeader(bytes.data(), bytes.size(), &ph)) {
        out->kind = Picture::Kind::Apm;
        skip = wmf::kPlaceableHeaderBytes;
        // A zero unit count would divide by zero below, so 1440 units to the inch are taken
        // instead.
        const double inch = ph.inch ? ph.inch : 1440;
        out->boxLeft = ph.left;
        out->boxTop = ph.top;
        out->boxWidth = std::int32_t(ph.right) - ph.left;
        out->boxHeight = std::int32_t(ph.bottom) - ph.top;
        out->frameWidth = out->boxWidth / inch;
        out->frameHeight = out->boxHeight / inch;
    } else {
        out->kind = Picture::Kind::Wmf;
    }
    out->bytes.assign(bytes.begin() + std::ptrdiff_t(skip), bytes.end());
    // The handle serves as a test that the platform accepts the bytes; it is deleted at once and
    // playing reads out->bytes.
    HMETAFILE h = SetMetaFileBitsEx(UINT(out->bytes.size()), out->bytes.data());
    if (!h) {
        *why = "is not a WMF, APM or EMF picture the engine reads";
        return false;
    }
    DeleteMetaFile(h);
    if (out->kind == Picture::Kind::Wmf) {
        std::int32_t w = 0, hgt = 0;
        if (!FirstWindowExtent(out->bytes, &w, &hgt)) w = hgt = 256;
        out->boxWidth = std::abs(w);
        out->boxHeight = std::abs(hgt);
        out->frameWidth = out->boxWidth / 96.0;
        out->frameHeight = out->boxHeight / 96.0;
    }
    return true;
}

void NaturalSize(const Picture& p, double dpi, int* width, int* height) {
    auto px = [&](double inches) {
        // Rounds to the nearest pixel: 2.5 inches at 96 dpi give 240. The clamp lifts an empty
        // frame to 1 and keeps the value within an int.
        const double v = std::floor(std::fabs(inches) * dpi + 0.5);
        return int(std::clamp(v, 1.0, 1e9));
    };
    *width = px(p.frameWidth);
    *height = px(p.frameHeight);
}

bool PlayPicture(const Picture& p, engine::Device& device, int width, int height) {
    if (p.kind == Picture::Kind::Emf) {
        const RECT rect{0, 0, width, height};
        return engine::PlayEnhRecords(p.bytes.data(), p.bytes.size(), p.skipped, device,
                                      engine::PlacementForRect(p.bytes.data(), p.bytes.size(), rect));
    }
    // As a host plays a Windows metafile: an anisotropic mapping of the frame onto the canvas,
    // which the picture's own window records then refine.
    std::uint8_t mode[12];
    engine::Put32(mode, EMR_SETMAPMODE);
    engine::Put32(mode + 4, 12);
    engine::Put32(mode + 8, MM_ANISOTROPIC);
    device.Emit(mode, 12);
    if (p.kind == Picture::Kind::Apm) {
        Emit(device, EMR_SETWINDOWORGEX, p.boxLeft, p.boxTop);
        // A window of zero extent has no scale onto the viewport, so 1 takes its place.
        Emit(device, EMR_SETWINDOWEXTEX, p.boxWidth ? p.boxWidth : 1, p.boxHeight ? p.boxHeight : 1);
    } else {
        // Window and viewport start equal, so one logical unit is one pixel until the metafile
        // sets its own window.
        Emit(device, EMR_SETWINDOWEXTEX, width, height);
    }
    Emit(device, EMR_SETVIEWPORTORGEX, 0, 0);
    Emit(device, EMR_SETVIEWPORTEXTEX, width, height);
    return wmf::PlayWmfRecords(p.bytes.data(), p.bytes.size(), device);
}

}  // namespace kavo::draw
