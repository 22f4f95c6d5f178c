// The module's entry points on 8 threads at once, each with its own HostIo and its own file:
// load from memory, save as EMF, WMF and APM into memory, and load each saved file again.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "fuzz/module_host.h"
#include "platform/gdi.h"
#include "tests/support/corpus.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Picture(int seed) {
    RECT frame{0, 0, 2000 + 10 * seed, 1500};
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    const POINT pts[] = {{0, 0}, {40 + seed, 10}, {20, 60}, {5, 30 + seed}};
    Ellipse(dc, seed, 0, 100, 80 + seed);
    Polygon(dc, pts, 4);
    PolyBezier(dc, pts, 4);
    HENHMETAFILE h = CloseEnhMetaFile(dc);
    Bytes bytes(GetEnhMetaFileBits(h, 0, nullptr));
    GetEnhMetaFileBits(h, bytes.size(), bytes.data());
    DeleteEnhMetaFile(h);
    return bytes;
}

// The files of the run: pictures of our own, each also as a WMF, and a few corpus files.
std::vector<Bytes> Files() {
    std::vector<Bytes> files;
    for (int i = 0; i < 4; ++i) {
        files.push_back(Picture(i));
        HENHMETAFILE h = SetEnhMetaFileBits(files.back().size(), files.back().data());
        HDC ref = CreateCompatibleDC(nullptr);
        Bytes wmf(GetWinMetaFileBits(h, 0, nullptr, MM_ANISOTROPIC, ref));
        GetWinMetaFileBits(h, wmf.size(), wmf.data(), MM_ANISOTROPIC, ref);
        DeleteDC(ref);
        DeleteEnhMetaFile(h);
        files.push_back(wmf);
    }
    int taken = 0;
    for (const auto& f : kavo::test::CorpusFiles()) {
        if (f.malformed != "no" || taken >= 8) continue;
        Bytes b = kavo::test::ReadFileBytes(f.path);
        if (b.empty() || b.size() > 200000) continue;
        files.push_back(b);
        ++taken;
    }
    return files;
}

// One round: true when the file loaded, saved in every format and the saves loaded again.
bool LoadSaveReload(const Bytes& file) {
    HostIo io;
    kavo::fuzz::UseMemorySource(&io, file.data(), file.size());
    if (LoadImageData(nullptr, &io, nullptr) != RCOK || io.pages.count != 1) return false;
    bool ok = true;
    for (std::uint32_t format : {FORMAT_EMF, FORMAT_WMF, FORMAT_APM}) {
        HostIo sink;
        sink.memSize = 1;
        sink.pages.ownsElements = false;
        sink.pages.append(io.pages.data[0]);
        glib::WMFSave save(format);
        const std::uint32_t rc = SaveImageData(nullptr, &sink, &save);
        sink.pages.truncate(0);
        Bytes saved = kavo::fuzz::TakeMemorySink(&sink);
        ok = ok && rc == RCOK && kavo::fuzz::LoadFromMemory(saved, nullptr) == RCOK;
    }
    kavo::fuzz::DropPages(&io);
    return ok;
}

TEST(ModuleThreads, LoadConvertAndSaveDifferentFilesOnEightThreads) {
    const std::vector<Bytes> files = Files();
    std::vector<bool> single(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) single[i] = LoadSaveReload(files[i]);

    std::atomic<int> differ{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (std::size_t round = 0; round < 2 * files.size(); ++round) {
                const std::size_t i = (t + round) % files.size();
                if (LoadSaveReload(files[i]) != single[i]) ++differ;
            }
        });
    }
    for (auto& th : threads) th.join();
    // On threads every file gives the answer it gives alone.
    EXPECT_EQ(differ.load(), 0);
    for (std::size_t i = 0; i < 8 && i < files.size(); ++i) EXPECT_TRUE(single[i]) << "file " << i;
}

}  // namespace
