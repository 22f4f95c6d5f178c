// kavo formats [--json]: what the module registers through GetFilterInfo.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/command.h"
#include "tools/host_module.h"
#include "tools/options.h"
#include "tools/report.h"

namespace kavo::tool {
namespace {

// The pattern bytes in hex, as the host's notation writes them.
std::string PatternHex(const gen::array<char>& pattern) {
    // Builds upper-case pairs parted by single spaces: the bytes 1, 0, 9 come out as "01 00 09",
    // and an empty pattern gives an empty string.
    std::string out;
    for (std::uint32_t i = 0; i < pattern.count; ++i) {
        // Room for exactly a space, two digits and the terminating zero. The cast to unsigned char
        // below keeps a byte such as 0xD7 at two digits; a negative char would widen to FFFFFFD7
        // and be cut short.
        char byte[4];
        std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X",
                      static_cast<unsigned char>(pattern.data[i]));
        out += byte;
    }
    return out;
}

// A registered string, which the module stores with its terminating zero.
std::string Text(const gen::array<char>& a) {
    // The length stops at the first zero or at count, whichever comes first, so an array without a
    // terminator is not read past its end.
    return a.count ? std::string(a.data, strnlen(a.data, a.count)) : std::string();
}

int RunFormats(int argc, char** argv) {
    Options options("formats", {{"--json", nullptr, nullptr}});
    if (!options.Parse(argc, argv)) return kExitUsage;
    if (!options.Arguments().empty()) return options.Fail("takes no arguments");
    HostModule module;
    if (!module.loaded()) return kExitModule;
    FilterList list(0, 4, true);
    // The registrations arrive in list during this call, so both output forms below can only run
    // after it.
    const int count = module.GetFilterInfo(ToolRegistrar, &list);
    if (options.Has("--json")) {
        JsonOut j;
        j.BeginObject().Key("command").String("formats").Key("module").String(module.path());
        j.Key("formats").BeginArray();
        for (std::uint32_t i = 0; i < list.count; ++i) {
            const FilterRecord* r = list.at(i);
            if (!r) continue;
            j.BeginObject()
                .Key("format")
                .String(FormatName(r->formatId))
                .Key("id")
                .Int(r->formatId)
                .Key("extension")
                .String(Text(r->extension))
                .Key("filter")
                .String(Text(r->filter))
                .Key("moduleName")
                .String(Text(r->moduleName))
                .Key("headerBytes")
                .Int(r->headerBytes)
                .Key("pattern")
                .String(PatternHex(r->pattern))
                .EndObject();
        }
        // The array and the outer object are still open here; this is the last call on j.
        EndReport(j);
        return kExitOk;
    }
    std::printf("%d formats registered by %s\n", count, module.path().c_str());
    for (std::uint32_t i = 0; i < list.count; ++i) {
        const FilterRecord* r = list.at(i);
        if (!r) continue;
        std::string label = FormatName(r->formatId);
        // The cast matters because toupper is undefined for a negative char. Only the text form
        // changes the case; the JSON keeps FormatName's spelling.
        for (char& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::printf("%s  id 0x%08X  .%s  \"%s\"  module \"%s\"\n", label.c_str(), r->formatId,
                    Text(r->extension).c_str(), Text(r->filter).c_str(),
                    Text(r->moduleName).c_str());
        std::printf("     pattern over %u bytes (%u): %s\n", r->headerBytes, r->pattern.count,
                    PatternHex(r->pattern).c_str());
    }
    return kExitOk;
}

// RunFormats is reached only through this object.
const Registration reg{"formats", "[--json]", "list the formats the module registers",
                       RunFormats,
                       "  --json   the registrations as JSON (share/doc/kavo/json-schema.json)\n"};

}  // namespace
}  // namespace kavo::tool
