// The test host's FilterRegistrar: makes records the way a host does (operator new, four
// character arrays, a module handle) and keeps a copy of every call.
#include <dlfcn.h>

#include <cstring>

#include "tests/support/test_host.h"

namespace kavo::test {
namespace {

// Shared by the whole process, because a registrar is a plain function and has no object to keep
// its calls in. It lasts from one test to the next until Reset().
struct RegistrarState {
    std::vector<RegistrarCall> calls;
    std::string modulePath;
    int nullOnCall = 0;
};

RegistrarState& State() {
    static RegistrarState state;
    return state;
}

void Fill(gen::array<char>& array, const char* bytes, std::uint32_t length) {
    // Room must exist before the copy. A length of 0 skips memcpy, which must not be given a null
    // pointer even for no bytes.
    array.reserve(length);
    if (length) std::memcpy(array.data, bytes, length);
    array.count = length;
}

void FillText(gen::array<char>& array, const char* text) {
    Fill(array, text, static_cast<std::uint32_t>(std::strlen(text)) + 1);  // with its NUL
}

FilterRecord* Register(std::uint32_t formatId, std::uint32_t headerBytes,
                       std::uint32_t patternLength, const char* pattern, const char* extension,
                       const char* filter, const char* moduleName) {
    RegistrarState& state = State();
    RegistrarCall call;
    call.formatId = formatId;
    call.headerBytes = headerBytes;
    // The pattern comes with its length and may contain zero bytes; the other texts end at their
    // NUL.
    call.pattern.assign(pattern, patternLength);
    call.extension = extension;
    call.filter = filter;
    call.moduleName = moduleName;
    state.calls.push_back(call);
    // The call is recorded before it is refused, so Calls() includes it. Calls count from 1: with
    // 2 the second one gets null, and the default 0 matches none.
    if (state.nullOnCall == static_cast<int>(state.calls.size())) return nullptr;

    auto* record = new FilterRecord;
    record->formatId = formatId;
    record->headerBytes = headerBytes;
    Fill(record->pattern, pattern, patternLength);
    FillText(record->extension, extension);
    FillText(record->filter, filter);
    FillText(record->moduleName, moduleName);
    if (!state.modulePath.empty()) {
        // RTLD_NOLOAD loads nothing: it gives a further reference to a module that is already
        // loaded, or null if it is not.
        record->module = dlopen(state.modulePath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    }
    return record;
}

}  // namespace

FilterRegistrar Registrar::Function() {
    return Register;
}

void Registrar::Reset() {
    // Also clears the module path and the planned refusal, so set those after this call.
    State() = RegistrarState{};
}

void Registrar::SetModuleToReference(const std::string& path) {
    State().modulePath = path;
}

void Registrar::ReturnNullOnCall(int n) {
    State().nullOnCall = n;
}

const std::vector<RegistrarCall>& Registrar::Calls() {
    // This is the live list: later registrations add to it and Reset() empties it.
    return State().calls;
}

std::unique_ptr<FilterList> MakeFilterList(std::uint32_t growBy) {
    return std::make_unique<FilterList>(0, growBy, true);
}

}  // namespace kavo::test
