// The one extra export of the test build of the module: lets host-level tests run the module on
// a display of other metrics. Compiled only into libkavo_testhooks.so.
#include "platform/engine/metrics.h"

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
