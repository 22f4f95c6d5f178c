// LoadImageData from a memory source, every format, under load options chosen from the input:
// RCOK with exactly one page that holds a valid picture, or BADI with no page; nothing left
// behind either way.
#include <cmath>
#include <limits>

#include "fuzz/module_host.h"
#include "fuzz/target.h"

using namespace kavo::fuzz;

KAVO_FUZZ_TARGET(load_image) {
    if (size == 0 || size > 0xFFFFFFFFu) return Verdict::Refused;
    Choices choose(data, size);
    const double resolutions[] = {
        72.0, 96.0, 300.0, 1.0, 0.0, -72.0, 1e-9, 1e9, std::numeric_limits<double>::quiet_NaN()};
    glib::WMFLoad load;
    load.resolutionX = choose.Pick(resolutions);
    load.resolutionY = choose.Pick(resolutions);
    glib::WMFSave notLoad(FORMAT_EMF);  // another class: the module takes the defaults
    glib::BaseFormatDesc* options[] = {nullptr, &load, &notLoad};

    const HandleCounts before = HandleCounts::Now();
    HostIo io;
    UseMemorySource(&io, data, size);
    const std::uint32_t rc = LoadImageData(nullptr, &io, choose.Pick(options));
    KAVO_FUZZ_CHECK(rc == RCOK || rc == BADI, "LoadImageData answers RCOK or BADI from memory");
    KAVO_FUZZ_CHECK(io.pages.count == (rc == RCOK ? 1u : 0u), "one page for a load, none else");
    if (rc == RCOK) {
        const ImagePage* page = io.pages.data[0];
        KAVO_FUZZ_CHECK(page->bitsPerPixel == 0 && page->pixels == nullptr, "a metafile page");
        KAVO_FUZZ_CHECK(GetEnhMetaFileBits(page->emf, 0, nullptr) > 0, "the page's picture lives");
    }
    DropPages(&io);
    KAVO_FUZZ_CHECK(HandleCounts::Now() == before, "handles left behind");
    return rc == RCOK ? Verdict::Accepted : Verdict::Refused;
}
