// The module's outer surface as a host sees it: exactly four functions, and the shared classes'
// vtables and type information, which make the module's dynamic_cast of host objects work.
#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <set>
#include <string>

#include "gtest/gtest.h"
#include "tests/support/test_host.h"

namespace {

std::string Demangle(const std::string& name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(
        abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), std::free);
    return status == 0 && text ? text.get() : name;
}

// The defined dynamic symbols of a shared library, demangled; empty when nm cannot run.
std::set<std::string> DefinedDynamicSymbols(const std::string& library) {
    std::set<std::string> names;
    const std::string command = "nm -D --defined-only '" + library + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return names;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        const auto space = s.rfind(' ');
        if (space != std::string::npos) names.insert(Demangle(s.substr(space + 1)));
    }
    pclose(pipe);
    return names;
}

const std::regex& SharedClassSymbol() {
    static const std::regex pattern(
        R"(^(vtable for |typeinfo for |typeinfo name for )(glib::\w+|gen::\w+(<.*>)?|)"
        R"(PointerList<.*>|FilterRecord|ImagePage|ImageBitmap|ProgressRecord)$)");
    return pattern;
}

TEST(Exports, DynamicSymbolTableHoldsTheFourFunctionsAndSharedClassesOnly) {
    const auto symbols = DefinedDynamicSymbols(KAVO_MODULE_PATH);
    ASSERT_FALSE(symbols.empty()) << "nm gave nothing for " << KAVO_MODULE_PATH;
    for (const char* f : {"GetFilterInfo", "GetFileInfo", "LoadImageData", "SaveImageData"}) {
        EXPECT_EQ(symbols.count(f), 1u) << f << " is not exported";
    }
    for (const std::string& s : symbols) {
        if (s == "GetFilterInfo" || s == "GetFileInfo" || s == "LoadImageData" ||
            s == "SaveImageData") {
            continue;
        }
        EXPECT_TRUE(std::regex_match(s, SharedClassSymbol())) << "exported: " << s;
    }
    // What the module's own dynamic_cast and the host's delete of a descriptor need.
    EXPECT_EQ(symbols.count("typeinfo for glib::BaseFormatDesc"), 1u);
    EXPECT_EQ(symbols.count("typeinfo for glib::WMFInfo"), 1u);
    EXPECT_EQ(symbols.count("vtable for glib::WMFInfo"), 1u);
}

TEST(Exports, FunctionsResolveByTheirPlainNames) {
    kavo::test::LoadedModule module;
    ASSERT_TRUE(module.loaded()) << module.error();
    EXPECT_NE(module.GetFilterInfo, nullptr);
    EXPECT_NE(module.GetFileInfo, nullptr);
    EXPECT_NE(module.LoadImageData, nullptr);
    EXPECT_NE(module.SaveImageData, nullptr);
    EXPECT_EQ(module.Symbol("ReadFileInfo"), nullptr);
    EXPECT_EQ(module.Symbol("_Z12ReadFileInfoP7VStreamPN4glib7WMFInfoE"), nullptr);
}

// A host's own options class, unknown to the module.
class HostOptions : public glib::BaseFormatDesc {
  public:
    HostOptions() : glib::BaseFormatDesc(FORMAT_EMF) {}
    int extra = 7;
};

class HostSave : public glib::WMFSave {
  public:
    HostSave() : glib::WMFSave(FORMAT_APM) {}
};

TEST(Exports, ModuleCastsTheHostsOptionObjects) {
    kavo::test::TestHooksModule module;
    ASSERT_TRUE(module.loaded()) << module.error();
    glib::WMFLoad load;
    glib::WMFSave save(FORMAT_WMF);
    HostOptions other;
    HostSave derivedSave;
    EXPECT_EQ(module.CastOptions(&load), 1);
    EXPECT_EQ(module.CastOptions(&save), 2);
    EXPECT_EQ(module.CastOptions(&derivedSave), 2);  // a host subclass is still a WMFSave
    EXPECT_EQ(module.CastOptions(&other), 0);
    EXPECT_EQ(module.CastOptions(nullptr), 0);
}

}  // namespace
