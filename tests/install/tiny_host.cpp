// A host built from nothing but an installed kavo: the headers and libraries that
// `pkg-config --cflags --libs kavo` names, and the module that its `module` variable names.
// It registers the formats, reads a file's information, loads the file and saves the page as
// a WMF into memory, as an image application would, and inspects the file's bytes through the
// platform library's inspection calls, as a tool would.
//
// Usage: tiny_host MODULE FILE   (prints one line per step; exit 0 when every step worked)
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "boundary/exports.h"
#include "boundary/image_page.h"
#include "platform/inspect.h"

namespace {

FilterRecord* Register(std::uint32_t formatId, std::uint32_t headerBytes, std::uint32_t,
                       const char*, const char* extension, const char*, const char*) {
    auto* record = new FilterRecord;
    record->formatId = formatId;
    record->headerBytes = headerBytes;
    const std::uint32_t n = static_cast<std::uint32_t>(std::strlen(extension) + 1);
    record->extension.reserve(n);
    std::memcpy(record->extension.data, extension, n);
    record->extension.count = n;
    return record;
}

template <class F>
F Find(void* module, const char* name) {
    return reinterpret_cast<F>(dlsym(module, name));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tiny_host MODULE FILE\n");
        return 2;
    }
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "tiny_host: %s\n", dlerror());
        return 1;
    }
    auto getFilterInfo = Find<GetFilterInfoFn>(module, "GetFilterInfo");
    auto getFileInfo = Find<GetFileInfoFn>(module, "GetFileInfo");
    auto loadImageData = Find<LoadImageDataFn>(module, "LoadImageData");
    auto saveImageData = Find<SaveImageDataFn>(module, "SaveImageData");
    if (!getFilterInfo || !getFileInfo || !loadImageData || !saveImageData) {
        std::fprintf(stderr, "tiny_host: an entry point is missing\n");
        return 1;
    }

    FilterList formats(0, 4, true);
    std::printf("registered %d:", getFilterInfo(Register, &formats));
    for (std::uint32_t i = 0; i < formats.count; ++i) std::printf(" %s", formats.at(i)->extension.data);
    std::printf("\n");

    HostIo io;
    io.pages.growBy = 4;
    io.pages.ownsElements = true;
    glib::WMFInfo* info = nullptr;
    const std::uint32_t infoCode = getFileInfo(argv[2], &io, &info);
    std::printf("info %s: %s, %d x %d points\n", ResultCodeName(infoCode),
                info && info->formatName ? info->formatName : "?", info ? info->width : 0,
                info ? info->height : 0);
    delete static_cast<glib::BaseFormatDesc*>(info);

    glib::WMFLoad load;
    load.resolutionX = load.resolutionY = 96;
    const std::uint32_t loadCode = loadImageData(argv[2], &io, &load);
    if (loadCode != RCOK || io.pages.count != 1) {
        std::printf("load %s\n", ResultCodeName(loadCode));
        return 1;
    }
    std::printf("load RCOK: %u x %u pixels\n", io.pages.at(0)->width, io.pages.at(0)->height);

    io.memSize = 1;  // a memory sink: the module hands its buffer over
    glib::WMFSave save(FORMAT_WMF);
    const std::uint32_t saveCode = saveImageData("", &io, &save);
    const bool saved = saveCode == RCOK && io.memData && io.memSize > 18;
    std::printf("save %s: %u bytes of WMF\n", ResultCodeName(saveCode), saved ? io.memSize : 0);
    std::free(io.memData);
    dlclose(module);

    std::ifstream file(argv[2], std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    KAVO_INSPECTION inspection{};
    const BOOL sound = KavoInspectEmf(bytes.data(), bytes.size(), &inspection, nullptr, nullptr);
    const std::uint32_t listed = KavoListRecords(bytes.data(), bytes.size(), nullptr, nullptr);
    std::printf("inspect %s: %u records, %u listed\n", sound ? "sound" : "refused",
                inspection.records, listed);
    return infoCode == RCOK && formats.count == 3 && saved && sound ? 0 : 1;
}
