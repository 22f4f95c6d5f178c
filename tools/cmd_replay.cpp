// kavo replay [--loader] IN.emf OUT.emf: plays a picture into a new recording and writes the
// recording, to compare the two drawings with an independent renderer.
//
// By default the new recording has the picture's own frame, and the picture is played onto that
// frame in the display's device units: the result should draw exactly like the original.
// With --loader the recording is made the way the loader re-records a picture: no frame given
// to CreateEnhMetaFileA but the bounds times 31, the picture played onto its bounds.
//
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/gdi.h"
#include "tools/command.h"
#include "tools/input_file.h"
#include "tools/options.h"
#include "tools/output_file.h"
#include "tools/report.h"

namespace kavo::tool {
namespace {

// The rectangle on the display that a frame in hundredths of a millimetre covers.
RECT FrameOnDisplay(const RECTL& frame) {
    HDC screen = GetDC(nullptr);
    const double kx = GetDeviceCaps(screen, HORZRES) / (GetDeviceCaps(screen, HORZSIZE) * 100.0);
    const double ky = GetDeviceCaps(screen, VERTRES) / (GetDeviceCaps(screen, VERTSIZE) * 100.0);
    ReleaseDC(nullptr, screen);
    auto round = [](double v) { return static_cast<LONG>(v < 0 ? v - 0.5 : v + 0.5); };
    return {round(frame.left * kx), round(frame.top * ky), round(frame.right * kx),
            round(frame.bottom * ky)};
}

int RunReplay(int argc, char** argv) {
    Options options("replay", {{"--loader", nullptr, nullptr}});
    if (!options.Parse(argc, argv)) return kExitUsage;
    if (options.Arguments().size() != 2) return options.Fail("name IN and OUT");
    const bool loader = options.Has("--loader");
    const std::string& in = options.Arguments()[0];
    const std::string& outPath = options.Arguments()[1];
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!ReadInput(in, &bytes, &error)) {
        std::fprintf(stderr, "kavo replay: %s\n", error.c_str());
        return kExitRead;
    }
    HENHMETAFILE picture = bytes.size() <= 0xFFFFFFFFu
                               ? SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data())
                               : nullptr;
    if (!picture) {
        std::fprintf(stderr, "kavo replay: %s: %s\n", InputName(in).c_str(),
                     WhyRefused(bytes, "not an EMF").c_str());
        return kExitRefused;
    }
    ENHMETAHEADER h{};
    GetEnhMetaFileHeader(picture, sizeof h, &h);

    RECT frame, target;
    if (loader) {
        target = h.rclBounds;
        frame = {target.left * 31, target.top * 31, target.right * 31, target.bottom * 31};
    } else {
        frame = h.rclFrame;
        target = FrameOnDisplay(h.rclFrame);
    }
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    const bool played = dc && PlayEnhMetaFile(dc, picture, &target);
    HENHMETAFILE again = dc ? CloseEnhMetaFile(dc) : nullptr;
    DeleteEnhMetaFile(picture);
    if (!played || !again) {
        if (again) DeleteEnhMetaFile(again);
        std::fprintf(stderr, "kavo replay: %s: does not play into a recording\n",
                     InputName(in).c_str());
        return kExitRefused;
    }
    std::vector<unsigned char> out(GetEnhMetaFileBits(again, 0, nullptr));
    GetEnhMetaFileBits(again, static_cast<UINT>(out.size()), out.data());
    DeleteEnhMetaFile(again);

    if (!WriteOutput(outPath, out.data(), out.size(), &error)) {
        std::fprintf(stderr, "kavo replay: %s\n", error.c_str());
        return kExitWrite;
    }
    return kExitOk;
}

const Registration reg{"replay", "[--loader] IN OUT", "play an EMF into a new recording",
                       RunReplay,
                       "  --loader   record the way the loader re-records a picture: the frame "
                       "from the\n             bounds times 31, played onto its bounds\n"
                       "IN and OUT may be - for standard input and output.\n"};

}  // namespace
}  // namespace kavo::tool
