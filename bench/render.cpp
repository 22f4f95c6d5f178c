// Drawing a picture into a PNG at a fixed canvas, the whole job (read, play, encode, write), on
// a large generated EMF, the same picture as WMF, and the median corpus file. Counters: records
// and input bytes per second, and the peak memory of the process beside the canvas and the input
// (goal: the canvas plus at most twice the input). bench/render_others.sh times the other
// renderers on the same files.
//
//   build/bench/bench_render --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "draw/picture.h"
#include "draw/render_file.h"
#include "platform/gdi.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int kWidth = 1600, kHeight = 1200;

// A picture of the mix real drawings have, recorded through the platform's calls: polygons,
// rectangles, ellipses, lines and curves over a 100 x 75 mm frame.
Bytes GeneratedEmf(int groups) {
    const RECT frame{0, 0, 10000, 7500};
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    for (int g = 0; g < groups; ++g) {
        const int x = (g * 37) % 360, y = (g * 53) % 270;
        Rectangle(dc, x, y, x + 20, y + 12);
        Ellipse(dc, x + 5, y + 5, x + 25, y + 19);
        const POINT tri[3] = {{x, y + 30}, {x + 15, y}, {x + 30, y + 30}};
        Polygon(dc, tri, 3);
        MoveToEx(dc, x, y, nullptr);
        LineTo(dc, x + 40, y + 9);
        const POINT curve[4] = {{x, y}, {x + 10, y + 30}, {x + 20, y - 30}, {x + 30, y}};
        PolyBezier(dc, curve, 4);
    }
    HENHMETAFILE h = CloseEnhMetaFile(dc);
    Bytes b(GetEnhMetaFileBits(h, 0, nullptr));
    GetEnhMetaFileBits(h, UINT(b.size()), b.data());
    DeleteEnhMetaFile(h);
    return b;
}

Bytes AsWmf(const Bytes& emf) {
    HENHMETAFILE h = SetEnhMetaFileBits(UINT(emf.size()), emf.data());
    HDC screen = GetDC(nullptr);
    Bytes w(GetWinMetaFileBits(h, 0, nullptr, MM_ANISOTROPIC, screen));
    GetWinMetaFileBits(h, UINT(w.size()), w.data(), MM_ANISOTROPIC, screen);
    ReleaseDC(nullptr, screen);
    DeleteEnhMetaFile(h);
    return w;
}

// The corpus file of median size among those the engine reads.
Bytes MedianCorpusFile(std::string* name) {
    std::vector<std::pair<std::uintmax_t, std::string>> files;
    std::error_code ec;
    for (auto& e : std::filesystem::recursive_directory_iterator(KAVO_CORPUS_DIR, ec)) {
        if (!e.is_regular_file()) continue;
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (ext == ".emf" || ext == ".wmf") files.push_back({e.file_size(), e.path().string()});
    }
    std::sort(files.begin(), files.end());
    for (std::size_t i = files.size() / 2; i < files.size(); ++i) {
        std::ifstream f(files[i].second, std::ios::binary);
        Bytes b((std::istreambuf_iterator<char>(f)), {});
        kavo::draw::Picture p;
        std::string why;
        if (kavo::draw::OpenPicture(b, &p, &why)) {
            *name = files[i].second;
            return b;
        }
    }
    return {};
}

double PeakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

void Render(benchmark::State& state, const Bytes& bytes, std::size_t records) {
    if (bytes.empty()) {
        state.SkipWithError("no input");
        return;
    }
    const std::string out = "/tmp/kavo-bench-render.png";
    for (auto _ : state) {
        kavo::draw::Picture p;
        std::string why;
        if (!kavo::draw::OpenPicture(bytes, &p, &why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        kavo::draw::RenderSettings s;
        s.width = kWidth;
        s.height = kHeight;
        s.exact = std::getenv("KAVO_BENCH_EXACT") != nullptr;
        if (kavo::draw::RenderToFile(p, s, kavo::draw::OutputFormat::Png, out, &why) !=
            kavo::draw::RenderResult::Ok) {
            state.SkipWithError(why.c_str());
            return;
        }
    }
    std::remove(out.c_str());
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes.size()));
    state.counters["records/s"] =
        benchmark::Counter(double(records) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["input MiB"] = bytes.size() / 1048576.0;
    state.counters["canvas MiB"] = kWidth * kHeight * 4 / 1048576.0;
    state.counters["peak MiB"] = PeakMiB();
}

void Save(const char* name, const Bytes& b) {
    // KAVO_BENCH_WRITE=DIR keeps the generated pictures, for render_others.sh.
    const char* dir = std::getenv("KAVO_BENCH_WRITE");
    if (!dir) return;
    std::ofstream(std::string(dir) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

const Bytes& Emf() {
    static const Bytes b = [] {
        Bytes e = GeneratedEmf(40000);
        Save("generated.emf", e);
        return e;
    }();
    return b;
}

void BM_RenderGeneratedEmf(benchmark::State& state) {
    Render(state, Emf(), 40000 * 6);
}
void BM_RenderGeneratedWmf(benchmark::State& state) {
    static const Bytes w = [] {
        Bytes b = AsWmf(Emf());
        Save("generated.wmf", b);
        return b;
    }();
    Render(state, w, 40000 * 6);
}
void BM_RenderMedianCorpusFile(benchmark::State& state) {
    static std::string name;
    static const Bytes b = MedianCorpusFile(&name);
    state.SetLabel(name.substr(name.rfind('/') + 1));
    Render(state, b, 1);
}

BENCHMARK(BM_RenderGeneratedEmf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderGeneratedWmf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderMedianCorpusFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
