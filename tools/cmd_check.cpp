// kavo check FILE... [--json]: says for each file whether kavo reads it and, when it does not,
// where the first fault is (byte offset, record index and type) and what was wrong with it
// (tools/check_verdict.h gives the rules).
#include <cinttypes>
#include <cstdio>
#include <string>

#include "tools/check_verdict.h"
#include "tools/command.h"
#include "tools/input_file.h"
#include "tools/report.h"

namespace kavo::tool {
namespace {

void PrintText(const std::string& path, const Verdict& v) {
    const std::string name = InputName(path);
    if (v.good) {
        std::printf("%s: ok (%s, %u records, %" PRIu64 " bytes)%s%s\n", name.c_str(),
                    v.format.c_str(), v.records, v.bytes, v.note.empty() ? "" : "; ",
                    v.note.c_str());
        return;
    }
    std::printf("%s: not read (%s): %s\n", name.c_str(), v.format.c_str(), FaultText(v).c_str());
}

void PutVerdict(JsonOut& j, const std::string& path, const Verdict& v) {
    BeginFileEntry(j, path, v.good ? Result::kOk : Result::kRefused);
    j.Key("format").String(v.format).Key("bytes").Int(static_cast<std::int64_t>(v.bytes));
    if (v.good) {
        j.Key("records").Int(v.records);
        if (!v.note.empty()) j.Key("note").String(v.note);
    } else {
        PutError(j, FaultText(v), &v);
    }
    j.EndObject();
}

int RunCheck(int argc, char** argv) {
    return RunOverInputs("check", argc, argv, [](const InputVisit& in) {
        const Verdict v = Check(in.bytes);
        if (in.json)
            PutVerdict(*in.json, in.path, v);
        else
            PrintText(in.path, v);
        return v.good ? kExitOk : kExitRefused;
    });
}

const Registration kCheck{"check", "[--json] FILE...",
                          "say whether kavo reads each file, or where and why it does not",
                          RunCheck,
                          "  --json   one report for all files (share/doc/kavo/json-schema.json)\n"
                          "For a file kavo refuses: the byte offset, the record's index and type, "
                          "and the reason.\n"};

}  // namespace
}  // namespace kavo::tool
