/*
 * Answers the display metrics as a copy made under the setter's mutex, so no reader sees a
 * half-written override.
 */
#include "platform/engine/metrics.h"

#include <atomic>
#include <mutex>

namespace kavo::engine {
namespace {
std::mutex g_mutex;
bool g_overridden = false;
DeviceMetrics g_override;
}  // namespace

DeviceMetrics DisplayMetrics() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_overridden ? g_override : DeviceMetrics{};
}

void SetDisplayMetricsForTesting(const DeviceMetrics* metrics) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_overridden = metrics != nullptr;
    // After null the old values stay in g_override, unread.
    if (metrics) g_override = *metrics;
}

}  // namespace kavo::engine
