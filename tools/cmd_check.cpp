// kavo check FILE... [--json]: says for each file whether kavo reads it and, when it does not,
// where the first fault is (byte offset, record index and type) and what was wrong with it
// (tools/check_verdict.h gives the rules).
//
// Exit status: 0 when every file is read, 1 when one is not, 2 for a usage error or a file that
// cannot be opened.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/check_verdict.h"
#include "tools/command.h"

namespace {

using kavo::tool::Check;
using kavo::tool::Verdict;

bool ReadWhole(const char* path, std::vector<std::uint8_t>* out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::uint8_t buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

std::string Json(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void PrintText(const char* path, const Verdict& v) {
    if (v.good) {
        std::printf("%s: ok (%s, %u records, %" PRIu64 " bytes)%s%s\n", path, v.format.c_str(),
                    v.records, v.bytes, v.note.empty() ? "" : "; ", v.note.c_str());
        return;
    }
    std::printf("%s: not read (%s)", path, v.format.c_str());
    if (v.located && v.format != "unknown") {
        std::printf(": offset %" PRIu64 " (0x%" PRIX64 ")", v.offset, v.offset);
        if (v.hasIndex) std::printf(", record %u", v.index);
        if (!v.record.empty()) std::printf(" %s", v.record.c_str());
    }
    std::printf(": %s\n", v.reason.c_str());
}

void PrintJson(const char* path, const Verdict& v, bool first) {
    std::printf("%s\n  {\"file\": %s, \"format\": %s, \"read\": %s, \"bytes\": %" PRIu64,
                first ? "" : ",", Json(path).c_str(), Json(v.format).c_str(),
                v.good ? "true" : "false", v.bytes);
    if (v.good) {
        std::printf(", \"records\": %u", v.records);
        if (!v.note.empty()) std::printf(", \"note\": %s", Json(v.note).c_str());
    } else {
        if (v.located && v.format != "unknown") {
            std::printf(", \"offset\": %" PRIu64, v.offset);
            if (v.hasIndex) std::printf(", \"index\": %u", v.index);
            std::printf(", \"record\": %s", Json(v.record).c_str());
        }
        std::printf(", \"reason\": %s", Json(v.reason).c_str());
    }
    std::printf("}");
}

int RunCheck(int argc, char** argv) {
    bool json = false;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--json"))
            json = true;
        else
            files.push_back(argv[i]);
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: kavo check FILE... [--json]\n");
        return 2;
    }
    int status = 0;
    bool first = true;
    if (json) std::printf("[");
    for (const char* path : files) {
        std::vector<std::uint8_t> bytes;
        if (!ReadWhole(path, &bytes)) {
            std::fprintf(stderr, "kavo check: cannot open %s\n", path);
            status = 2;
            continue;
        }
        const Verdict v = Check(bytes);
        if (!v.good && status == 0) status = 1;
        if (json)
            PrintJson(path, v, first);
        else
            PrintText(path, v);
        first = false;
    }
    if (json) std::printf("\n]\n");
    return status;
}

const kavo::tool::Registration kCheck{
    "check", "FILE... [--json]", "say whether kavo reads each file, or where it fails", RunCheck};

}  // namespace
