// kavo render [--exact] [--dpi N | --width W [--height H]] [--background COLOUR|transparent]
//             [--to png|svg|pdf] IN OUT.png|OUT.svg|OUT.pdf|-
//
// Draws a WMF, APM or EMF with the drawing library's raster device. The canvas follows the
// picture's frame at the resolution (96 dpi unless given); with --width (and --height) the
// frame is stretched onto that canvas, as PlayEnhMetaFile stretches it onto a rectangle; with
// --width alone the height keeps the frame's proportions.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "draw/picture.h"
#include "draw/render_file.h"
#include "tools/command.h"
#include "tools/output_file.h"

namespace kavo::tool {
namespace {

// Draws one metafile into one output, in stages that each return early on failure: arguments,
// input, canvas size, drawing, delivery. The drawing goes into a temporary path or a memory
// buffer, and reaches its destination only when drawing and closing have both succeeded. A single
// RenderResult carries the outcome through these last steps and is turned into the exit code at
// the end. Ctrl-C merely sets this flag, which the progress callback reads during the drawing, so
// an interrupted run still closes and frees what it opened. The flag is not reset, as one run
// draws one picture.
volatile std::sig_atomic_t g_interrupted = 0;

// A signal handler may do very little; storing into a volatile sig_atomic_t is allowed, while
// printing or freeing memory here would not be.
void OnInterrupt(int) {
    g_interrupted = 1;
}

// Returns the usage exit code so that callers can write "return Usage()"; the help option ignores
// it and returns 0.
int Usage() {
    std::fprintf(stderr,
                 "usage: kavo render [--exact] [--dpi N | --width W [--height H]]\n"
                 "                   [--background COLOUR|transparent] [--to png|svg|pdf]\n"
                 "                   IN OUT.png|OUT.svg|OUT.pdf|-\n");
    return 2;
}

// Tries the transparent words, then the names, then hex digits with or without '#', and yields
// 0xRRGGBB. Names match in lower case only. For a transparent background *rgb keeps its old value.
bool ParseColour(const std::string& s, bool* transparent, std::uint32_t* rgb) {
    *transparent = false;
    if (s == "transparent" || s == "none") {
        *transparent = true;
        return true;
    }
    static const struct {
        const char* name;
        std::uint32_t rgb;
    } kNames[] = {{"white", 0xFFFFFF}, {"black", 0x000000}, {"red", 0xFF0000},
                  {"green", 0x008000}, {"blue", 0x0000FF}, {"gray", 0x808080},
                  {"grey", 0x808080}};
    for (const auto& n : kNames) {
        if (s == n.name) {
            *rgb = n.rgb;
            return true;
        }
    }
    std::string hex = s[0] == '#' ? s.substr(1) : s;
    // The short form doubles each digit: "f80" becomes "ff8800".
    if (hex.size() == 3) hex = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
    // The digits are checked here because strtoul alone would also take a sign, leading blanks or
    // a prefix, as in the six characters "0x12ab".
    if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    *rgb = std::uint32_t(std::strtoul(hex.c_str(), nullptr, 16));
    return true;
}

// The whole string has to be a number: "12px" stops short of the end, and an empty string gives 0,
// so both are refused. The upper limit also catches strtol's overflow value and makes the cast to
// int fit.
bool PositiveInt(const char* s, int* out) {
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (!end || *end || v <= 0 || v > 1000000) return false;
    *out = int(v);
    return true;
}

// Exit codes as convert's: 0 written; 1 the input could not be read or does not play; 2 usage;
// 3 the output could not be written (or the canvas is too large); 130 interrupted.
int RunRender(int argc, char** argv) {
    draw::RenderSettings s;
    std::string to;
    double dpi = 96;
    bool dpiGiven = false;
    int width = 0, height = 0;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--exact") {
            s.exact = true;
        } else if (a == "--to" && i + 1 < argc) {
            to = argv[++i];
        } else if (a == "--dpi" && i + 1 < argc) {
            char* end = nullptr;
            dpi = std::strtod(argv[++i], &end);
            // Written as !(dpi > 0) so that "nan", which strtod accepts, is refused too; "inf"
            // fails the upper limit.
            if (!end || *end || !(dpi > 0) || dpi > 100000) {
                std::fprintf(stderr, "kavo render: --dpi needs a positive number\n");
                return 2;
            }
            dpiGiven = true;
        } else if (a == "--width" && i + 1 < argc) {
            if (!PositiveInt(argv[++i], &width)) {
                std::fprintf(stderr, "kavo render: --width needs a positive whole number\n");
                return 2;
            }
        } else if (a == "--height" && i + 1 < argc) {
            if (!PositiveInt(argv[++i], &height)) {
                std::fprintf(stderr, "kavo render: --height needs a positive whole number\n");
                return 2;
            }
        } else if (a == "--background" && i + 1 < argc) {
            if (!ParseColour(argv[++i], &s.transparent, &s.background)) {
                std::fprintf(stderr,
                             "kavo render: --background takes a colour (#RRGGBB, a name) or "
                             "transparent\n");
                return 2;
            }
        } else if (a == "-h" || a == "--help") {
            Usage();
            return 0;
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "kavo render: unknown option '%s'\n", a.c_str());
            return Usage();
        } else {
            // A lone "-" is too short for the option test above, so it lands here as a file name.
            files.push_back(a);
        }
    }
    if (files.size() != 2) return Usage();
    // PositiveInt never lets 0 through, so a width or height of 0 means that the option was not
    // given.
    if (dpiGiven && width) {
        std::fprintf(stderr, "kavo render: give --dpi or --width, not both\n");
        return 2;
    }
    if (height && !width) {
        std::fprintf(stderr, "kavo render: --height goes with --width\n");
        return 2;
    }
    const std::string& in = files[0];
    const std::string& out = files[1];
    // The format: --to, else OUT's extension; standard output ("-") is PNG unless told.
    draw::OutputFormat format = draw::OutputFormat::Png;
    // The dot turns the value of --to into an extension for the same lookup that OUT's name goes
    // through. If --to is given, OUT's own extension is not looked at: "--to svg x.png" writes
    // SVG.
    if (!to.empty() ? !draw::FormatOfName("." + to, &format)
                    : out != "-" && !draw::FormatOfName(out, &format)) {
        std::fprintf(stderr, "kavo render: say --to png, svg or pdf (or name OUT .png, .svg or .pdf)\n");
        return 2;
    }

    std::ifstream file(in, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "kavo render: cannot open %s\n", in.c_str());
        return 1;
    }
    // The empty braces make a default iterator, which marks the end of the stream, so the file is
    // read whole.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    draw::Picture picture;
    std::string why;
    if (!draw::OpenPicture(std::move(bytes), &picture, &why)) {
        std::fprintf(stderr, "kavo render: %s: %s\n", in.c_str(), why.c_str());
        return 1;
    }
    int naturalW, naturalH;
    draw::NaturalSize(picture, dpi, &naturalW, &naturalH);
    s.dpi = dpi;
    if (width) {
        s.width = width;
        // A natural size of 600 x 300 with --width 200 gives 200 * 300 / 600 = 100. A very flat
        // picture could round to 0, hence the minimum of 1.
        s.height = height ? height
                          : std::max(1, int(std::lround(double(width) * naturalH / naturalW)));
        // The resolution that puts the frame on this canvas, for the PNG and the page size.
        if (picture.frameWidth > 0) s.dpi = s.width / std::fabs(picture.frameWidth);
        // A canvas 300 pixels wide over a frameWidth of 2 gives 150. If frameWidth is not above
        // zero, the 96 from the start still stands, since --dpi cannot come with --width; an
        // unusable quotient goes back to 96 as well.
        if (!(s.dpi > 0) || !std::isfinite(s.dpi)) s.dpi = 96;
    } else {
        s.width = naturalW;
        s.height = naturalH;
    }

    const bool bar = isatty(STDERR_FILENO);
    const std::uint64_t total = picture.bytes.size();
    int lastShown = -1;
    s.progress = [&](std::uint64_t seen) {
        // The bar is for terminals and for pictures above 1 MiB, which also means that total is
        // not zero in the division.
        if (bar && total > (1u << 20)) {
            // The cap at 100 matters below: a larger value would make 30 - n negative and the
            // string length huge. At 45 percent, n is 13, followed by 17 dots.
            const int pct = int(std::min<std::uint64_t>(100, seen * 100 / total));
            if (pct != lastShown) {
                const int n = pct * 30 / 100;
                std::fprintf(stderr, "\rdrawing [%s%s] %3d%%", std::string(n, '#').c_str(),
                             std::string(30 - n, '.').c_str(), pct);
                lastShown = pct;
            }
        }
        // Returned whether or not a bar is shown; false asks the renderer to stop.
        return !g_interrupted;
    };
    // The file appears whole or not at all (OutputFile); standard output ("-") takes the
    // drawing once it is complete.
    OutputFile target;
    // Opened ahead of the drawing, so a target that is refused here costs no rendering time.
    if (!target.Open(out, &why)) {
        std::fprintf(stderr, "kavo render: %s\n", why.c_str());
        return 3;
    }
    char* memory = nullptr;
    std::size_t memorySize = 0;
    std::FILE* sink = target.ToStandardOutput() ? open_memstream(&memory, &memorySize)
                                                : std::fopen(target.WritePath().c_str(), "wb");
    if (!sink) {
        std::fprintf(stderr, "kavo render: %s: %s\n", out.c_str(), std::strerror(errno));
        return 3;
    }
    // Ctrl-C stops the drawing; the new file is then removed and OUT stays as it was.
    auto previous = std::signal(SIGINT, OnInterrupt);
    draw::RenderResult rc = draw::RenderToStream(picture, s, format, sink, &why);
    // From here on Ctrl-C has the effect it had before the drawing.
    std::signal(SIGINT, previous);
    // Closing flushes what is still buffered, so a full disk may show up only now. An earlier
    // failure keeps its own result and message. For standard output, memory and memorySize are to
    // be relied on only after this close.
    if (std::fclose(sink) != 0 && rc == draw::RenderResult::Ok) {
        rc = draw::RenderResult::WriteFailed;
        why = std::strerror(errno);
    }
    if (rc == draw::RenderResult::Ok && target.ToStandardOutput() &&
        !target.Write(memory, memorySize, &why)) {
        rc = draw::RenderResult::WriteFailed;
    }
    // When drawing to a file, memory is still null, and free accepts that.
    std::free(memory);
    // This has to follow the close, when the contents are complete; any result but Ok skips it.
    if (rc == draw::RenderResult::Ok && !target.Commit(&why)) {
        std::fprintf(stderr, "kavo render: %s\n", why.c_str());
        return 3;
    }
    // Ends the line of the progress bar, if one was drawn, so that a message below starts on a
    // fresh one.
    if (lastShown >= 0) std::fputc('\n', stderr);
    switch (rc) {
        case draw::RenderResult::Ok:
            return 0;
        case draw::RenderResult::PlayFailed:
            std::fprintf(stderr, "kavo render: %s: %s\n", in.c_str(), why.c_str());
            return 1;
        case draw::RenderResult::Interrupted:
            std::fprintf(stderr, "kavo render: interrupted while drawing %s\n", in.c_str());
            return 130;
        // These two concern the output, so they leave the switch for the message that names OUT,
        // while a picture that does not play is reported under the input's name.
        case draw::RenderResult::TooLarge:
        case draw::RenderResult::WriteFailed:
            break;
    }
    std::fprintf(stderr, "kavo render: %s: %s\n", out.c_str(), why.c_str());
    return 3;
}

const Registration reg{"render", "[--exact] [--dpi N | --width W [--height H]] IN OUT",
                       "draw a metafile into a PNG, SVG or PDF", RunRender};

}  // namespace
}  // namespace kavo::tool
