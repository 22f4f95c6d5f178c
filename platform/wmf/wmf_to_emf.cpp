// PlayMetaFile, and SetWinMetaFileBits: a Windows metafile becomes an enhanced metafile by being
// played into a new EMF recording.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/engine/bytes.h"
#include "platform/engine/emf_recorder.h"
#include "platform/engine/metrics.h"
#include "platform/engine/objects.h"
#include "platform/engine/registry.h"
#include "platform/gdi.h"
#include "platform/wmf/wmf_embedded_emf.h"
#include "platform/wmf/wmf_player.h"
#include "platform/wmf/wmf_reader.h"

using kavo::engine::DcObject;
using kavo::engine::HandleKind;

BOOL PlayMetaFile(HDC hdc, HMETAFILE hmf) {
    auto dc = kavo::engine::Find<DcObject>(HandleKind::Dc, hdc);
    auto mf = kavo::engine::Find<kavo::engine::MetaFileObject>(HandleKind::MetaFile, hmf);
    if (!dc || !dc->device || !mf) return FALSE;
    const bool played = kavo::wmf::PlayWmfRecords(mf->bytes.data(), mf->bytes.size(), *dc->device);
    dc->device->Flush();  // a bitmap drawn into holds the picture now
    return played ? TRUE : FALSE;
}

namespace {

// The public comment that opens every converted picture: the original WMF bytes, so that a
// reader that prefers them can have them (what the platform writes).
// False when the comment cannot be made (the conversion then fails).
bool EmitWindowsMetafileComment(kavo::engine::Device& device, const BYTE* wmf, UINT size,
                                WORD version) {
    // Built in memory of its exact size that is written once (the WMF can be large: no zero
    // fill ahead of the copy).
    const std::uint64_t total = (36 + std::uint64_t(size) + 3) & ~std::uint64_t{3};
    if (total > 0xFFFFFFFFu) return false;
    std::unique_ptr<std::uint8_t[]> r(new (std::nothrow) std::uint8_t[total]);
    if (!r) return false;
    std::uint8_t* p = r.get();
    kavo::engine::Put32(p, EMR_GDICOMMENT);
    kavo::engine::Put32(p + 4, std::uint32_t(total));
    kavo::engine::Put32(p + 8, 24 + size);  // cbData
    kavo::engine::Put32(p + 12, GDICOMMENT_IDENTIFIER);
    kavo::engine::Put32(p + 16, GDICOMMENT_WINDOWS_METAFILE);
    kavo::engine::Put16(p + 20, version);
    kavo::engine::Put16(p + 22, 0);  // reserved
    kavo::engine::Put32(p + 24, 0);  // checksum: kavo writes none and reads none
    kavo::engine::Put32(p + 28, 0);  // flags
    kavo::engine::Put32(p + 32, size);
    std::memcpy(p + 36, wmf, size);
    std::memset(p + 36 + size, 0, std::size_t(total - 36 - size));
    device.Emit(p, std::uint32_t(total));
    return true;
}

void EmitPair(kavo::engine::Device& device, DWORD type, LONG a, LONG b) {
    std::uint8_t r[16];
    kavo::engine::Put32(r, type);
    kavo::engine::Put32(r + 4, 16);
    kavo::engine::Put32(r + 8, std::uint32_t(a));
    kavo::engine::Put32(r + 12, std::uint32_t(b));
    device.Emit(r, 16);
}

void EmitValue(kavo::engine::Device& device, DWORD type, DWORD v) {
    std::uint8_t r[12];
    kavo::engine::Put32(r, type);
    kavo::engine::Put32(r + 4, 12);
    kavo::engine::Put32(r + 8, v);
    device.Emit(r, 12);
}

HENHMETAFILE Register(std::vector<std::uint8_t> bytes) {
    if (bytes.empty()) return nullptr;
    auto picture = std::make_shared<kavo::engine::EnhMetaFileObject>();
    picture->bytes = std::move(bytes);
    return reinterpret_cast<HENHMETAFILE>(
        kavo::engine::RegisterHandle(HandleKind::EnhMetaFile, picture));
}

// Whether the WMF sets its window's extent.
bool NamesItsWindow(const BYTE* wmf, UINT size) {
    kavo::wmf::WmfReader reader(wmf, size, false);
    for (kavo::wmf::WmfRecord r; reader.Next(&r);) {
        if (r.function == META_SETWINDOWEXT) return true;
    }
    return false;
}

}  // namespace

