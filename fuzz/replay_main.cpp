// kavo_fuzz_replay TARGET FILE...: runs one fuzz target over files, for the hostile-input tier
// and for reproducing a finding under any build (gcc, sanitizers, valgrind).
// Exit status: 0 when kavo took every file, 1 when it refused one (its documented failure
// answer), 2 for a usage or read error; a broken promise aborts.
#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz/target.h"

static bool ReadWhole(const char* path, std::vector<std::uint8_t>* out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::uint8_t buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

int main(int argc, char** argv) {
    using namespace kavo::fuzz;
    const Target* target = argc >= 2 ? FindTarget(argv[1]) : nullptr;
    if (!target) {
        std::fprintf(stderr, "usage: kavo_fuzz_replay TARGET FILE...\ntargets:");
        for (int i = 0; i < TargetCount(); ++i) std::fprintf(stderr, " %s", TargetAt(i).name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        std::vector<std::uint8_t> bytes;
        if (!ReadWhole(argv[i], &bytes)) {
            std::fprintf(stderr, "kavo_fuzz_replay: cannot read %s\n", argv[i]);
            return 2;
        }
        // An empty vector's data() may be null; targets get a valid pointer either way.
        static const std::uint8_t kNothing = 0;
        Verdict v = target->run(bytes.empty() ? &kNothing : bytes.data(), bytes.size());
        if (v == Verdict::Refused) {
            std::fprintf(stderr, "%s: refused by %s\n", argv[i], target->name);
            status = 1;
        }
    }
    return status;
}
