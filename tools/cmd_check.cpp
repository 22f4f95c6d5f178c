// kavo check FILE... [--json]: says for each file whether kavo reads it and, when it does not,
// where the first fault is (byte offset, record index and type) and what was wrong with it; a
// file that is read but has records the module skips is "damaged", and each skipped record is
// listed the same way (tools/check_verdict.h gives the rules). A damaged file is read: it does
// not make the exit status a refusal.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "tools/check_verdict.h"
#include "tools/command.h"
#include "tools/input_file.h"
#include "tools/report.h"

namespace kavo::tool {
namespace {

void PrintSkipped(const Verdict& v) {
    for (const SkippedRecord& s : v.skipped) {
        std::printf("  skipped: offset %" PRIu64 " (0x%" PRIX64 ")", s.offset, s.offset);
        if (s.hasIndex) std::printf(", record %u", s.index);
        std::printf(" %s: %s\n", s.record.c_str(), s.reason.c_str());
    }
    if (v.skippedCount > v.skipped.size()) {
        std::printf("  and %zu more skipped\n", v.skippedCount - v.skipped.size());
    }
}

void PrintText(const std::string& path, const Verdict& v) {
    const std::string name = InputName(path);
    if (v.good) {
        std::printf("%s: %s (%s, %u records, %" PRIu64 " bytes)", name.c_str(),
                    v.Damaged() ? "damaged" : "ok", v.format.c_str(), v.records, v.bytes);
        if (v.Damaged()) {
            std::printf(", %u record%s skipped", v.skippedCount, v.skippedCount == 1 ? "" : "s");
        }
        std::printf("%s%s\n", v.note.empty() ? "" : "; ", v.note.c_str());
        PrintSkipped(v);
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
        j.Key("damaged").Bool(v.Damaged());
        if (v.Damaged()) {
            j.Key("skippedCount").Int(v.skippedCount).Key("skipped").BeginArray();
            for (const SkippedRecord& r : v.skipped) {
                j.BeginShortObject().Key("offset").Int(static_cast<std::int64_t>(r.offset));
                if (r.hasIndex) j.Key("index").Int(r.index);
                j.Key("record").String(r.record).Key("reason").String(r.reason).EndObject();
            }
            j.EndArray();
        }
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
                          "and the reason; for a damaged file it reads, the same for each record "
                          "it skips.\n"};

}  // namespace
}  // namespace kavo::tool
