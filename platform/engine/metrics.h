// What a device context reports through GetDeviceCaps.
#pragma once

namespace kavo::engine {

struct DeviceMetrics {
    int horzRes = 1024;   // pixels
    int vertRes = 768;    // pixels
    int horzSize = 271;   // millimetres
    int vertSize = 203;   // millimetres
    int logPixelsX = 96;  // dots per logical inch
    int logPixelsY = 96;
    int bitsPixel = 32;
    int planes = 1;
    int technology = 1;  // DT_RASDISPLAY
};

// The metrics of the display (GetDC(nullptr)), and of every memory DC and every recording made
// without a reference DC. The default matches a 1024 x 768 display of 271 x 203 mm at 96 dpi.
DeviceMetrics DisplayMetrics();

// Test-only: replaces the display metrics for the whole process; null restores the default.
// Not used by the module itself, which has no configuration.
void SetDisplayMetricsForTesting(const DeviceMetrics* metrics);

}  // namespace kavo::engine
