// For binaries that link the engine statically: the engine there cannot look for
// libkavo-draw.so beside a platform library it is not part of, so the drawing library
// registers its factory with it directly.
#include "draw/bitmap_device.h"

namespace kavo::draw {

void RegisterWithPlatform() {
    engine::RegisterRasterFactory(&MakeBitmapDevice);
}

}  // namespace kavo::draw
