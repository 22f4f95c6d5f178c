// The host's registration record and the registrar that makes it. The module only stores the
// records the registrar returns; what it relies on for destroying them is that a record begins
// with four character arrays and a module handle, and is allocated with operator new.
#pragma once

#include <dlfcn.h>

#include <cstdint>

#include "boundary/pointer_list.h"
#include "foundation/array.h"
#include "foundation/boundary.h"

// A loaded module, as dlopen returns it. Releasing it drops one reference.
using HMODULE = void*;
inline int FreeLibrary(HMODULE module) {
    return dlclose(module) == 0;
}

struct KAVO_BOUNDARY FilterRecord {
    FilterRecord() = default;
    FilterRecord(const FilterRecord&) = delete;
    FilterRecord& operator=(const FilterRecord&) = delete;
    // The handle goes first; the arrays then go from the last to the first.
    ~FilterRecord() {
        if (module) FreeLibrary(module);
    }

    gen::array<char> pattern;     // the pattern bytes (they contain zeros)
    gen::array<char> extension;   // "wmf", NUL-terminated
    gen::array<char> filter;      // "|WMF - Windows Metafile|*.wmf", NUL-terminated
    gen::array<char> moduleName;  // "kavo", NUL-terminated
    HMODULE module = nullptr;     // released with FreeLibrary when the record is destroyed
    // The registrar's own fields.
    std::uint32_t formatId = 0;
    std::uint32_t headerBytes = 0;  // leading file bytes the pattern describes
};

// Arguments in this order: format id, leading bytes the pattern covers, pattern length, pattern
// bytes, extension (no dot), file-dialog filter, module name. Returns a record made with new.
using FilterRegistrar = FilterRecord* (*)(std::uint32_t formatId, std::uint32_t headerBytes,
                                          std::uint32_t patternLength, const char* pattern,
                                          const char* extension, const char* filter,
                                          const char* moduleName);

using FilterList = PointerList<FilterRecord>;
