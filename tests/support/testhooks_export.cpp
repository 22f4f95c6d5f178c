// The extra exports of the test build of the module, so that host-level tests can reach inside:
// the display metrics, the allocation seam, the module's view of an options object, the release
// of a page's picture and the engine's live handles. Compiled only into libkavo_testhooks.so.
#include "foundation/allocation.h"
#include "load/glib_desc.h"
#include "platform/engine/metrics.h"
#include "platform/engine/registry.h"
#include "platform/gdi.h"

extern "C" __attribute__((visibility("default"))) void KavoTestSetDisplayMetrics(
    int horzRes, int vertRes, int horzSize, int vertSize, int logPixelsX, int logPixelsY) {
    if (horzRes <= 0) {
        kavo::engine::SetDisplayMetricsForTesting(nullptr);
        return;
    }
    kavo::engine::DeviceMetrics m;
    m.horzRes = horzRes;
    m.vertRes = vertRes;
    m.horzSize = horzSize;
    m.vertSize = vertSize;
    m.logPixelsX = logPixelsX;
    m.logPixelsY = logPixelsY;
    kavo::engine::SetDisplayMetricsForTesting(&m);
}

// The module's allocation seam: the next n allocations of gen storage (and of the module's own
// boundary objects) succeed, the one after them fails; negative disarms it.
extern "C" __attribute__((visibility("default"))) void KavoTestFailAllocationAfter(long n) {
    gen::fail_allocation_after(n);
}

// What the module's dynamic_cast makes of a host's options object: 1 glib::WMFLoad,
// 2 glib::WMFSave, 0 neither. The cast runs against the type information the host compiled.
extern "C" __attribute__((visibility("default"))) int KavoTestCastOptions(
    glib::BaseFormatDesc* options) {
    if (dynamic_cast<glib::WMFLoad*>(options)) return 1;
    if (dynamic_cast<glib::WMFSave*>(options)) return 2;
    return 0;
}

// A host cannot reach the module's engine, so a test host gives back the pictures of the pages
// it was handed through this, as a real host calls the platform's DeleteEnhMetaFile.
extern "C" __attribute__((visibility("default"))) int KavoTestDeleteEnhMetaFile(HENHMETAFILE h) {
    return DeleteEnhMetaFile(h);
}

// Live handles of the module's engine (1 enhanced metafiles, 2 Windows metafiles, 3 DCs), so
// that a host-level test can show that a call left none behind.
extern "C" __attribute__((visibility("default"))) unsigned long KavoTestLiveHandles(int kind) {
    return kavo::engine::LiveHandleCount(static_cast<kavo::engine::HandleKind>(kind));
}
