// The real-world corpus beside the project (../shared/corpus), for the corpus tier and the
// interoperability tests. Tests skip cleanly when it is absent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kavo::test {

struct CorpusFile {
    std::string path;      // absolute
    std::string relative;  // as MANIFEST.tsv names it
    std::string kind;      // wmf, apm, emf, other
    std::string malformed; // no, quirk, yes
};

// The corpus folder, or "" when it is not there. KAVO_CORPUS overrides the built-in location.
std::string CorpusDir();
// Every file the manifest lists, in manifest order; empty when there is no corpus.
std::vector<CorpusFile> CorpusFiles();
// A whole file's bytes; empty when it cannot be read.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);

}  // namespace kavo::test
