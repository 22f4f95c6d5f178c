// kavo load [--json] [--dpi N] FILE...: what LoadImageData makes of a file, as a host sees it. The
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
#include "tools/input_file.h"
#include "tools/module_input.h"
#include "tools/options.h"
#include "tools/report.h"

namespace kavo::tool {
namespace {

// For one input at a time, the module is first asked for the format and length, then told to load,
// and the page it made is handed back to it for saving. The numbers read from those saved bytes
// travel in this struct to the JSON or text output. Neither the query nor the saving decides
// whether a load counts as good: they only add to the report, and what they could not find out is
// left out or said to be unknown. The exit codes of the files are folded into one, so a refused
// file does not keep the next from being tried.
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
    // Ownership is switched off before the page goes in, so the early return here also destroys
    // the list without taking the page with it.
    if (!out.io.pages.append(page)) return facts;
    out.WriteToMemory();
    glib::WMFSave options(FORMAT_EMF);
    options.resolutionX = options.resolutionY = page->resolutionX;
    std::uint32_t code = 0;
    // By now the load has succeeded, so whatever is thrown while saving is swallowed and does not
    // turn the file into a refused one.
    try {
        code = module.SaveImageData("", &out.io, &options);
    } catch (...) {
        code = 0;
    }
    // The last field read starts at byte 52 and takes 4 bytes, so a header shorter than 56 bytes
    // must not be touched.
    if (code == RCOK && out.io.memData && out.io.memSize >= 56) {
        const std::uint8_t* header = out.io.memData;
        for (int i = 0; i < 4; ++i) {
            // In an EMF header the bounds start at byte 8 and the frame at byte 24, as left, top,
            // right, bottom; for i = 3 the two bottoms come from bytes 20 and 36.
            facts.bounds[i] = GetS32(header + 8 + 4 * i);
            facts.frame[i] = GetS32(header + 24 + 4 * i);
        }
        facts.records = static_cast<std::uint32_t>(GetS32(header + 52));
        facts.known = true;
    }
    return facts;
}

// The name is padded to 8 characters and followed by a space, which lines the values up with the
// page and records lines that LoadOne prints.
void PrintRect(const char* name, const std::int32_t* r) {
    std::printf("%-8s (%d, %d, %d, %d)\n", name, r[0], r[1], r[2], r[3]);
}

void PutRect(JsonOut& j, const char* name, const std::int32_t* r) {
    j.Key(name).BeginShortArray().Int(r[0]).Int(r[1]).Int(r[2]).Int(r[3]).EndArray();
}

// The format and length of the input, as GetFileInfo reports them; false when it does not.
bool FileFacts(const HostModule& module, ModuleInput& input, std::uint32_t* format,
               std::uint32_t* bytes) {
    ToolIo host;
    input.Lend(host);
    glib::WMFInfo* info = nullptr;
    const bool ok = module.GetFileInfo(input.NameForModule(), &host.io, &info) == RCOK && info;
    if (ok) {
        *format = info->formatId;
        *bytes = info->fileSize;
    }
    // The description is the caller's to delete, whatever the result code was; deleting null does
    // nothing.
    delete static_cast<glib::BaseFormatDesc*>(info);
    return ok;
}

// Loads one input and reports it; the exit code of this input.
int LoadOne(const HostModule& module, const std::string& path, bool json, bool haveDpi,
            double dpi, JsonOut& j) {
    ModuleInput input;
    std::string error;
    if (!input.Open(path, false, &error)) {
        ReportUnreadable("load", path, error, json ? &j : nullptr);
        return kExitRead;
    }
    std::uint32_t format = FORMAT_UNKNOWN, length = 0;
    // A failed query does not stop the load; the JSON entry then merely lacks format and bytes.
    const bool facts = FileFacts(module, input, &format, &length);

    ToolIo host;
    input.Lend(host);
    glib::WMFLoad options;
    options.resolutionX = options.resolutionY = dpi;
    std::uint32_t code = 0;
    try {
        // Without --dpi the module gets null and applies its own default, instead of being told
        // the 72 that RunLoad starts from.
        code = module.LoadImageData(input.NameForModule(), &host.io, haveDpi ? &options : nullptr);
    } catch (const gen::genlib_out_of_memory&) {
        code = IERR;
    }
    // RCOK with an empty page list counts as refused, which also keeps the index count - 1 below
    // within the list.
    const bool loaded = code == RCOK && host.io.pages.count;
    if (!loaded) {
        error = code == IERR ? InputName(path) + ": out of memory"
                             : input.WhyRefused(std::string("the module answered ") +
                                                ResultCodeName(code));
        std::fprintf(stderr, "kavo load: %s\n", error.c_str());
    }
    // The page belongs to host's list, so the pointer is good only while host lives; the saving
    // and the printing both happen before this function returns.
    ImagePage* page = loaded ? host.io.pages.data[host.io.pages.count - 1] : nullptr;
    const PictureFacts picture = loaded ? FactsOfPage(module, page) : PictureFacts{};
    if (json) {
        BeginFileEntry(j, path, loaded ? Result::kOk : Result::kRefused);
        j.Key("code").String(ResultCodeName(code));
        if (facts) j.Key("format").String(FormatName(format)).Key("bytes").Int(length);
        if (loaded) {
            j.Key("size").BeginObject();
            j.Key("pixels").BeginShortArray().Int(page->width).Int(page->height).EndArray();
            j.Key("dpi")
                .BeginShortArray()
                .Number(page->resolutionX)
                .Number(page->resolutionY)
                .EndArray();
            j.EndObject();
            if (picture.known) {
                PutRect(j, "frame", picture.frame);
                PutRect(j, "bounds", picture.bounds);
                j.Key("records").Int(picture.records);
            }
        } else {
            PutError(j, error);
        }
        j.EndObject();
    } else if (loaded) {
        std::printf("%s\n", InputName(path).c_str());
        std::printf("page     %u x %u pixels at %g x %g dpi\n", page->width, page->height,
                    page->resolutionX, page->resolutionY);
        if (picture.known) {
            PrintRect("frame", picture.frame);
            PrintRect("bounds", picture.bounds);
            std::printf("records  %u\n", picture.records);
        } else {
            std::printf(
                "frame, bounds and records: not known (the module did not save the page)\n");
        }
    }
    return loaded ? kExitOk : kExitRefused;
}

int RunLoad(int argc, char** argv) {
    Options options("load", {{"--json", nullptr, nullptr}, {"--dpi", nullptr, "N"}});
    if (!options.Parse(argc, argv)) return kExitUsage;
    double dpi = 72.0;
    if (!options.Number("--dpi", 1, 1e6, 72.0, &dpi)) return kExitUsage;
    const auto& files = options.Arguments();
    if (files.empty()) return options.Fail("name at least one FILE");
    HostModule module;
    if (!module.loaded()) return kExitModule;
    const bool json = options.Has("--json");
    JsonOut j;
    // The returns for usage and module errors all come before this point, so they leave no report
    // half written; LoadOne adds its entries between here and EndReport.
    if (json) BeginReport(j, "load");
    int status = kExitOk;
    for (const std::string& path : files)
        status = Worse(status, LoadOne(module, path, json, options.Has("--dpi"), dpi, j));
    if (json) EndReport(j);
    return status;
}

const Registration reg{"load", "[--json] [--dpi N] FILE...",
                       "load files as a host does: page, frame, bounds, records", RunLoad,
                       "  --json    one report for all files (share/doc/kavo/json-schema.json)\n"
                       "  --dpi N   load at N dots per inch (the module's default: 72)\n"};

}  // namespace
}  // namespace kavo::tool
