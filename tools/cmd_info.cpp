// kavo info FILE... [--dpi N] [--json]: what GetFileInfo reports for each file; with --dpi, also
// the page size in pixels that LoadImageData gives the file at N dots per inch.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "boundary/image_page.h"
#include "tools/command.h"
#include "tools/host_module.h"
#include "tools/report_text.h"

namespace kavo::tool {
namespace {

std::string Time(std::uint32_t t) {
    if (!t) return "-";
    const std::time_t when = t;
    std::tm tm{};
    gmtime_r(&when, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// The page LoadImageData makes of the file at dpi on both axes: false when it makes none.
bool PageSizeAt(const HostModule& module, const char* path, double dpi, std::uint32_t& width,
                std::uint32_t& height) {
    ToolIo host;
    glib::WMFLoad options;
    options.resolutionX = options.resolutionY = dpi;
    try {
        if (module.LoadImageData(path, &host.io, &options) != RCOK || !host.io.pages.count) {
            return false;
        }
    } catch (const gen::genlib_error&) {
        return false;
    }
    width = host.io.pages.data[0]->width;
    height = host.io.pages.data[0]->height;
    return true;
}

int RunInfo(int argc, char** argv) {
    bool json = false;
    bool haveDpi = false;
    double dpi = 0;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--json")) {
            json = true;
        } else if (!std::strcmp(argv[i], "--dpi") && i + 1 < argc) {
            char* end = nullptr;
            dpi = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end) {
                std::fprintf(stderr, "kavo info: --dpi takes a number, not '%s'\n", argv[i]);
                return 2;
            }
            haveDpi = true;
        } else if (argv[i][0] == '-' && argv[i][1]) {
            std::fprintf(stderr, "kavo info: unknown option '%s'\n", argv[i]);
            return 2;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: kavo info FILE... [--dpi N] [--json]\n");
        return 2;
    }
    HostModule module;
    if (!module.loaded()) return 1;

    int failures = 0;
    if (json) std::printf("[");
    for (std::size_t n = 0; n < files.size(); ++n) {
        const char* path = files[n];
        ToolIo host;
        glib::WMFInfo* info = nullptr;
        const std::uint32_t result = module.GetFileInfo(path, &host.io, &info);
        const bool ok = result == RCOK && info;
        std::uint32_t pageWidth = 0, pageHeight = 0;
        const bool page = ok && haveDpi && PageSizeAt(module, path, dpi, pageWidth, pageHeight);
        if (!ok) {
            ++failures;
            std::fprintf(stderr, "kavo info: %s: %s\n", path,
                         result == MISS ? "cannot open the file" : "cannot read the file's header");
        }
        if (json) {
            std::printf("%s\n  {\"file\": %s, \"result\": \"%s\"", n ? "," : "",
                        JsonString(path).c_str(), ResultCodeName(result));
            if (ok) {
                std::printf(
                    ", \"format\": \"%s\", \"formatId\": %u, \"name\": %s, \"widthPoints\": %d, "
                    "\"heightPoints\": %d, \"widthInches\": %.6g, \"heightInches\": %.6g, "
                    "\"bytes\": %u, \"modified\": %u",
                    FormatLabel(info->formatId, "unknown"), info->formatId,
                    JsonString(info->formatName).c_str(), info->width, info->height,
                    info->widthInches, info->heightInches, info->fileSize, info->modifiedTime);
                if (page) {
                    std::printf(", \"dpi\": %.6g, \"pageWidth\": %u, \"pageHeight\": %u", dpi,
                                pageWidth, pageHeight);
                }
            }
            std::printf("}");
        } else if (ok) {
            std::printf("%s\n", path);
            std::printf(
                "  format    %s (%s)\n", FormatLabel(info->formatId, "unknown"),
                info->formatName && *info->formatName ? info->formatName : "not a metafile");
            std::printf("  size      %d x %d points, %.4g x %.4g inches\n", info->width,
                        info->height, info->widthInches, info->heightInches);
            if (page) {
                std::printf("  page      %u x %u pixels at %g dpi\n", pageWidth, pageHeight, dpi);
            } else if (haveDpi) {
                std::printf("  page      none (the file does not load)\n");
            }
            std::printf("  bytes     %u\n", info->fileSize);
            std::printf("  modified  %s\n", Time(info->modifiedTime).c_str());
        }
        delete static_cast<glib::BaseFormatDesc*>(info);
    }
    if (json) std::printf("\n]\n");
    return failures ? 1 : 0;
}

const Registration reg{"info", "FILE... [--dpi N] [--json]",
                       "format, name, size, bytes and time of files", RunInfo};

}  // namespace
}  // namespace kavo::tool
