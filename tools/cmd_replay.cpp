// kavo replay [--loader] IN.emf OUT.emf: plays a picture into a new recording and writes the
// recording, to compare the two drawings with an independent renderer.
//
// By default the new recording has the picture's own frame, and the picture is played onto that
// frame in the display's device units: the result should draw exactly like the original.
// With --loader the recording is made the way the loader re-records a picture: no frame given
// to CreateEnhMetaFileA but the bounds times 31, the picture played onto its bounds.
//
// Exit status: 0 when the recording was written, 1 when the picture is not read or does not
// play, 2 for a usage error or a file that cannot be opened or written.
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/gdi.h"
#include "tools/command.h"

namespace {

bool ReadAll(const char* path, std::vector<unsigned char>* out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    unsigned char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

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
    bool loader = false;
    int at = 1;
    if (at < argc && !std::strcmp(argv[at], "--loader")) {
        loader = true;
        ++at;
    }
    if (argc - at != 2) {
        std::fprintf(stderr, "usage: kavo replay [--loader] IN.emf OUT.emf\n");
        return 2;
    }
    const char* in = argv[at];
    const char* outPath = argv[at + 1];
    std::vector<unsigned char> bytes;
    if (!ReadAll(in, &bytes)) {
        std::fprintf(stderr, "kavo replay: cannot read %s\n", in);
        return 2;
    }
    HENHMETAFILE picture = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
    if (!picture) {
        std::fprintf(stderr, "kavo replay: %s is not a readable EMF\n", in);
        return 1;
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
        std::fprintf(stderr, "kavo replay: %s does not play into a recording\n", in);
        return 1;
    }
    std::vector<unsigned char> out(GetEnhMetaFileBits(again, 0, nullptr));
    GetEnhMetaFileBits(again, static_cast<UINT>(out.size()), out.data());
    DeleteEnhMetaFile(again);

    FILE* f = std::fopen(outPath, "wb");
    const bool written =
        f && std::fwrite(out.data(), 1, out.size(), f) == out.size() && std::fclose(f) == 0;
    if (!written) {
        std::fprintf(stderr, "kavo replay: cannot write %s\n", outPath);
        return 2;
    }
    return 0;
}

const kavo::tool::Registration reg{"replay", "[--loader] IN OUT",
                                   "play an EMF into a new recording", RunReplay};

}  // namespace
