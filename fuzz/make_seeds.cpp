// kavo_fuzz_seeds DIR: writes the seed pictures (seeds.h) as DIR/emf/*.emf, DIR/wmf/*.wmf and
// DIR/apm/*.apm. Exit status 1 when the engine could not make one of them.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "fuzz/seeds.h"

static bool WriteFile(const std::string& path, const kavo::fuzz::Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kavo_fuzz_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    for (const char* sub : {"", "/emf", "/wmf", "/apm"}) mkdir((dir + sub).c_str(), 0777);
    int written = 0, failed = 0;
    for (const auto& seed : kavo::fuzz::MakeSeeds()) {
        const std::string path = dir + "/" + seed.kind + "/" + seed.name;
        if (!seed.bytes.empty() && WriteFile(path, seed.bytes)) {
            ++written;
        } else {
            std::fprintf(stderr, "kavo_fuzz_seeds: could not make %s\n", path.c_str());
            ++failed;
        }
    }
    std::printf("kavo_fuzz_seeds: %d seeds in %s\n", written, dir.c_str());
    return failed ? 1 : 0;
}
