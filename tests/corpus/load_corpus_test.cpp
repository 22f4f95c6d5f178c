// Loading the real-world corpus and broken copies of valid files: every load answers RCOK or
// BADI, a file and the same bytes in memory load alike, and nothing is left behind but the
// picture of a page that was added (the sanitizer build checks the reads and the blocks).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "boundary/exports.h"
#include "boundary/image_page.h"
#include "foundation/placeable_header.h"
#include "platform/engine/registry.h"
#include "tests/support/corpus.h"
#include "tests/support/emf_builder.h"
#include "tests/support/test_host.h"
#include "tests/support/wmf_builder.h"

namespace kavo::test {
namespace {

using engine::HandleKind;
using engine::LiveHandleCount;

struct Answer {
    std::uint32_t code = 0;
    bool page = false;
    std::uint32_t width = 0, height = 0;
};

struct Live {
    std::size_t emf = LiveHandleCount(HandleKind::EnhMetaFile);
    std::size_t wmf = LiveHandleCount(HandleKind::MetaFile);
    std::size_t dc = LiveHandleCount(HandleKind::Dc);
    bool operator==(const Live&) const = default;
};

// One load through the module's own entry point, linked in, so that the engine's handle
// registry can show that the load released everything; the page's picture is deleted after.
Answer LoadOnce(const std::string& path, const Bytes* memory) {
    const Live before;
    Answer a;
    {
        HostIo io;
        std::vector<std::uint8_t> copy;
        if (memory) {
            copy = *memory;
            io.memData = copy.data();
            io.memSize = static_cast<std::uint32_t>(copy.size());
        }
        a.code = LoadImageData(path.c_str(), &io, nullptr);
        EXPECT_LE(io.pages.count, 1u);
        if (io.pages.count == 1) {
            ImagePage* page = io.pages.data[0];
            a.page = true;
            a.width = page->width;
            a.height = page->height;
            EXPECT_NE(page->emf, nullptr);
            DeleteEnhMetaFile(page->emf);
        }
    }
    EXPECT_TRUE(Live() == before) << "a load left a handle behind";
    EXPECT_TRUE(a.code == RCOK || a.code == BADI) << ResultCodeName(a.code);
    EXPECT_EQ(a.page, a.code == RCOK);
    return a;
}

Answer LoadBytes(const Bytes& bytes) {
    if (bytes.empty()) return LoadOnce(WriteTempFile("load_corpus_empty", bytes), nullptr);
    return LoadOnce("", &bytes);
}

TEST(LoadCorpus, EveryFileLoadsOrAnswersBadiAlikeFromFileAndMemory) {
    const std::vector<CorpusFile> files = CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << CorpusDir();
    int loaded = 0;
    for (const CorpusFile& f : files) {
        SCOPED_TRACE(f.relative);
        const Bytes bytes = ReadFileBytes(f.path);
        if (bytes.empty()) continue;  // memSize 0 would mean the path
        const Answer fromFile = LoadOnce(f.path, nullptr);
        const Answer fromMemory = LoadOnce("", &bytes);
        EXPECT_EQ(fromFile.code, fromMemory.code);
        EXPECT_EQ(fromFile.width, fromMemory.width);
        EXPECT_EQ(fromFile.height, fromMemory.height);
        if (fromFile.code == RCOK) ++loaded;
    }
    // Most of the corpus is sound; a loader that refused everything would still answer BADI.
    EXPECT_GT(loaded, static_cast<int>(files.size()) / 2);
}

// Where a file's record frames are: offsets of each record's size field, and how it counts.
struct Frames {
    std::vector<std::size_t> sizeFields;
    bool words = false;  // WMF sizes count 16-bit words
};

Frames FramesOf(const Bytes& b) {
    Frames f;
    auto le32 = [&](std::size_t at) { return Peek32(b, at); };
    if (b.size() >= 8 && le32(0) == 1) {  // EMR_HEADER
        std::size_t at = 0;
        while (at + 8 <= b.size() && f.sizeFields.size() < 4096) {
            const std::uint32_t size = le32(at + 4);
            if (size < 8 || size % 4) break;
            f.sizeFields.push_back(at + 4);
            at += size;
        }
        return f;
    }
    f.words = true;
    std::size_t at =
        (b.size() >= 4 && le32(0) == gen::kPlaceableKey) ? gen::kPlaceableHeaderBytes : 0;
    if (at + 18 > b.size()) return f;
    at += 18;
    while (at + 6 <= b.size() && f.sizeFields.size() < 4096) {
        const std::uint64_t size = std::uint64_t{le32(at)} * 2;
        if (size < 6) break;
        f.sizeFields.push_back(at);
        at += size;
    }
    return f;
}

// Copies of a valid file cut short, and with record sizes made zero, tiny, huge or off by one
// unit, in the first records, a middle one and the last.
std::vector<std::pair<std::string, Bytes>> BrokenCopies(const Bytes& good) {
    std::vector<std::pair<std::string, Bytes>> out;
    const std::size_t n = good.size();
    for (std::size_t length : {std::size_t{0}, std::size_t{3}, std::size_t{4}, std::size_t{17},
                               std::size_t{21}, std::size_t{22}, std::size_t{39}, std::size_t{99},
                               std::size_t{100}, n / 2, n - 6, n - 4, n - 2, n - 1}) {
        if (length >= n) continue;
        out.push_back(
            {"cut to " + std::to_string(length), Bytes(good.begin(), good.begin() + length)});
    }
    const Frames frames = FramesOf(good);
    const std::size_t count = frames.sizeFields.size();
    std::vector<std::size_t> picked;
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{2}, count / 2, count - 1}) {
        if (i < count && (picked.empty() || picked.back() != i)) picked.push_back(i);
    }
    for (std::size_t i : picked) {
        const std::size_t at = frames.sizeFields[i];
        const std::uint32_t size = Peek32(good, at);
        const std::uint32_t unit = frames.words ? 1 : 4;
        for (std::uint32_t v : {0u, 1u, size - unit, size + unit, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            Bytes copy = good;
            if (frames.words) {
                Poke16(copy, at, static_cast<std::uint16_t>(v));
                Poke16(copy, at + 2, static_cast<std::uint16_t>(v >> 16));
            } else {
                Poke32(copy, at, v);
            }
            out.push_back({"record " + std::to_string(i) + " size " + std::to_string(v), copy});
        }
    }
    return out;
}

Bytes BuiltEmf() {
    EmfBuilder b;
    b.Frame(0, 0, 0, 0).Bounds(0, 0, 100, 50);
    b.Add(EMR_MOVETOEX, Payload().Pt(0, 0));
    b.Add(EMR_LINETO, Payload().Pt(100, 50));
    b.Add(EMR_POLYGON16, Payload().Rect(0, 0, 10, 10).U32(3).Pt16(0, 0).Pt16(10, 0).Pt16(0, 10));
    return b.Build();
}

Bytes BuiltWmf() {
    return WmfBuilder()
        .SetWindowExt(200, 100)
        .CreatePen(0, 1, 0)
        .SelectObject(0)
        .Rectangle(0, 0, 200, 100)
        .Polyline({{0, 0}, {50, 50}, {100, 0}})
        .Build();
}

TEST(LoadCorpus, BrokenCopiesOfValidFilesLoadOrAnswerBadi) {
    std::vector<std::pair<std::string, Bytes>> originals = {
        {"built.emf", BuiltEmf()},
        {"built.wmf", BuiltWmf()},
        {"built.apm", Placeable(BuiltWmf(), 0, 0, 200, 100, 1440)},
    };
    // A sample of the corpus's sound files of each kind, so that real record streams are cut.
    int taken[3] = {0, 0, 0};
    for (const CorpusFile& f : CorpusFiles()) {
        const int k = f.kind == "emf" ? 0 : f.kind == "wmf" ? 1 : f.kind == "apm" ? 2 : -1;
        if (k < 0 || f.malformed != "no" || taken[k] >= 6) continue;
        Bytes bytes = ReadFileBytes(f.path);
        if (bytes.empty() || bytes.size() > (1u << 20)) continue;
        ++taken[k];
        originals.push_back({f.relative, std::move(bytes)});
    }
    for (const auto& [name, good] : originals) {
        SCOPED_TRACE(name);
        ASSERT_EQ(ResultCodeName(LoadBytes(good).code), std::string("RCOK"));
        for (const auto& [what, broken] : BrokenCopies(good)) {
            SCOPED_TRACE(what);
            LoadBytes(broken);
        }
    }
}

}  // namespace
}  // namespace kavo::test
