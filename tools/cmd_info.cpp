// kavo info [--json] [--dpi N] FILE...: what GetFileInfo reports for each file; with --dpi, also
// the page size in pixels that LoadImageData gives the file at N dots per inch.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "boundary/image_page.h"
#include "tools/command.h"
#include "tools/host_module.h"
#include "tools/input_file.h"
#include "tools/module_input.h"
#include "tools/options.h"
#include "tools/report.h"

namespace kavo::tool {
namespace {

// Zero stands for no time and gives an empty string, which PrintText shows as "-" and the JSON
// report as null.
std::string Time(std::uint32_t t) {
    if (!t) return "";
    const std::time_t when = t;
    std::tm tm{};
    // The conversion is to UTC, which the literal Z in the format relies on: 86400 gives
    // 1970-01-02T00:00:00Z. The largest 32-bit value falls in 2106, so the text is 20 characters
    // at most and fits the buffer.
    gmtime_r(&when, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// The page LoadImageData makes of the file at dpi on both axes: false when it makes none.
bool PageSizeAt(const HostModule& module, ModuleInput& source, double dpi, std::uint32_t& width,
                std::uint32_t& height) {
    // This load gets a host of its own, apart from the one RunInfo passes to GetFileInfo, so the
    // page read below comes from this load.
    ToolIo host;
    source.Lend(host);
    glib::WMFLoad options;
    options.resolutionX = options.resolutionY = dpi;
    try {
        // A success code alone is not enough: the page list must also hold something before its
        // first entry is read.
        if (module.LoadImageData(source.NameForModule(), &host.io, &options) != RCOK ||
            !host.io.pages.count) {
            return false;
        }
    } catch (const gen::genlib_error&) {
        // An exception from the module counts as no page, so one bad file does not end the run
        // over the others.
        return false;
    }
    // The size is copied out because host goes out of scope on return. On failure neither
    // reference is written.
    width = host.io.pages.data[0]->width;
    height = host.io.pages.data[0]->height;
    return true;
}

void PrintText(const std::string& path, const glib::WMFInfo& info, bool haveDpi, bool page,
               std::uint32_t pageWidth, std::uint32_t pageHeight, double dpi) {
    std::printf("%s\n", InputName(path).c_str());
    std::printf("  format    %s (%s)\n", FormatName(info.formatId), info.formatName);
    std::printf("  size      %d x %d points, %.4g x %.4g inches\n", info.width, info.height,
                info.widthInches, info.heightInches);
    // Without --dpi there is no page line at all; with it, a failed load is said outright.
    if (page) {
        std::printf("  page      %u x %u pixels at %g dpi\n", pageWidth, pageHeight, dpi);
    } else if (haveDpi) {
        std::printf("  page      none (the file does not load)\n");
    }
    std::printf("  bytes     %u\n", info.fileSize);
    const std::string when = Time(info.modifiedTime);
    std::printf("  modified  %s\n", when.empty() ? "-" : when.c_str());
}

int RunInfo(int argc, char** argv) {
    Options options("info", {{"--json", nullptr, nullptr}, {"--dpi", nullptr, "N"}});
    if (!options.Parse(argc, argv)) return kExitUsage;
    const bool json = options.Has("--json");
    const bool haveDpi = options.Has("--dpi");
    // This value reaches a load only when --dpi was given, since the page size below also asks for
    // haveDpi.
    double dpi = 0;
    if (!options.Number("--dpi", 1, 1e6, 72, &dpi)) return kExitUsage;
    const auto& files = options.Arguments();
    if (files.empty()) return options.Fail("name at least one FILE");
    HostModule module;
    if (!module.loaded()) return kExitModule;

    int status = kExitOk;
    JsonOut j;
    if (json) BeginReport(j, "info");
    for (const std::string& path : files) {
        // Source, host and info are made anew for each file. Source is declared before host, so it
        // is destroyed after the host it was lent to.
        ModuleInput source;
        std::string error;
        const bool readable = source.Open(path, false, &error);
        ToolIo host;
        glib::WMFInfo* info = nullptr;
        std::uint32_t code = MISS;
        if (readable) {
            source.Lend(host);
            code = module.GetFileInfo(source.NameForModule(), &host.io, &info);
        }
        // RCOK with FORMAT_UNKNOWN is an answer but not a known picture, so it ends as refused.
        // Testing info here also guards the later reads through it.
        const bool known = code == RCOK && info && info->formatId != FORMAT_UNKNOWN;
        Result result = Result::kOk;
        if (!readable || code == MISS) {
            result = Result::kUnreadable;
            // When Open failed, error already holds its reason; only a MISS from the module needs
            // a text made here.
            if (readable) error = InputName(path) + ": cannot be opened";
            status = Worse(status, kExitRead);
        } else if (!known) {
            result = Result::kRefused;
            error = source.WhyRefused(code == RCOK ? "not a WMF, APM or EMF file"
                                                   : "its header cannot be read");
            status = Worse(status, kExitRefused);
        }
        std::uint32_t pageWidth = 0, pageHeight = 0;
        // The file is loaded only when it is known and --dpi was given. A failed load leaves
        // result and status alone: the file still counts as ok.
        const bool page = known && haveDpi && PageSizeAt(module, source, dpi, pageWidth, pageHeight);
        if (result != Result::kOk) std::fprintf(stderr, "kavo info: %s\n", error.c_str());
        if (json) {
            BeginFileEntry(j, path, result);
            if (readable) j.Key("code").String(ResultCodeName(code));
            // This test is weaker than known: a file answered with RCOK and FORMAT_UNKNOWN still
            // gets its format and bytes, next to the error.
            if (readable && info && code == RCOK) {
                j.Key("format").String(FormatName(info->formatId));
                j.Key("bytes").Int(info->fileSize);
            }
            if (known) {
                j.Key("name").String(info->formatName ? info->formatName : "");
                j.Key("size").BeginObject();
                j.Key("points").BeginShortArray().Int(info->width).Int(info->height).EndArray();
                j.Key("inches")
                    .BeginShortArray()
                    .Number(info->widthInches)
                    .Number(info->heightInches)
                    .EndArray();
                if (page) {
                    j.Key("pixels").BeginShortArray().Int(pageWidth).Int(pageHeight).EndArray();
                    j.Key("dpi").BeginShortArray().Number(dpi).Number(dpi).EndArray();
                }
                j.EndObject();
                const std::string when = Time(info->modifiedTime);
                j.Key("modified");
                if (when.empty())
                    j.Null();
                else
                    j.String(when);
            }
            if (result != Result::kOk) PutError(j, error);
            j.EndObject();
        } else if (known) {
            // In text form a file that failed prints nothing here, as its reason has already gone
            // to stderr.
            PrintText(path, *info, haveDpi, page, pageWidth, pageHeight, dpi);
        }
        // The caller frees what GetFileInfo handed back, after the last read of it. When info is
        // still null, the delete does nothing.
        delete static_cast<glib::BaseFormatDesc*>(info);
    }
    if (json) EndReport(j);
    // Worse has gathered the failures of all files, so a good file after a bad one does not clear
    // the status.
    return status;
}

const Registration reg{"info", "[--json] [--dpi N] FILE...",
                       "format, name, size, bytes and time of files", RunInfo,
                       "  --json    one report for all files (share/doc/kavo/json-schema.json)\n"
                       "  --dpi N   also the page size in pixels that loading at N dpi gives\n"};

}  // namespace
}  // namespace kavo::tool
