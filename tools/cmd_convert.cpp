// kavo convert [--to emf|wmf|apm] [--dpi N] IN OUT
//
// Loads IN through the module's LoadImageData (or, for a PNG, BMP or PNM image, decodes it here
// into a bitmap page of the image's own depth) and writes it through SaveImageData. Like any
// host it reaches the module only through its four exports. The pixels of a page made here are
// the tool's: the page never owns them, so the module never releases them.
#include <dlfcn.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "boundary/exports.h"
#include "boundary/image_page.h"
#include "boundary/progress_record.h"
#include "tools/command.h"
#include "tools/image_decode.h"

namespace kavo::tool {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;
bool g_drawBar = false;

void OnInterrupt(int) {
    g_interrupted = 1;
}

bool OnProgress(ProgressRecord* r) {
    if (g_drawBar) {
        if (r->current == -2) {
            std::fprintf(stderr, "\r%-22s [%s] done\n", r->message.c_str(),
                         std::string(30, '#').c_str());
        } else if (r->total) {
            const double f = r->current < 0 ? 0.0 : double(std::uint32_t(r->current)) / r->total;
            const int n = static_cast<int>(f * 30);
            std::fprintf(stderr, "\r%-22s [%s%s] %3d%%", r->message.c_str(),
                         std::string(n, '#').c_str(), std::string(30 - n, '.').c_str(),
                         static_cast<int>(f * 100));
        }
    }
    return !g_interrupted;
}

bool FormatFromName(const std::string& s, std::uint32_t* format) {
    std::string e;
    for (char c : s) e += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (e == "emf")
        *format = FORMAT_EMF;
    else if (e == "wmf")
        *format = FORMAT_WMF;
    else if (e == "apm")
        *format = FORMAT_APM;
    else
        return false;
    return true;
}

int Usage() {
    std::fprintf(stderr, "usage: kavo convert [--to emf|wmf|apm] [--dpi N] IN OUT\n");
    return 2;
}

// Exit codes: 0 saved; 1 the input could not be read or loaded; 2 usage; 3 the save failed;
// 130 interrupted.
int RunConvert(int argc, char** argv) {
    std::string to;
    double dpi = 72.0;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--to" && i + 1 < argc) {
            to = argv[++i];
        } else if (a == "--dpi" && i + 1 < argc) {
            char* end = nullptr;
            dpi = std::strtod(argv[++i], &end);
            if (!end || *end || !(dpi > 0)) {
                std::fprintf(stderr, "kavo convert: --dpi needs a positive number\n");
                return 2;
            }
        } else if (a == "-h" || a == "--help") {
            Usage();
            return 0;
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "kavo convert: unknown option '%s'\n", a.c_str());
            return Usage();
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) return Usage();
    const std::string& in = files[0];
    const std::string& out = files[1];
    std::uint32_t format = 0;
    const std::size_t dot = out.rfind('.');
    if (!to.empty() ? !FormatFromName(to, &format)
                    : dot == std::string::npos || !FormatFromName(out.substr(dot + 1), &format)) {
        std::fprintf(stderr,
                     "kavo convert: say --to emf, wmf or apm (or name OUT .emf, .wmf or .apm)\n");
        return 2;
    }

    const char* modulePath = std::getenv("KAVO_MODULE");
    if (!modulePath) modulePath = KAVO_DEFAULT_MODULE;
    void* module = dlopen(modulePath, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "kavo convert: cannot load the module: %s\n", dlerror());
        return 1;
    }
    auto load = reinterpret_cast<LoadImageDataFn>(dlsym(module, "LoadImageData"));
    auto save = reinterpret_cast<SaveImageDataFn>(dlsym(module, "SaveImageData"));
    if (!load || !save) {
        std::fprintf(stderr, "kavo convert: %s lacks the load and save functions\n", modulePath);
        return 1;
    }

    std::ifstream file(in, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "kavo convert: cannot open %s\n", in.c_str());
        return 1;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});

    HostIo io;
    io.pages.growBy = 4;
    io.pages.ownsElements = true;
    DecodedImage image;
    if (LooksLikeImage(bytes)) {
        std::string why;
        if (!DecodeImage(bytes, &image, &why)) {
            std::fprintf(stderr, "kavo convert: %s: %s\n", in.c_str(), why.c_str());
            return 1;
        }
        auto* page = new ImagePage(image.width, image.height, nullptr, dpi, dpi);
        page->bitsPerPixel = image.bitsPerPixel;
        page->pixels = image.pixels.data();
        std::memcpy(page->palette, image.palette, sizeof page->palette);
        io.pages.append(page);
    } else {
        glib::WMFLoad options;
        options.resolutionX = options.resolutionY = dpi;
        const std::uint32_t rc = load(in.c_str(), &io, &options);
        if (rc != RCOK) {
            std::fprintf(
                stderr, "kavo convert: %s: %s\n", in.c_str(),
                rc == MISS
                    ? "cannot be read (MISS)"
                    : "is not a WMF, APM or EMF picture, nor a PNG, BMP or PNM image (BADI)");
            return 1;
        }
    }
    const ImagePage* page = io.pages.at(0);
    if (format == FORMAT_APM &&
        (page->width > 32767 || page->height > 32767 || dpi >= 65536 || dpi < 1)) {
        std::fprintf(stderr,
                     "kavo convert: a placeable header holds at most 32767 x 32767 units at 1 to "
                     "65535 units per inch; this page is %u x %u at %g dpi\n",
                     page->width, page->height, dpi);
    }

    g_drawBar = isatty(STDERR_FILENO);
    std::signal(SIGINT, OnInterrupt);
    io.progressCallback = OnProgress;
    glib::WMFSave options(format);
    options.resolutionX = options.resolutionY = dpi;
    const std::uint32_t rc = save(out.c_str(), &io, &options);
    std::signal(SIGINT, SIG_DFL);
    if (g_drawBar) std::fputc('\n', stderr);
    // The host's pixels stay the host's: take them off the page before the list drops it.
    if (!image.pixels.empty()) io.pages.at(0)->pixels = nullptr;

    switch (rc) {
        case RCOK:
            return 0;
        case USRA:
            std::fprintf(stderr, "kavo convert: interrupted while writing %s (USRA)\n",
                         out.c_str());
            return 130;
        case IERR:
            if (g_interrupted) {
                std::fprintf(stderr, "kavo convert: interrupted while drawing the page (IERR)\n");
                return 130;
            }
            std::fprintf(stderr, "kavo convert: the page's pixels could not be drawn (IERR)\n");
            return 3;
        case WERR:
            std::fprintf(stderr, "kavo convert: %s could not be written (WERR)\n", out.c_str());
            return 3;
        case BADA:
            std::fprintf(stderr, "kavo convert: the page holds nothing to save (BADA)\n");
            return 3;
        default:
            std::fprintf(stderr, "kavo convert: the save answered %s\n", ResultCodeName(rc));
            return 3;
    }
}

const Registration reg{"convert", "[--to F] [--dpi N] IN OUT",
                       "convert a metafile or image to EMF, WMF or APM", RunConvert};

}  // namespace
}  // namespace kavo::tool
