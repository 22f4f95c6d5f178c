// Pieces of the reports that several commands print the same way: the names of formats and
// results, the first fault of a refused file in words, and the members every file entry of the
// JSON reports shares (path, result, format, bytes, error).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/check_verdict.h"
#include "tools/json_out.h"

namespace kavo::tool {

// "wmf", "apm" or "emf" for the module's format ids; "unknown" for any other id.
const char* FormatName(std::uint32_t formatId);

// What became of one input: read; refused (not a picture kavo reads); unreadable (could not be
// opened or read at all).
enum class Result { kOk, kRefused, kUnreadable };
const char* ResultName(Result result);

// "offset 60 (0x3C), record 1 EMR_POLYGON16: the point count runs past the record" for a file
// that check finds a fault in; "" for a sound one. A fault at the very start is only its reason.
std::string FaultText(const Verdict& v);

// Why the module refused these bytes: check's first fault in a file that starts like a
// metafile; `fallback` for one that does not, or when check finds no fault (the module refused
// something that the engine's check accepts).
std::string WhyRefused(const std::vector<std::uint8_t>& bytes, const std::string& fallback);

// Opens a file entry with its path and result; the caller adds the rest (format, bytes, ...)
// and closes the object.
void BeginFileEntry(JsonOut& j, const std::string& path, Result result);
// "error": {"message": ...} and, with a verdict that locates its fault, offset, index, record.
void PutError(JsonOut& j, const std::string& message, const Verdict* v = nullptr);

// An input that could not be opened or read: its reason on standard error ("kavo COMMAND:
// PATH: reason") and, when a JSON report is being made, its entry there.
void ReportUnreadable(const char* command, const std::string& path, const std::string& error,
                      JsonOut* j);

// One input of a FILE... [--json] command, read whole.
struct InputVisit {
    const std::string& path;
    const std::vector<std::uint8_t>& bytes;
    JsonOut* json;  // the report being made; null without --json
    bool several;   // the command was given more than one FILE
};

// The run of a command that takes [--json] FILE...: parses the command line, reads each input
// (one that cannot be read is reported as unreadable), hands it to `each`, which prints it or
// adds its entry and answers its exit code, and prints the report. Answers the worst code.
int RunOverInputs(const char* command, int argc, char** argv,
                  const std::function<int(const InputVisit&)>& each);

// The worse of two exit codes: a command over several inputs answers the worst of them.
inline int Worse(int a, int b) { return a > b ? a : b; }

}  // namespace kavo::tool
