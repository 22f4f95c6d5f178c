// The engine on several threads at once: different pictures converted in parallel, one handle
// used by one thread while the others create and delete theirs, and one handle deleted by many
// threads at once. Under ThreadSanitizer any race is a report, and a report fails the run.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/engine/registry.h"
#include "platform/gdi.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int kThreads = 8;

// A small picture that differs with `seed`, so that the threads work on different files.
Bytes Picture(int seed) {
    RECT frame{0, 0, 1000 + 100 * seed, 800 + 50 * seed};
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    if (!dc) return {};
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 100 + seed, 100, nullptr);
    SetViewportExtEx(dc, 200, 200 + seed, nullptr);
    const POINT pts[] = {{0, 0}, {10 * seed, 20}, {30, 40 + seed}, {5, 60}};
    Rectangle(dc, seed, seed, 50 + seed, 40);
    Polygon(dc, pts, 4);
    PolyBezier(dc, pts, 4);
    HENHMETAFILE h = CloseEnhMetaFile(dc);
    if (!h) return {};
    Bytes bytes(GetEnhMetaFileBits(h, 0, nullptr));
    GetEnhMetaFileBits(h, bytes.size(), bytes.data());
    DeleteEnhMetaFile(h);
    return bytes;
}

// EMF -> WMF -> EMF and a playback into a new recording; true when every step answered.
bool ConvertBothWays(const Bytes& emf) {
    HENHMETAFILE h = SetEnhMetaFileBits(emf.size(), emf.data());
    if (!h) return false;
    HDC ref = CreateCompatibleDC(nullptr);
    UINT n = GetWinMetaFileBits(h, 0, nullptr, MM_ANISOTROPIC, ref);
    Bytes wmf(n);
    bool ok = n != 0 && GetWinMetaFileBits(h, n, wmf.data(), MM_ANISOTROPIC, ref) == n;
    METAFILEPICT pict{MM_ISOTROPIC, 0, 0, nullptr};
    HENHMETAFILE back = ok ? SetWinMetaFileBits(n, wmf.data(), nullptr, &pict) : nullptr;
    ok = ok && back != nullptr;
    RECT frame{0, 0, 2000, 2000};
    HDC rec = CreateEnhMetaFileA(ref, nullptr, &frame, nullptr);
    RECT target{0, 0, 300, 200};
    ok = ok && PlayEnhMetaFile(rec, h, &target);
    HENHMETAFILE played = CloseEnhMetaFile(rec);
    ok = ok && played != nullptr && GetEnhMetaFileBits(played, 0, nullptr) > 0;
    DeleteEnhMetaFile(played);
    DeleteEnhMetaFile(back);
    DeleteDC(ref);
    DeleteEnhMetaFile(h);
    return ok;
}

template <class Fn>
void OnThreads(int n, Fn fn) {
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i) threads.emplace_back(fn, i);
    for (auto& t : threads) t.join();
}

TEST(EngineThreads, DifferentPicturesConvertInParallel) {
    std::vector<Bytes> pictures;
    for (int i = 0; i < kThreads; ++i) pictures.push_back(Picture(i));
    for (const auto& p : pictures) ASSERT_FALSE(p.empty());
    const auto before = kavo::engine::LiveHandleCount(kavo::engine::HandleKind::EnhMetaFile);

    std::atomic<int> failures{0};
    OnThreads(kThreads, [&](int i) {
        for (int round = 0; round < 20; ++round)
            if (!ConvertBothWays(pictures[(i + round) % kThreads])) ++failures;
    });
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(kavo::engine::LiveHandleCount(kavo::engine::HandleKind::EnhMetaFile), before);
}

TEST(EngineThreads, OneHandleInUseWhileOthersComeAndGo) {
    const Bytes shared = Picture(3);
    HENHMETAFILE h = SetEnhMetaFileBits(shared.size(), shared.data());
    ASSERT_NE(h, nullptr);

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread user([&] {
        // The one user of `h`: its bits and header stay what they were whatever the others do.
        while (!stop.load()) {
            Bytes bits(GetEnhMetaFileBits(h, 0, nullptr));
            if (bits.size() != shared.size() ||
                GetEnhMetaFileBits(h, bits.size(), bits.data()) != bits.size() || bits != shared)
                ++wrong;
            ENHMETAHEADER header;
            if (GetEnhMetaFileHeader(h, sizeof header, &header) == 0) ++wrong;
        }
    });
    OnThreads(kThreads - 1, [&](int i) {
        const Bytes mine = Picture(i);
        for (int round = 0; round < 200; ++round) {
            HENHMETAFILE own = SetEnhMetaFileBits(mine.size(), mine.data());
            if (!own || !DeleteEnhMetaFile(own) || DeleteEnhMetaFile(own)) ++wrong;
        }
    });
    stop = true;
    user.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(DeleteEnhMetaFile(h));
}

TEST(EngineThreads, OneHandleDeletedByManyThreadsIsDeletedOnce) {
    for (int round = 0; round < 50; ++round) {
        const Bytes picture = Picture(round % 5);
        HENHMETAFILE h = SetEnhMetaFileBits(picture.size(), picture.data());
        ASSERT_NE(h, nullptr);
        std::atomic<int> deleted{0};
        OnThreads(kThreads, [&](int i) {
            // Half the threads read the handle while the others race to delete it: readers get
            // the bits or a refusal, never a freed object.
            if (i % 2) {
                Bytes bits(picture.size());
                UINT n = GetEnhMetaFileBits(h, bits.size(), bits.data());
                if (n != 0 && (n != picture.size() || bits != picture)) deleted += 1000;
            } else if (DeleteEnhMetaFile(h)) {
                ++deleted;
            }
        });
        ASSERT_EQ(deleted.load(), 1) << "round " << round;
    }
}

}  // namespace
