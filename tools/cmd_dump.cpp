// kavo dump [--json] FILE...: lists the records of metafiles, one line per record; with --json,
// each record's index, offset, type, name and size.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/inspect.h"
#include "tools/command.h"
#include "tools/input_file.h"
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
    return RunOverInputs("dump", argc, argv, [](const InputVisit& in) {
        if (in.json) {
            const Verdict v = Check(in.bytes);
            BeginFileEntry(*in.json, in.path, v.good ? Result::kOk : Result::kRefused);
            in.json->Key("format").String(v.format).Key("bytes").Int(
                static_cast<std::int64_t>(v.bytes));
            if (!v.good) PutError(*in.json, FaultText(v), &v);
            PutRecords(*in.json, in.bytes);
            in.json->EndObject();
            return v.good ? kExitOk : kExitRefused;
        }
        std::string out;
        if (in.several) out += "== " + InputName(in.path) + "\n";
        const bool sound = kavo::inspect::DumpMetafile(in.bytes.data(), in.bytes.size(), &out);
        std::fwrite(out.data(), 1, out.size(), stdout);
        return sound ? kExitOk : kExitRefused;
    });
}

const Registration reg{"dump", "[--json] FILE...", "list the records of metafiles", RunDump,
                       "  --json   each record's index, offset, type, name and size in bytes\n"
                       "A damaged file is listed as far as its records hold.\n"};

}  // namespace
}  // namespace kavo::tool
