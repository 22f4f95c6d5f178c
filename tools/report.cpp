/*
 * Turns check verdicts and read failures into text and JSON, and runs a command's work over its
 * inputs. RunOverInputs reads each input and hands the bytes to a callback; one that cannot be
 * read is reported and the loop goes on. FaultText and PutError describe the same fault in two
 * forms, and both give its place only when it is located and the format is known.
 */
#include "tools/report.h"

#include <cinttypes>
#include <cstdio>

#include "boundary/result_codes.h"
#include "tools/command.h"
#include "tools/input_file.h"
#include "tools/options.h"

namespace kavo::tool {

const char* FormatName(std::uint32_t formatId) {
    switch (formatId) {
        case FORMAT_WMF:
            return "wmf";
        case FORMAT_APM:
            return "apm";
        case FORMAT_EMF:
            return "emf";
        default:
            return "unknown";
    }
}

const char* ResultName(Result result) {
    switch (result) {
        case Result::kOk:
            return "ok";
        case Result::kRefused:
            return "refused";
        // This case shares the final return, which also covers a value outside the enumeration.
        case Result::kUnreadable:
            break;
    }
    return "unreadable";
}

// A fault at offset 40 in record 3, named R, reads "offset 40 (0x28), record 3 R: " and then the
// reason. Without a place, the reason stands alone.
std::string FaultText(const Verdict& v) {
    if (v.good) return "";
    std::string out;
    if (v.located && v.format != "unknown") {
        char where[64];
        std::snprintf(where, sizeof where, "offset %" PRIu64 " (0x%" PRIX64 ")", v.offset,
                      v.offset);
        out = where;
        if (v.hasIndex) out += ", record " + std::to_string(v.index);
        if (!v.record.empty()) out += " " + v.record;
        out += ": ";
    }
    return out + v.reason;
}

// The bytes are checked anew here. The fallback serves both when no fault is found and when the
// format is unknown.
std::string WhyRefused(const std::vector<std::uint8_t>& bytes, const std::string& fallback) {
    const Verdict v = Check(bytes);
    if (v.good || v.format == "unknown") return fallback;
    return "not a sound " + v.format + " file: " + FaultText(v);
}

// The object is left open: the caller adds its own fields and must close it with EndObject.
void BeginFileEntry(JsonOut& j, const std::string& path, Result result) {
    j.BeginObject().Key("path").String(path).Key("result").String(ResultName(result));
}

// With a null verdict, the error object holds the message alone.
void PutError(JsonOut& j, const std::string& message, const Verdict* v) {
    j.Key("error").BeginObject().Key("message").String(message);
    if (v && !v->good && v->located && v->format != "unknown") {
        j.Key("offset").Int(static_cast<std::int64_t>(v->offset));
        if (v->hasIndex) j.Key("index").Int(v->index);
        if (!v->record.empty()) j.Key("record").String(v->record);
    }
    j.EndObject();
}

void ReportUnreadable(const char* command, const std::string& path, const std::string& error,
                      JsonOut* j) {
    // The message goes to standard error even when a JSON report is being built.
    std::fprintf(stderr, "kavo %s: %s\n", command, error.c_str());
    if (!j) return;
    BeginFileEntry(*j, path, Result::kUnreadable);
    PutError(*j, error);
    j->EndObject();
}

int RunOverInputs(const char* command, int argc, char** argv,
                  const std::function<int(const InputVisit&)>& each) {
    Options options(command, {{"--json", nullptr, nullptr}});
    if (!options.Parse(argc, argv)) return kExitUsage;
    const bool json = options.Has("--json");
    const auto& files = options.Arguments();
    // Standard input is not assumed when no file is named; it has to be given as -.
    if (files.empty()) return options.Fail("name at least one FILE");

    int status = kExitOk;
    JsonOut j;
    // The report is opened before the first input and closed after the last, so unreadable inputs
    // become entries in it.
    if (json) BeginReport(j, command);
    for (const std::string& path : files) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (!ReadInput(path, &bytes, &error)) {
            ReportUnreadable(command, path, error, json ? &j : nullptr);
            status = Worse(status, kExitRead);
            continue;
        }
        // The bytes live for this pass only, so the callback must not keep pointers into them. The
        // last field tells it whether several inputs were named.
        status = Worse(status, each({path, bytes, json ? &j : nullptr, files.size() > 1}));
    }
    if (json) EndReport(j);
    return status;
}

}  // namespace kavo::tool
