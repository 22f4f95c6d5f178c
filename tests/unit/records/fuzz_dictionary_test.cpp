// The fuzzing dictionaries name every record type of the lists, with the type's bytes as the
// file stores them, so that a type added to a list reaches the fuzzers too.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <string>

#include "platform/emf/emf_records.h"
#include "platform/wmf/wmf_catalogue.h"

namespace {

// name -> value of a libFuzzer dictionary: lines name="value" with \xHH, \\ and \" escapes.
std::map<std::string, std::string> ReadDictionary(const std::string& file) {
    std::map<std::string, std::string> out;
    // The path starts at the source tree, so the test finds the dictionaries from whatever
    // directory it runs in.
    std::ifstream in(std::string(KAVO_SOURCE_DIR) + "/fuzz/dict/" + file);
    // A failure here does not end the function: a file that cannot be opened yields an empty map,
    // and the lookups in the test then fail too.
    EXPECT_TRUE(in) << file;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t eq = line.find("=\"");
        if (line.empty() || line[0] == '#' || eq == std::string::npos || line.back() != '"') {
            continue;
        }
        std::string value;
        // The value starts two characters past eq and ends before the closing quote.
        for (std::size_t i = eq + 2; i + 1 < line.size(); ++i) {
            // A backslash directly before the closing quote has nothing left to escape and is kept
            // as it stands.
            if (line[i] != '\\' || i + 2 >= line.size()) {
                value += line[i];
            } else if (line[i + 1] == 'x' && i + 3 < line.size()) {
                // For \x4B the two digits give the byte 0x4B; adding 3 here and 1 in the loop
                // steps over all four characters.
                value += static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16));
                i += 3;
            } else {
                value += line[++i];
            }
        }
        // A name that appears twice keeps its last value.
        out[line.substr(0, eq)] = value;
    }
    return out;
}

// "EMR_POLYGON16" -> "emr_polygon16"
std::string EntryName(const char* name) {
    std::string s(name);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Lowest byte first: 0x0213 in two bytes gives 13 02, and in four bytes 13 02 00 00.
std::string LittleEndian(std::uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

TEST(FuzzDictionary, NamesEveryRecordTypeWithItsBytes) {
    const auto emf = ReadDictionary("emf.dict");
    const auto wmf = ReadDictionary("wmf.dict");
    const auto all = ReadDictionary("all.dict");
    for (const kavo::emf::RecordInfo& info : kavo::emf::kRecordTable) {
        if (!info.name) continue;
        const std::string key = EntryName(info.name), bytes = LittleEndian(info.type, 4);
        for (const auto* dict : {&emf, &all}) {
            const auto it = dict->find(key);
            // The assertion ends the test, since the next line dereferences the iterator.
            ASSERT_NE(it, dict->end()) << key;
            EXPECT_EQ(it->second, bytes) << key;
        }
    }
    std::size_t count = 0;
    const kavo::wmf::RecordInfo* records = kavo::wmf::Records(&count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string key = EntryName(records[i].name);
        const std::string bytes = LittleEndian(records[i].function, 2);
        for (const auto* dict : {&wmf, &all}) {
            const auto it = dict->find(key);
            ASSERT_NE(it, dict->end()) << key;
            EXPECT_EQ(it->second, bytes) << key;
        }
    }
}

}  // namespace
