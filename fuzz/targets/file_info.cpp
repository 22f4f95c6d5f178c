// GetFileInfo from a memory source: RCOK or BADI, the descriptor handed over on every path, and
// the format it names is the one the first four bytes say.
#include "foundation/byte_order.h"
#include "foundation/placeable_header.h"
#include "fuzz/module_host.h"
#include "fuzz/target.h"

using namespace kavo::fuzz;

KAVO_FUZZ_TARGET(file_info) {
    if (size == 0 || size > 0xFFFFFFFFu) return Verdict::Refused;
    HostIo io;
    UseMemorySource(&io, data, size);
    glib::WMFInfo* info = nullptr;
    const std::uint32_t rc = GetFileInfo(nullptr, &io, &info);
    KAVO_FUZZ_CHECK(rc == RCOK || rc == BADI, "GetFileInfo answers RCOK or BADI from memory");
    KAVO_FUZZ_CHECK(info != nullptr, "the descriptor is handed over on every path");
    KAVO_FUZZ_CHECK(io.pages.count == 0, "file information appends no page");
    if (rc == RCOK) {
        const std::uint32_t key = size >= 4 ? gen::Get32(data) : 0;
        std::uint32_t expected = FORMAT_UNKNOWN;
        if (key == 0x00090000 || key == 0x00090001) expected = FORMAT_WMF;
        if (key == gen::kPlaceableKey) expected = FORMAT_APM;
        if (key == 0x00000001) expected = FORMAT_EMF;
        KAVO_FUZZ_CHECK(info->formatId == expected, "the format of the first four bytes");
        KAVO_FUZZ_CHECK(info->fileSize == size, "the byte length of the source");
    }
    delete info;
    return rc == RCOK ? Verdict::Accepted : Verdict::Refused;
}
