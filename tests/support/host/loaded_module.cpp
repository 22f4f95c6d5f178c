/*
 * Loads a module with dlopen, resolves its four entry points and releases it again when the object
 * goes. A failed load does not throw: it leaves a null handle and a message, so a test should
 * check for that before it calls an entry point. TestHooksModule adds hooks that are looked up by
 * name at the time of each call.
 */
#include <dlfcn.h>

#include "tests/support/test_host.h"

namespace kavo::test {

LoadedModule::LoadedModule(const std::string& path) : path_(path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        // dlerror() clears its message when read, so it is called once and the result kept.
        const char* why = dlerror();
        error_ = why ? why : "dlopen failed";
        return;
    }
    GetFilterInfo = Function<GetFilterInfoFn>("GetFilterInfo");
    GetFileInfo = Function<GetFileInfoFn>("GetFileInfo");
    LoadImageData = Function<LoadImageDataFn>("LoadImageData");
    SaveImageData = Function<SaveImageDataFn>("SaveImageData");
}

LoadedModule::~LoadedModule() {
    if (handle_) dlclose(handle_);
}

void* LoadedModule::Symbol(const char* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

TestHooksModule::TestHooksModule() : LoadedModule(KAVO_TESTHOOKS_MODULE_PATH) {}

void TestHooksModule::FailAllocationAfter(long n) const {
    if (auto hook = Function<void (*)(long)>("KavoTestFailAllocationAfter")) hook(n);
}

int TestHooksModule::CastOptions(glib::BaseFormatDesc* options) const {
    // -1 says that the module has no such hook.
    auto hook = Function<int (*)(glib::BaseFormatDesc*)>("KavoTestCastOptions");
    return hook ? hook(options) : -1;
}

void TestHooksModule::SetDisplayMetrics(int horzRes, int vertRes, int horzSize, int vertSize,
                                        int logPixelsX, int logPixelsY) const {
    using Hook = void (*)(int, int, int, int, int, int);
    if (auto hook = Function<Hook>("KavoTestSetDisplayMetrics")) {
        hook(horzRes, vertRes, horzSize, vertSize, logPixelsX, logPixelsY);
    }
}

}  // namespace kavo::test
