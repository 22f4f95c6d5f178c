// The extra exports of the test build of the module, so that host-level tests can reach inside:
// the allocation seam and the module's view of an options object. Compiled only into
// testhooks/libkavo_testhooks.so; the engine's hooks are in its platform library
// (testhooks_gdi.cpp), which a dlsym through the module's handle reaches as well.
#include "boundary/glib_desc.h"
#include "foundation/allocation.h"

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
