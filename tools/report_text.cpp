/*
 * Stateless helpers that turn a format id or a C string into report text.
 */
#include "tools/report_text.h"

#include <cstdio>

#include "boundary/result_codes.h"

namespace kavo::tool {

const char* FormatLabel(std::uint32_t formatId, const char* unknown) {
    switch (formatId) {
        case FORMAT_WMF:
            return "WMF";
        case FORMAT_APM:
            return "APM";
        case FORMAT_EMF:
            return "EMF";
        default:
            // Handed back uncopied, so it lives only as long as the caller's string.
            return unknown;
    }
}

std::string JsonString(const char* s) {
    std::string out = "\"";
    for (; s && *s; ++s) {
        // Unsigned, or bytes from 0x80 up could be negative and take the control-character branch
        // below.
        const auto c = static_cast<unsigned char>(*s);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace kavo::tool
