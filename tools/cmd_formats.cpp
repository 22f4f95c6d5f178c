// kavo formats: what the module registers through GetFilterInfo.
#include <cstdio>
#include <cstring>

#include "tools/command.h"
#include "tools/host_module.h"
#include "tools/report_text.h"

namespace kavo::tool {
namespace {

// The pattern bytes as the host's notation reads them: printable bytes as themselves, the rest
// in hex.
void PrintPattern(const gen::array<char>& pattern) {
    for (std::uint32_t i = 0; i < pattern.count; ++i) {
        const auto c = static_cast<unsigned char>(pattern.data[i]);
        std::printf(i ? " %02X" : "%02X", c);
    }
}

int RunFormats(int argc, char** argv) {
    if (argc > 1) {
        std::fprintf(stderr, "usage: kavo formats\n");
        return 2;
    }
    (void)argv;
    HostModule module;
    if (!module.loaded()) return 1;
    FilterList list(0, 4, true);
    const int count = module.GetFilterInfo(ToolRegistrar, &list);
    std::printf("%d formats registered by %s\n", count, module.path().c_str());
    for (std::uint32_t i = 0; i < list.count; ++i) {
        const FilterRecord* r = list.at(i);
        if (!r) continue;
        std::printf("%s  id 0x%08X  .%s  \"%s\"  module \"%s\"\n", FormatLabel(r->formatId, "?"),
                    r->formatId, r->extension.data, r->filter.data, r->moduleName.data);
        std::printf("     pattern over %u bytes (%u): ", r->headerBytes, r->pattern.count);
        PrintPattern(r->pattern);
        std::printf("\n");
    }
    return 0;
}

const Registration reg{"formats", "", "list the formats the module registers", RunFormats};

}  // namespace
}  // namespace kavo::tool
