/*
 * Chooses in Open between passing a path and lending bytes, a choice that Lend and WhyRefused then
 * rely on.
 */
#include "tools/module_input.h"

#include "tools/input_file.h"
#include "tools/report.h"

namespace kavo::tool {

bool ModuleInput::Open(const std::string& path, bool inMemory, std::string* error) {
    path_ = path;
    lent_ = inMemory || IsStdStream(path);
    return lent_ ? ReadInput(path, &bytes_, error) : CheckInputPath(path, error);
}

void ModuleInput::Lend(ToolIo& host) {
    if (lent_) host.ReadFrom(bytes_.data(), static_cast<std::uint32_t>(bytes_.size()));
}

std::string ModuleInput::WhyRefused(const std::string& fallback) {
    std::string error;
    // An input that was only checked by path has no bytes yet, so they are read now for the fault
    // search.
    if (bytes_.empty() && !ReadInput(path_, &bytes_, &error)) return error;
    return InputName(path_) + ": " + kavo::tool::WhyRefused(bytes_, fallback);
}

}  // namespace kavo::tool
