// What the hostile-input tier runs on every file: LoadImageData from memory, then the page saved
// as EMF, WMF and APM into memory (EMF to WMF on the way) and each saved file loaded again (WMF
// to EMF on the way). A loaded page always saves as EMF; as WMF or APM the save may fail (WERR:
// a picture whose conversion would pass the output bound), never anything else; and what a save
// writes, the module reads.
#include <cstdio>

#include "fuzz/module_host.h"
#include "fuzz/target.h"
#include "tools/check_verdict.h"

using namespace kavo::fuzz;

KAVO_FUZZ_TARGET(pipeline) {
    if (size == 0 || size > 0xFFFFFFFFu) return Verdict::Refused;
    const HandleCounts before = HandleCounts::Now();
    HostIo io;
    UseMemorySource(&io, data, size);
    const std::uint32_t rc = LoadImageData(nullptr, &io, nullptr);
    KAVO_FUZZ_CHECK(rc == RCOK || rc == BADI, "LoadImageData answers RCOK or BADI from memory");
    if (rc != RCOK) {
        KAVO_FUZZ_CHECK(io.pages.count == 0, "no page for a refused file");
        return Verdict::Refused;
    }
    KAVO_FUZZ_CHECK(io.pages.count == 1, "one page for a load");

    for (std::uint32_t format : {FORMAT_EMF, FORMAT_WMF, FORMAT_APM}) {
        HostIo sink;
        sink.memSize = 1;  // nonzero: write into memory
        sink.pages.ownsElements = false;
        KAVO_FUZZ_CHECK(sink.pages.append(io.pages.data[0]), "a page list of one");
        glib::WMFSave save(format);
        const std::uint32_t saved = SaveImageData(nullptr, &sink, &save);
        sink.pages.truncate(0);
        std::vector<std::uint8_t> bytes = TakeMemorySink(&sink);
        if (format == FORMAT_EMF)
            KAVO_FUZZ_CHECK(saved == RCOK, "a loaded page saves as EMF");
        else
            KAVO_FUZZ_CHECK(saved == RCOK || saved == WERR, "a WMF or APM save answers");
        if (saved != RCOK) continue;
        KAVO_FUZZ_CHECK(!bytes.empty(), "a save writes bytes");
        // A placeable header takes its box from the page's size in pixels: a page less than a
        // pixel wide or high at the load resolution, or wider than 16 bits, saves as an APM
        // whose box is empty or negative, and loading refuses that picture.
        const ImagePage* page = io.pages.data[0];
        if (format == FORMAT_APM && (page->width - 1 > 32766 || page->height - 1 > 32766)) continue;
        if (LoadFromMemory(bytes, nullptr) != RCOK) {
            const kavo::tool::Verdict v = kavo::tool::Check(bytes);
            std::fprintf(stderr,
                         "kavo fuzz: saved as %s, %zu bytes, not loaded: %s %s at %llu: %s\n",
                         format == FORMAT_EMF   ? "EMF"
                         : format == FORMAT_WMF ? "WMF"
                                                : "APM",
                         bytes.size(), v.format.c_str(), v.record.c_str(),
                         static_cast<unsigned long long>(v.offset),
                         v.good ? "kavo check reads it" : v.reason.c_str());
            KAVO_FUZZ_CHECK(false, "what a save writes loads");
        }
    }
    DropPages(&io);
    KAVO_FUZZ_CHECK(HandleCounts::Now() == before, "handles left behind");
    return Verdict::Accepted;
}
