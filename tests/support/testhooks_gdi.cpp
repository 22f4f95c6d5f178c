// The extra exports of the test build of the platform library (testhooks/libkavo-gdi.so): the
// engine's display metrics and its live handles, for host-level tests. The names begin with a
// capital letter, so platform/gdi.map exports them like the platform calls.
#include "platform/engine/metrics.h"
#include "platform/engine/registry.h"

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

// Live handles of the engine (1 enhanced metafiles, 2 Windows metafiles, 3 DCs), so that a
// host-level test can show that a call left none behind.
extern "C" __attribute__((visibility("default"))) unsigned long KavoTestLiveHandles(int kind) {
    return kavo::engine::LiveHandleCount(static_cast<kavo::engine::HandleKind>(kind));
}
