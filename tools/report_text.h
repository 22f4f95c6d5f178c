// Pieces of the reports that several commands print the same way.
#pragma once

#include <cstdint>
#include <string>

namespace kavo::tool {

// "WMF", "APM" or "EMF" for the module's format ids; `unknown` for any other id.
const char* FormatLabel(std::uint32_t formatId, const char* unknown);

// `s` as a JSON string literal, quotes included; null is the empty string.
std::string JsonString(const char* s);

}  // namespace kavo::tool
