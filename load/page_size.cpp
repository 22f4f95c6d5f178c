#include "load/page_size.h"

namespace {

constexpr double kDefaultResolution = 72.0;  // dots per inch when the call carries no options

}  // namespace

LoadResolution ResolutionOf(const glib::WMFLoad* options) {
    if (!options) return {kDefaultResolution, kDefaultResolution};
    return {options->resolutionX, options->resolutionY};
}
