// The inputs of the kavo tool: a path or - (standard input). Every refusal is the path and the
// reason in words: the system's text for what the system refused (no such file, permission
// denied, is a directory), and what kavo itself will not read (a FIFO or device by name, an
// empty file).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kavo::tool {

inline bool IsStdStream(const std::string& path) { return path == "-"; }

// The whole input; false with "PATH: reason" in *error.
bool ReadInput(const std::string& path, std::vector<std::uint8_t>* bytes, std::string* error);

// Whether the path can be handed to the module by name: an existing, readable, non-empty regular
// file; false with "PATH: reason" in *error. (The module opens the path with the C runtime,
// which opens a directory as happily as a file.)
bool CheckInputPath(const std::string& path, std::string* error);

// The name a report shows for an input ("standard input" for -).
std::string InputName(const std::string& path);

}  // namespace kavo::tool
