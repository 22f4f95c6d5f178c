// The subcommands of the kavo tool. Each lives in its own file and registers itself:
//
//   static const kavo::tool::Registration reg{"dump", "FILE...", "list the records", RunDump,
//                                             "  --json   the records as JSON\n"};
//
// `kavo help NAME` and `kavo NAME --help` print the usage, the summary, the help text and the
// exit codes; the command itself never sees --help.
#pragma once

namespace kavo::tool {

using CommandFn = int (*)(int argc, char** argv);  // argv[0] is the subcommand's name

struct Command {
    const char* name;
    const char* usage;    // arguments, for the help text
    const char* summary;  // one line
    CommandFn run;
    const char* help;  // the options and what the command does, lines indented by two; may be ""
};

struct Registration {
    Registration(const char* name, const char* usage, const char* summary, CommandFn run,
                 const char* help = "");
};

// The registered commands, in registration order.
int CommandCount();
const Command& CommandAt(int i);
const Command* FindCommand(const char* name);

// One set of exit codes for every command. A command over several inputs goes on after a
// failed one and answers the largest code of its failures.
enum Exit : int {
    kExitOk = 0,
    kExitRefused = 1,  // an input is not a picture kavo reads, or check found a fault
    kExitUsage = 2,    // unknown command or option, bad value, wrong arguments
    kExitWrite = 3,    // an output could not be written
    kExitRead = 4,     // an input could not be opened or read
    kExitModule = 5,   // the module could not be loaded
    kExitInterrupted = 130,  // 128 + the signal: SIGINT 130, SIGTERM 143
};
// The table above as the help text shows it.
const char* ExitCodeTable();

}  // namespace kavo::tool
