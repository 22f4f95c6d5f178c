// The subcommands of the kavo tool. Each lives in its own file and registers itself:
//
//   static const kavo::tool::Registration reg{"dump", "FILE...", "list the records", RunDump};
#pragma once

namespace kavo::tool {

using CommandFn = int (*)(int argc, char** argv);  // argv[0] is the subcommand's name

struct Command {
    const char* name;
    const char* usage;    // arguments, for the help text
    const char* summary;  // one line
    CommandFn run;
};

struct Registration {
    Registration(const char* name, const char* usage, const char* summary, CommandFn run);
};

// The registered commands, in registration order; null-terminated by count.
int CommandCount();
const Command& CommandAt(int i);

}  // namespace kavo::tool
