// kavo load FILE [--dpi N] [--json]: what LoadImageData makes of a file, as a host sees it. The
// picture's handle belongs to the module's engine, so its frame, bounds and record count are
// read from the bytes that the module itself saves of the page (SaveImageData as EMF, into
// memory).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "boundary/exports.h"
#include "boundary/image_page.h"
#include "foundation/byte_order.h"
#include "tools/command.h"
#include "tools/host_module.h"
#include "tools/report_text.h"

namespace kavo::tool {
namespace {

struct PictureFacts {
    bool known = false;
    std::int32_t bounds[4] = {};
    std::int32_t frame[4] = {};
    std::uint32_t records = 0;
};

using gen::GetS32;

// The header of the page's picture, as the module writes it out.
PictureFacts FactsOfPage(const HostModule& module, ImagePage* page) {
    PictureFacts facts;
    if (!module.SaveImageData) return facts;
    ToolIo out;
    out.io.pages.ownsElements = false;  // the page stays the loading list's
    if (!out.io.pages.append(page)) return facts;
    out.WriteToMemory();
    glib::WMFSave options(FORMAT_EMF);
    options.resolutionX = options.resolutionY = page->resolutionX;
    std::uint32_t code = 0;
    try {
        code = module.SaveImageData("", &out.io, &options);
    } catch (...) {
        code = 0;
    }
    if (code == RCOK && out.io.memData && out.io.memSize >= 56) {
        const std::uint8_t* header = out.io.memData;
        for (int i = 0; i < 4; ++i) {
            facts.bounds[i] = GetS32(header + 8 + 4 * i);
            facts.frame[i] = GetS32(header + 24 + 4 * i);
        }
        facts.records = static_cast<std::uint32_t>(GetS32(header + 52));
        facts.known = true;
    }
    return facts;
}

void PrintRect(const char* name, const std::int32_t* r, bool json) {
    if (json) {
        std::printf(",\"%s\":[%d,%d,%d,%d]", name, r[0], r[1], r[2], r[3]);
    } else {
        std::printf("%-8s (%d, %d, %d, %d)\n", name, r[0], r[1], r[2], r[3]);
    }
}

int Usage() {
    std::fprintf(stderr, "usage: kavo load FILE [--dpi N] [--json]\n");
    return 2;
}

int RunLoad(int argc, char** argv) {
    const char* path = nullptr;
    bool json = false;
    bool haveDpi = false;
    double dpi = 72.0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--json")) {
            json = true;
        } else if (!std::strcmp(argv[i], "--dpi") && i + 1 < argc) {
            char* end = nullptr;
            dpi = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end) return Usage();
            haveDpi = true;
        } else if (argv[i][0] == '-' || path) {
            return Usage();
        } else {
            path = argv[i];
        }
    }
    if (!path) return Usage();

    HostModule module;
    if (!module.loaded()) return 3;

    ToolIo host;
    HostIo& io = host.io;
    glib::WMFLoad options;
    options.resolutionX = options.resolutionY = dpi;
    std::uint32_t code = 0;
    try {
        code = module.LoadImageData(path, &io, haveDpi ? &options : nullptr);
    } catch (const gen::genlib_out_of_memory&) {
        std::fprintf(stderr, "kavo load: %s: out of memory\n", path);
        return 1;
    }
    if (code != RCOK || io.pages.count == 0) {
        if (json) {
            std::printf("{\"file\":");
            std::fputs(JsonString(path).c_str(), stdout);
            std::printf(",\"result\":\"%s\"}\n", ResultCodeName(code));
        }
        std::fprintf(stderr, "kavo load: %s: %s\n", path, ResultCodeName(code));
        return 1;
    }
    ImagePage* page = io.pages.data[io.pages.count - 1];
    const PictureFacts facts = FactsOfPage(module, page);
    if (json) {
        std::printf("{\"file\":");
        std::fputs(JsonString(path).c_str(), stdout);
        std::printf(",\"result\":\"RCOK\",\"width\":%u,\"height\":%u,\"resolution\":[%g,%g]",
                    page->width, page->height, page->resolutionX, page->resolutionY);
        if (facts.known) {
            PrintRect("frame", facts.frame, true);
            PrintRect("bounds", facts.bounds, true);
            std::printf(",\"records\":%u", facts.records);
        }
        std::printf("}\n");
    } else {
        std::printf("page     %u x %u pixels at %g x %g dpi\n", page->width, page->height,
                    page->resolutionX, page->resolutionY);
        if (facts.known) {
            PrintRect("frame", facts.frame, false);
            PrintRect("bounds", facts.bounds, false);
            std::printf("records  %u\n", facts.records);
        } else {
            std::printf(
                "frame, bounds and records: not known (the module did not save the page)\n");
        }
    }
    return 0;
}

const Registration reg{"load", "FILE [--dpi N] [--json]", "load a file as a host does", RunLoad};

}  // namespace
}  // namespace kavo::tool