// The picture's size and mapping by the METAFILEPICT (null: MM_ANISOTROPIC without a size):
// - MM_ISOTROPIC / MM_ANISOTROPIC with both extents non-zero: a frame of |xExt| x |yExt|
//   hundredths of a millimetre, and the WMF's window mapped onto a viewport of that size in the
//   reference device's pixels. Negative extents are the suggested size of a scalable picture;
//   kavo takes them as its size.
// - MM_ISOTROPIC / MM_ANISOTROPIC with a zero extent: the WMF's window is mapped onto the whole
//   surface of the reference device (isotropic keeps its aspect ratio) and the frame is taken
//   from the bounds of what was drawn.
// - The fixed map modes: that map mode, and the frame from the bounds.
// Any other map mode is refused. A WMF whose embedded EMF is complete and sound gives back that
// EMF, byte for byte.
HENHMETAFILE SetWinMetaFileBits(UINT nSize, const BYTE* lpMeta16Data, HDC hdcRef,
                                const METAFILEPICT* lpMFP) {
    if (!lpMeta16Data || nSize == 0) return nullptr;
    // Only the header and the frames decide: records with bad content are skipped by the player.
    // The frames are walked as the records play; the embedded EMF is taken only from a file
    // whose frames are sound.
    kavo::wmf::WmfReader header(lpMeta16Data, nSize, false);
    if (header.Failed()) return nullptr;

    kavo::engine::DeviceMetrics reference = kavo::engine::DisplayMetrics();
    if (hdcRef) {
        auto dc = kavo::engine::Find<DcObject>(HandleKind::Dc, hdcRef);
        if (!dc || !dc->device) return nullptr;
        reference = dc->device->Metrics();
    }

    kavo::wmf::EmbeddedEmf embedded;
    if (kavo::wmf::FindEmbeddedEmf(lpMeta16Data, nSize, &embedded)) {
        kavo::wmf::WmfReader frames(lpMeta16Data, nSize, false);
        for (kavo::wmf::WmfRecord r; frames.Next(&r);) {
        }
        if (frames.Failed()) return nullptr;
        std::vector<std::uint8_t> emf(embedded.size);
        if (kavo::wmf::FindEmbeddedEmf(lpMeta16Data, nSize, &embedded, emf.data())) {
            if (HENHMETAFILE h = SetEnhMetaFileBits(UINT(emf.size()), emf.data())) return h;
        }
    }

    const int mm = lpMFP ? lpMFP->mm : MM_ANISOTROPIC;
    if (mm < MM_TEXT || mm > MM_ANISOTROPIC) return nullptr;
    const bool scalable = mm == MM_ISOTROPIC || mm == MM_ANISOTROPIC;
    const LONG xExt = lpMFP ? std::labs(lpMFP->xExt) : 0;
    const LONG yExt = lpMFP ? std::labs(lpMFP->yExt) : 0;
    const bool sized = scalable && xExt > 0 && yExt > 0;

    RECT frame{0, 0, xExt, yExt};
    auto recorder = kavo::engine::EmfRecorder::Create(reference, sized ? &frame : nullptr);
    if (!recorder) return nullptr;
    // Room for the whole conversion at once: the opening comment carries the WMF itself, and the
    // drawing comes to two or three times its WMF size (wider coordinates, bounds fields).
    recorder->Reserve(std::uint64_t(nSize) * 4 + 4096);

    if (!EmitWindowsMetafileComment(*recorder, lpMeta16Data, nSize, header.Header().version)) {
        return nullptr;
    }
    if (mm != MM_TEXT) EmitValue(*recorder, EMR_SETMAPMODE, DWORD(mm));
    if (scalable) {
        LONG cx = reference.horzRes, cy = reference.vertRes;
        if (sized && reference.horzSize > 0 && reference.vertSize > 0) {
            cx = MulDiv(xExt, reference.horzRes, reference.horzSize * 100);
            cy = MulDiv(yExt, reference.vertRes, reference.vertSize * 100);
        }
        EmitPair(*recorder, EMR_SETVIEWPORTEXTEX, cx, cy);
        EmitPair(*recorder, EMR_SETWINDOWEXTEX, cx, cy);
        // A WMF that names its window is the picture of that window: a reader shows nothing
        // drawn past it, so neither does the frame made from the bounds.
        if (!sized && NamesItsWindow(lpMeta16Data, nSize))
            recorder->LimitBounds({0, 0, cx - 1, cy - 1});
    }
    if (!kavo::wmf::PlayWmfRecordsOnce(lpMeta16Data, nSize, *recorder)) return nullptr;
    return Register(recorder->Finish());
}
