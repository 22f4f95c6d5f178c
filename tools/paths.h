// Path pieces the kavo commands share: a path's folder and last name, and how a report names
// an output.
#pragma once

#include <string>

namespace kavo::tool {

// The folder a path is in: "." for a bare name, "/" for a name at the root.
inline std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

inline std::string BaseOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name a report shows for an output ("standard output" for -).
inline std::string OutputName(const std::string& path) {
    return path == "-" ? "standard output" : path;
}

}  // namespace kavo::tool
