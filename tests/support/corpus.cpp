/*
 * Finds the corpus folder by its MANIFEST.tsv, turns the manifest's rows into a list of files and
 * reads a file's bytes, with a missing folder or unopenable file giving an empty result instead of
 * an error.
 */
#include "tests/support/corpus.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace kavo::test {

std::string CorpusDir() {
    const char* env = std::getenv("KAVO_CORPUS");
    std::string dir = env && *env ? env : KAVO_CORPUS_DIR;
    struct stat st;
    if (stat((dir + "/MANIFEST.tsv").c_str(), &st) != 0) return "";
    return dir;
}

std::vector<CorpusFile> CorpusFiles() {
    std::vector<CorpusFile> files;
    std::string dir = CorpusDir();
    if (dir.empty()) return files;
    std::ifstream manifest(dir + "/MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);  // column names
    while (std::getline(manifest, line)) {
        std::vector<std::string> cols;
        std::stringstream ss(line);
        std::string col;
        while (std::getline(ss, col, '\t')) cols.push_back(col);
        // Column 10 is read below, so a row needs eleven fields. getline yields no field after a
        // final tab, so a row that ends with a blank eleventh column has ten and is left out.
        if (cols.size() < 11) continue;
        files.push_back({dir + "/" + cols[0], cols[0], cols[3], cols[10]});
    }
    return files;
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    std::uint8_t buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

}  // namespace kavo::test
