/*
 * Splits a command's arguments into options and plain arguments, then answers typed questions
 * about them. Parse must run first: it checks each option against the definitions and stores it
 * under its long name, so both spellings meet in one list. Has and Value search that list, and
 * Number and Choice convert what Value finds. Problems go through Fail, which prints to standard
 * error.
 */
#include "tools/options.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/command.h"

namespace kavo::tool {

Options::Options(const char* command, std::initializer_list<OptionDef> defs)
    : command_(command), defs_(defs) {}

const OptionDef* Options::Find(const std::string& text) const {
    for (const OptionDef& s : defs_)
        if (text == s.name || (s.shortName && text == s.shortName)) return &s;
    return nullptr;
}

// Gives text such as "-o/--out DIR, --json" for the unknown option message.
std::string Options::Listing() const {
    std::string out;
    for (const OptionDef& s : defs_) {
        if (!out.empty()) out += ", ";
        if (s.shortName) out += std::string(s.shortName) + "/";
        out += s.name;
        if (s.value) out += std::string(" ") + s.value;
    }
    return out.empty() ? "none" : out;
}

int Options::Fail(const std::string& message) const {
    std::fprintf(stderr, "kavo %s: %s\n", command_, message.c_str());
    // A command name that is not registered still gets its message, only without the usage line.
    if (const Command* c = FindCommand(command_)) {
        std::fprintf(stderr, "usage: kavo %s %s  (kavo help %s)\n", c->name, c->usage, c->name);
    }
    return kExitUsage;
}

bool Options::Parse(int argc, char** argv) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An empty argument and a lone - count as plain arguments, as does everything after --.
        if (optionsEnded || a == "-" || a.size() < 2 || a[0] != '-') {
            arguments_.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = a, value;
        bool attached = false;
        if (a.compare(0, 2, "--") == 0) {
            // Only the first = splits: --opt=a=b gives the value "a=b". With --opt= the value is
            // empty but still attached, so the next argument is not consumed.
            const std::size_t eq = a.find('=');
            if (eq != std::string::npos) {
                name = a.substr(0, eq);
                value = a.substr(eq + 1);
                attached = true;
            }
        } else if (a.size() > 2) {  // -j4, -oDIR
            // Short flags cannot be bundled: -ab reads as -a with the value "b", which is refused
            // when -a is a flag.
            name = a.substr(0, 2);
            value = a.substr(2);
            attached = true;
        }
        const OptionDef* def = Find(name);
        if (!def) {
            Fail("unknown option '" + a + "' (options: " + Listing() + ")");
            return false;
        }
        if (!def->value) {
            if (attached) {
                Fail(std::string(def->name) + " takes no value");
                return false;
            }
        } else if (!attached) {
            if (i + 1 >= argc) {
                Fail(std::string(def->name) + " needs a value: " + def->name + " " + def->value);
                return false;
            }
            // The next argument is taken whatever it looks like, so a value may be -5 or even --.
            value = argv[++i];
        }
        given_.emplace_back(def->name, value);
    }
    return true;
}

bool Options::Has(const char* name) const {
    for (const auto& g : given_)
        if (g.first == name) return true;
    return false;
}

// The search runs to the end so that a repeated option yields its last value: 72 then 300 gives
// 300. The pointer leads into given_ and lasts only as long as that entry.
const char* Options::Value(const char* name) const {
    const char* last = nullptr;
    for (const auto& g : given_)
        if (g.first == name) last = g.second.c_str();
    return last;
}

bool Options::Number(const char* name, double min, double max, double fallback,
                     double* out) const {
    const char* text = Value(name);
    if (!text) {
        *out = fallback;
        return true;
    }
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // The whole text must be a number: "12x" leaves end at the x, and an empty value leaves it at
    // the start. The isfinite test is needed for NaN, which would pass both range comparisons.
    if (end == text || *end || !std::isfinite(v) || v < min || v > max) {
        char range[96];
        std::snprintf(range, sizeof range, "a number from %g to %g", min, max);
        Fail(std::string(name) + " takes " + range + ", not '" + text + "'");
        return false;
    }
    *out = v;
    return true;
}

bool Options::Choice(const char* name, std::initializer_list<const char*> allowed,
                     const char* fallback, std::string* out) const {
    const char* text = Value(name);
    if (!text) {
        *out = fallback ? fallback : "";
        return true;
    }
    // Only the user's text is lower-cased, so the allowed words must be in lower case already. The
    // fallback above is returned without being compared with them.
    std::string lower;
    for (const char* p = text; *p; ++p)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    std::string list;
    std::size_t n = 0;
    for (const char* a : allowed) {
        if (lower == a) {
            *out = lower;
            return true;
        }
        ++n;
        // Three allowed words read "a, b or c": nothing before the first, a comma before the
        // second, "or" before the last.
        list += n == 1 ? "" : n == allowed.size() ? " or " : ", ";
        list += a;
    }
    Fail(std::string(name) + " takes " + list + ", not '" + text + "'");
    return false;
}

}  // namespace kavo::tool
