// kavo dump FILE...: lists the records of metafiles, one line per record.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/inspect.h"
#include "tools/command.h"

namespace {

bool ReadWhole(const char* path, std::vector<std::uint8_t>* bytes) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::uint8_t buf[1 << 16];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes->insert(bytes->end(), buf, buf + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

int RunDump(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kavo dump FILE...\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        std::vector<std::uint8_t> bytes;
        if (!ReadWhole(argv[i], &bytes)) {
            std::fprintf(stderr, "kavo dump: cannot read %s\n", argv[i]);
            status = 1;
            continue;
        }
        std::string out;
        if (argc > 2) out += std::string("== ") + argv[i] + "\n";
        const bool sound = kavo::inspect::DumpMetafile(bytes.data(), bytes.size(), &out);
        std::fwrite(out.data(), 1, out.size(), stdout);
        if (!sound) status = 1;
    }
    return status;
}

const kavo::tool::Registration reg{"dump", "FILE...", "list the records of metafiles", RunDump};

}  // namespace
