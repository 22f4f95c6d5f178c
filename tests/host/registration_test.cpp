/*
 * Calls the module's GetFilterInfo with a recording Registrar callback and a host-side filter
 * list, then checks the recorded arguments and the records appended. Registrar's recordings are
 * shared by the tests, so it is reset before and after each one. The tests of a full list fill it
 * by a first call, set its capacity, and call again to see it grow or refuse.
 */
#include <dlfcn.h>

#include <string>

#include "gtest/gtest.h"
#include "tests/support/test_host.h"

namespace {

using kavo::test::Registrar;

class Registration : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(module.loaded()) << module.error();
        Registrar::Reset();
    }
    void TearDown() override { Registrar::Reset(); }
    kavo::test::LoadedModule module;
};

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a plain char may be negative from 0x80 up and would then index outside
    // digits.
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST_F(Registration, ThreeFormatsInOrderWithExactPatterns) {
    auto list = kavo::test::MakeFilterList();
    EXPECT_EQ(module.GetFilterInfo(Registrar::Function(), list.get()), 3);
    ASSERT_EQ(list->count, 3u);

    struct Expected {
        std::uint32_t formatId, headerBytes;
        const char* pattern;
        const char* extension;
        const char* filter;
    };
    const Expected expected[] = {
        {FORMAT_WMF, 22, "7B 00 2C 01 7D 00 09 00 2A 31 36 3F 2A 32 00", "wmf",
         "|WMF - Windows Metafile|*.wmf"},
        {FORMAT_APM, 6, "D7 CD C6 9A 2A 32 00", "apm", "|APM - Aldus Metafile|*.apm"},
        {FORMAT_EMF, 60, "01 2A 33 00 2A 33 36 3F 20 45 4D 46 2A 31 34 3F 00 00", "emf",
         "|EMF - Enhanced Metafile|*.emf"},
    };
    const auto& calls = Registrar::Calls();
    ASSERT_EQ(calls.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].extension);
        EXPECT_EQ(calls[i].formatId, expected[i].formatId);
        EXPECT_EQ(calls[i].headerBytes, expected[i].headerBytes);
        EXPECT_EQ(Hex(calls[i].pattern), expected[i].pattern);
        EXPECT_EQ(calls[i].extension, expected[i].extension);
        EXPECT_EQ(calls[i].filter, expected[i].filter);
        EXPECT_EQ(calls[i].moduleName, "kavo");
        // The records stand in the list in the same order.
        EXPECT_EQ(list->at(i)->formatId, expected[i].formatId);
    }
}

// The notation's elements add up to the leading bytes each pattern describes.
TEST_F(Registration, PatternsCoverTheirHeaderBytes) {
    auto list = kavo::test::MakeFilterList();
    module.GetFilterInfo(Registrar::Function(), list.get());
    for (const auto& call : Registrar::Calls()) {
        SCOPED_TRACE(call.extension);
        std::uint32_t covered = 0;
        const std::string& p = call.pattern;
        // Takes one element a turn: an optional * with a decimal count, then a single byte or a
        // braced group that counts as one. The APM pattern has four plain bytes and *2 before a
        // zero byte, 4 + 2 = 6; the WMF pattern gives 1 + 3 + 16 + 2 = 22.
        for (std::size_t i = 0; i < p.size();) {
            std::uint32_t repeat = 1;
            if (p[i] == '*') {
                repeat = 0;
                for (++i; i < p.size() && p[i] >= '0' && p[i] <= '9'; ++i) {
                    repeat = repeat * 10 + (p[i] - '0');
                }
            }
            // A count with no element after it would otherwise make p[i] below run off the
            // pattern.
            ASSERT_LT(i, p.size());
            if (p[i] == '{') {
                i = p.find('}', i);
                ASSERT_NE(i, std::string::npos);
            }
            ++i;
            covered += repeat;
        }
        EXPECT_EQ(covered, call.headerBytes);
    }
}

TEST_F(Registration, AppendsBehindExistingRecordsAndGrowsAFullList) {
    auto list = kavo::test::MakeFilterList(/*growBy=*/5);
    module.GetFilterInfo(Registrar::Function(), list.get());
    kavo::test::SetCapacity(*list, 4);  // 3 of 4 slots in use: the second append fills it
    EXPECT_EQ(module.GetFilterInfo(Registrar::Function(), list.get()), 6);
    EXPECT_EQ(list->count, 6u);
    // The first append takes the fourth slot, the next enlarges the block by growBy, 4 + 5 = 9,
    // and the third fits without growing.
    EXPECT_EQ(list->capacity, 9u);
    EXPECT_EQ(list->at(3)->formatId, FORMAT_WMF);
    EXPECT_EQ(list->at(5)->formatId, FORMAT_EMF);
}

TEST_F(Registration, NullRecordsAreAppendedAsReturned) {
    auto list = kavo::test::MakeFilterList();
    // Calls count from 1, so this null lands at index 1, and it still adds to the count of 3.
    Registrar::ReturnNullOnCall(2);
    EXPECT_EQ(module.GetFilterInfo(Registrar::Function(), list.get()), 3);
    EXPECT_NE(list->at(0), nullptr);
    EXPECT_EQ(list->at(1), nullptr);
    EXPECT_NE(list->at(2), nullptr);
}

// A full list with growBy 0 cannot take a record; the module releases it instead of writing
// past the block, and the count it answers is the list's real count.
TEST_F(Registration, ListThatCannotGrowKeepsItsRecords) {
    auto list = kavo::test::MakeFilterList();
    module.GetFilterInfo(Registrar::Function(), list.get());
    kavo::test::SetCapacity(*list, 4);
    list->growBy = 0;
    // WMF takes the one free slot; APM and EMF then find the list full, so the answer is 4 rather
    // than 6.
    EXPECT_EQ(module.GetFilterInfo(Registrar::Function(), list.get()), 4);
    EXPECT_EQ(list->count, 4u);
    EXPECT_EQ(list->capacity, 4u);
    EXPECT_EQ(list->at(3)->formatId, FORMAT_WMF);
}

// Each record holds a reference to the module, and dropping the list releases every one: once
// the host's own handle goes too, the module is unloaded.
TEST(RegistrationRecords, ReleaseTheirModuleHandle) {
    Registrar::Reset();
    Registrar::SetModuleToReference(KAVO_MODULE_PATH);
    {
        kavo::test::LoadedModule module;
        ASSERT_TRUE(module.loaded()) << module.error();
        // Declared after module and so destroyed before it: the records drop their references
        // first, then the host's own handle closes.
        auto list = kavo::test::MakeFilterList();
        module.GetFilterInfo(Registrar::Function(), list.get());
        for (std::uint32_t i = 0; i < list->count; ++i) EXPECT_NE(list->at(i)->module, nullptr);
    }
    Registrar::Reset();
    // RTLD_NOLOAD loads nothing and returns a handle only if the library is still resident, so
    // null proves the unload. A handle it does return is one more reference, hence the dlclose.
    void* still = dlopen(KAVO_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(still, nullptr) << "a record kept the module loaded";
    if (still) dlclose(still);
}

}  // namespace
