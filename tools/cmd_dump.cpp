// kavo dump [--json] FILE...: lists the records of metafiles, one line per record; with --json,
// each record's index, offset, type, name and size.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/inspect.h"
#include "tools/command.h"
#include "tools/input_file.h"
#include "tools/options.h"
#include "tools/report.h"

namespace kavo::tool {
namespace {

void PutRecord(JsonOut& j, std::uint64_t index, std::uint64_t offset, std::uint32_t type,
               const char* name, std::uint64_t size) {
    j.BeginShortObject()
        .Key("index")
        .Int(static_cast<std::int64_t>(index))
        .Key("offset")
        .Int(static_cast<std::int64_t>(offset))
        .Key("type")
        .Int(type)
        .Key("name")
        .String(name ? name : "")
        .Key("size")
        .Int(static_cast<std::int64_t>(size))
        .EndObject();
}

// The records as far as their frames hold: a damaged file is listed up to its fault.
void PutRecords(JsonOut& j, const std::vector<std::uint8_t>& bytes) {
    j.Key("entries").BeginArray();
    for (const kavo::inspect::RecordEntry& r : kavo::inspect::ListRecords(bytes.data(), bytes.size()))
        PutRecord(j, r.index, r.offset, r.type, r.name, r.size);
    j.EndArray();
}

int RunDump(int argc, char** argv) {
    Options options("dump", {{"--json", nullptr, nullptr}});
    if (!options.Parse(argc, argv)) return kExitUsage;
    const bool json = options.Has("--json");
    const auto& files = options.Arguments();
    if (files.empty()) return options.Fail("name at least one FILE");

    int status = kExitOk;
    JsonOut j;
    if (json) BeginReport(j, "dump");
    for (const std::string& path : files) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (!ReadInput(path, &bytes, &error)) {
            ReportUnreadable("dump", path, error, json ? &j : nullptr);
            status = Worse(status, kExitRead);
            continue;
        }
        if (json) {
            const Verdict v = Check(bytes);
            if (!v.good) status = Worse(status, kExitRefused);
            BeginFileEntry(j, path, v.good ? Result::kOk : Result::kRefused);
            j.Key("format").String(v.format).Key("bytes").Int(static_cast<std::int64_t>(v.bytes));
            if (!v.good) PutError(j, FaultText(v), &v);
            PutRecords(j, bytes);
            j.EndObject();
            continue;
        }
        std::string out;
        if (files.size() > 1) out += "== " + InputName(path) + "\n";
        const bool sound = kavo::inspect::DumpMetafile(bytes.data(), bytes.size(), &out);
        std::fwrite(out.data(), 1, out.size(), stdout);
        if (!sound) status = Worse(status, kExitRefused);
    }
    if (json) EndReport(j);
    return status;
}

const Registration reg{"dump", "[--json] FILE...", "list the records of metafiles", RunDump,
                       "  --json   each record's index, offset, type, name and size in bytes\n"
                       "A damaged file is listed as far as its records hold.\n"};

}  // namespace
}  // namespace kavo::tool
