// The command line of one kavo command: options in the forms users bring from other tools
// (--opt value, --opt=value, -o value, -ovalue), -- ending the options, - as an ordinary
// argument (standard input or output). A problem is printed as "kavo CMD: ..." naming the
// option and what it takes; the command then exits with kExitUsage.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace kavo::tool {

struct OptionDef {
    const char* name;         // "--dpi"
    const char* shortName;    // "-o", or null
    const char* value;        // what the value is ("N", "DIR"), or null for a flag
};

class Options {
  public:
    Options(const char* command, std::initializer_list<OptionDef> defs);

    // False after printing the problem (an unknown option, a missing value).
    bool Parse(int argc, char** argv);

    bool Has(const char* name) const;
    // The last value given for the option, or null.
    const char* Value(const char* name) const;
    const std::vector<std::string>& Arguments() const { return arguments_; }

    // The option's value as a number in [min, max], `fallback` when it is absent; false after
    // printing the problem.
    bool Number(const char* name, double min, double max, double fallback, double* out) const;
    // The option's value, lower-cased, one of `allowed`; `fallback` when it is absent; false
    // after printing the problem and the allowed values.
    bool Choice(const char* name, std::initializer_list<const char*> allowed, const char* fallback,
                std::string* out) const;

    // Prints "kavo CMD: <message>" and the command's usage line; answers kExitUsage.
    int Fail(const std::string& message) const;

  private:
    const OptionDef* Find(const std::string& text) const;
    std::string Listing() const;

    const char* command_;
    std::vector<OptionDef> defs_;
    std::vector<std::pair<std::string, std::string>> given_;  // name, value ("" for a flag)
    std::vector<std::string> arguments_;
};

}  // namespace kavo::tool
