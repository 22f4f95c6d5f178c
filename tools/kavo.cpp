// kavo: the command-line host of the kavo metafile module.
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/command.h"

namespace kavo::tool {
namespace {
std::vector<Command>& Commands() {
    static std::vector<Command> commands;
    return commands;
}
}  // namespace

Registration::Registration(const char* name, const char* usage, const char* summary, CommandFn run) {
    Commands().push_back({name, usage, summary, run});
}
int CommandCount() { return static_cast<int>(Commands().size()); }
const Command& CommandAt(int i) { return Commands()[i]; }

}  // namespace kavo::tool

static void PrintUsage(FILE* out) {
    std::fprintf(out, "usage: kavo COMMAND [ARGS...]\n\ncommands:\n");
    for (int i = 0; i < kavo::tool::CommandCount(); ++i) {
        const auto& c = kavo::tool::CommandAt(i);
        std::fprintf(out, "  %-8s %-28s %s\n", c.name, c.usage, c.summary);
    }
}

int main(int argc, char** argv) {
    if (argc < 2 || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help") ||
        !std::strcmp(argv[1], "help")) {
        PrintUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (int i = 0; i < kavo::tool::CommandCount(); ++i) {
        const auto& c = kavo::tool::CommandAt(i);
        if (!std::strcmp(c.name, argv[1])) return c.run(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "kavo: unknown command '%s'\n", argv[1]);
    PrintUsage(stderr);
    return 2;
}
