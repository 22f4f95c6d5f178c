// kavo: the command-line host of the kavo metafile module.
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/command.h"
#include "tools/output_file.h"

namespace kavo::tool {
namespace {
// The list is built on the first call, so a Registration made during static initialization can
// append to it whatever order the source files are initialized in.
std::vector<Command>& Commands() {
    static std::vector<Command> commands;
    return commands;
}
}  // namespace

// The string pointers are stored as given, so they must outlive the list; literals do. A null help
// becomes an empty string, which lets PrintCommandHelp test its first character without a null
// check.
Registration::Registration(const char* name, const char* usage, const char* summary, CommandFn run,
                           const char* help) {
    Commands().push_back({name, usage, summary, run, help ? help : ""});
}
int CommandCount() { return static_cast<int>(Commands().size()); }
// The index is not checked: it must lie between 0 and CommandCount() - 1.
const Command& CommandAt(int i) { return Commands()[i]; }
// The match is exact and case-sensitive, and the first registered of two equal names wins. The
// pointer leads into the vector, so it holds only until another command is registered.
const Command* FindCommand(const char* name) {
    for (const Command& c : Commands())
        if (!std::strcmp(c.name, name)) return &c;
    return nullptr;
}

const char* ExitCodeTable() {
    return "exit codes:\n"
           "  0    done\n"
           "  1    an input is not a picture kavo reads (check: a fault was found)\n"
           "  2    usage: unknown command or option, bad value, wrong arguments\n"
           "  3    an output could not be written\n"
           "  4    an input could not be opened or read\n"
           "  5    the module could not be loaded\n"
           "  130  interrupted (143: terminated); no output is left half written\n"
           "With several inputs every one is tried; the exit code is the largest of their "
           "failures.\n";
}

}  // namespace kavo::tool

namespace {

using kavo::tool::Command;

void PrintUsage(FILE* out) {
    std::fprintf(out,
                 "usage: kavo COMMAND [ARGS...]\n"
                 "       kavo help COMMAND | kavo COMMAND --help | kavo --version\n\ncommands:\n");
    // Commands appear in registration order. Names are padded to 8 columns; a longer one pushes
    // its summary to the right.
    for (int i = 0; i < kavo::tool::CommandCount(); ++i) {
        const auto& c = kavo::tool::CommandAt(i);
        std::fprintf(out, "  %-8s %s\n", c.name, c.summary);
    }
    std::fprintf(out,
                 "\nA FILE of - is standard input, an OUT of - standard output.\n"
                 "KAVO_MODULE names the module to load instead of the one beside the tool.\n\n%s",
                 kavo::tool::ExitCodeTable());
}

void PrintCommandHelp(const Command& c) {
    std::printf("usage: kavo %s %s\n\n%s.\n", c.name, c.usage, c.summary);
    if (*c.help) std::printf("\n%s", c.help);
    std::printf("\n%s", kavo::tool::ExitCodeTable());
}

// --help or -h among the arguments, before any --.
bool AsksForHelp(int argc, char** argv) {
    // Index 0 is the command's own name, since main passes argv + 1. The scan does not know which
    // options take values, so the -h in "-o -h" also asks for help.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--")) return false;
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kavo::tool;
    if (argc < 2) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    const char* first = argv[1];
    if (!std::strcmp(first, "--version") || !std::strcmp(first, "-V")) {
        std::printf("kavo %s\n", KAVO_VERSION);
        return kExitOk;
    }
    // A bare help is handled here, so the branch below can rely on argv[2] being there.
    if (!std::strcmp(first, "-h") || !std::strcmp(first, "--help") ||
        (!std::strcmp(first, "help") && argc == 2)) {
        PrintUsage(stdout);
        return kExitOk;
    }
    if (!std::strcmp(first, "help")) {
        const Command* c = FindCommand(argv[2]);
        if (!c || argc > 3) {
            std::fprintf(stderr, "kavo help: no command '%s'\n", argv[2]);
            PrintUsage(stderr);
            return kExitUsage;
        }
        PrintCommandHelp(*c);
        return kExitOk;
    }
    const Command* c = FindCommand(first);
    if (!c) {
        std::fprintf(stderr, "kavo: unknown command '%s'\n", first);
        PrintUsage(stderr);
        return kExitUsage;
    }
    // The shift by one puts the command name at index 0, where Options::Parse expects it. Help is
    // answered before the command parses anything, so a bad option beside --help is not reported.
    if (AsksForHelp(argc - 1, argv + 1)) {
        PrintCommandHelp(*c);
        return kExitOk;
    }
    // The handlers must be in place before the command creates its first output.
    RemoveOutputsOnSignal();
    return c->run(argc - 1, argv + 1);
}
