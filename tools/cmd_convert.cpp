// kavo convert [--to FMT] [--dpi N] IN OUT
// kavo convert --to FMT [-o DIR] [-j N] [--dpi N] IN...
//
// Loads IN through the module's LoadImageData (or, for a PNG, BMP or PNM image, decodes it here
// into a bitmap page of the image's own depth) and writes it through SaveImageData. Like any
// host it reaches the module only through its four exports. The pixels of a page made here are
// the tool's: the page never owns them, so the module never releases them.
//
// OUT is written as a new file renamed over OUT once complete (tools/output_file.h), so a
// failed or interrupted convert leaves OUT, and an IN of the same name, as they were. Several
// inputs are converted on N threads, each into DIR (or beside itself) with the new extension;
// one failure never stops the others.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "boundary/exports.h"
#include "boundary/image_page.h"
#include "boundary/progress_record.h"
#include "tools/check_verdict.h"
#include "tools/command.h"
#include "tools/host_module.h"
#include "tools/image_decode.h"
#include "tools/input_file.h"
#include "tools/module_input.h"
#include "tools/options.h"
#include "tools/output_file.h"
#include "tools/paths.h"
#include "tools/report.h"

namespace kavo::tool {
namespace {

bool OnProgressBar(ProgressRecord* r) {
    if (r->current == -2) {
        std::fprintf(stderr, "\r%-22s [%s] done\n", r->message.c_str(),
                     std::string(30, '#').c_str());
    } else if (r->total) {
        const double f = r->current < 0 ? 0.0 : double(std::uint32_t(r->current)) / r->total;
        const int n = static_cast<int>(f * 30);
        std::fprintf(stderr, "\r%-22s [%s%s] %3d%%", r->message.c_str(),
                     std::string(n, '#').c_str(), std::string(30 - n, '.').c_str(),
                     static_cast<int>(f * 100));
    }
    return true;
}

std::uint32_t FormatId(const std::string& name) {
    return name == "emf" ? FORMAT_EMF : name == "wmf" ? FORMAT_WMF : FORMAT_APM;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string ExtensionOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return Lower(path.substr(dot + 1));
}

// The picture formats that a file name's extension says; "" for any other extension.
std::string FormatOfExtension(const std::string& ext) {
    static const char* const kPictures[] = {"emf", "wmf", "apm", "png", "bmp",
                                             "pnm", "ppm", "pgm", "pbm"};
    for (const char* p : kPictures)
        if (ext == p) return p;
    return "";
}

// Whether an existing regular file starts like a picture kavo reads: a metafile by its first
// four bytes, or an image by its signature.
bool IsPictureFile(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<std::uint8_t> head(64);
    head.resize(std::fread(head.data(), 1, head.size(), f));
    std::fclose(f);
    if (LooksLikeImage(head)) return true;
    if (head.size() < 4) return false;
    const std::uint32_t key = Get32(head.data());
    return key == 0x00090000 || key == 0x00090001 || key == kPlaceableKey || key == 0x00000001;
}

// `--to FMT A B` reads as IN OUT and as a batch of two inputs alike. It is taken as IN OUT
// unless that could destroy what was meant as an input or mislabel the result: B's extension
// names another picture format than FMT (.wmf holds an APM too), or B exists as a picture
// kavo reads. Those are refused with the way to say each meaning; "" when IN OUT is safe.
std::string AmbiguousPair(const std::string& to, const std::string& in, const std::string& out) {
    if (out == "-") return "";
    const std::string named = FormatOfExtension(ExtensionOf(out));
    if (!named.empty() && named != to && !(to == "apm" && named == "wmf")) {
        return "--to " + to + " and OUT " + out + " (a ." + named +
               " name) disagree; to convert both files, say -o DIR";
    }
    if (!IsStdStream(in) && IsPictureFile(out)) {
        std::string how = "; to convert both files, say -o DIR; to replace it, ";
        how += named.empty() ? "remove it first" : "leave out --to (its extension says " + named +
                                                        ") or remove it first";
        return out + " exists and is a picture kavo reads, so it may be meant as an input" + how;
    }
    return "";
}

struct Outcome {
    int code = kExitOk;
    std::string message;  // for a failure: "PATH: reason"
};

Outcome Failure(int code, std::string message) {
    return {code, std::move(message)};
}

// Why SaveImageData answered WERR: the system's reason for the write that failed, which the
// module leaves in errno (0 when no write failed).
std::string WriteFailure(const std::string& out, int err) {
    const std::string name = OutputName(out);
    if (err) return name + ": " + std::strerror(err) + " (WERR)";
    return name + ": the module could not write it (WERR)";
}

struct Conversion {
    const HostModule* module;
    std::uint32_t format;
    double dpi;
    bool progressBar;
};

Outcome ConvertOne(const Conversion& c, const std::string& in, const std::string& out) {
    ModuleInput input;
    std::string error;
    if (!input.Open(in, true, &error)) return Failure(kExitRead, error);

    ToolIo host;
    HostIo& io = host.io;
    DecodedImage image;
    if (LooksLikeImage(input.Bytes())) {
        std::string why;
        if (!DecodeImage(input.Bytes(), &image, &why)) {
            return Failure(kExitRefused, InputName(in) + ": " + why);
        }
        auto* page = new ImagePage(image.width, image.height, nullptr, c.dpi, c.dpi);
        page->bitsPerPixel = image.bitsPerPixel;
        page->pixels = image.pixels.data();
        std::memcpy(page->palette, image.palette, sizeof page->palette);
        io.pages.append(page);
    } else {
        input.Lend(host);
        glib::WMFLoad options;
        options.resolutionX = options.resolutionY = c.dpi;
        std::uint32_t rc = IERR;
        try {
            rc = c.module->LoadImageData(input.NameForModule(), &io, &options);
        } catch (const gen::genlib_error&) {
        }
        if (rc != RCOK || !io.pages.count) {
            if (rc == IERR) return Failure(kExitRefused, InputName(in) + ": out of memory");
            return Failure(kExitRefused,
                           input.WhyRefused("not a WMF, APM or EMF picture, nor a PNG, BMP or "
                                            "PNM image (BADI)"));
        }
        host.ReadFrom(nullptr, 0);  // the save writes to a file, not into the source's block
    }
    // The host's pixels stay the host's: taken off the page before the list drops it.
    struct Unlend {
        ImagePage* page;
        ~Unlend() {
            if (page) page->pixels = nullptr;
        }
    } unlend{image.pixels.empty() ? nullptr : io.pages.at(0)};

    const ImagePage* page = io.pages.at(0);
    if (c.format == FORMAT_APM &&
        (page->width > 32767 || page->height > 32767 || c.dpi >= 65536 || c.dpi < 1)) {
        char why[200];
        std::snprintf(why, sizeof why,
                      ": a placeable header holds at most 32767 x 32767 units at 1 to 65535 units "
                      "per inch; this page is %u x %u at %g dpi",
                      page->width, page->height, c.dpi);
        return Failure(kExitWrite, OutputName(out) + why);
    }

    OutputFile target;
    if (!target.Open(out, &error)) return Failure(kExitWrite, error);
    if (target.ToStandardOutput()) host.WriteToMemory();
    if (c.progressBar) io.progressCallback = OnProgressBar;
    glib::WMFSave options(c.format);
    options.resolutionX = options.resolutionY = c.dpi;
    errno = 0;
    std::uint32_t rc = WERR;
    try {
        rc = c.module->SaveImageData(target.WritePath().c_str(), &io, &options);
    } catch (const gen::genlib_error&) {
    }
    const int saveErrno = errno;
    if (c.progressBar) std::fputc('\n', stderr);

    switch (rc) {
        case RCOK:
            break;
        case IERR:
            return Failure(kExitWrite, InputName(in) + ": the page's pixels could not be drawn "
                                                       "(IERR)");
        case WERR:
            return Failure(kExitWrite, WriteFailure(out, saveErrno));
        case BADA:
            return Failure(kExitWrite, InputName(in) + ": the page holds nothing to save (BADA)");
        default:
            return Failure(kExitWrite,
                           out + ": the save answered " + std::string(ResultCodeName(rc)));
    }
    if (target.ToStandardOutput() && !target.Write(io.memData, io.memSize, &error)) {
        return Failure(kExitWrite, error);
    }
    if (!target.Commit(&error)) return Failure(kExitWrite, error);
    return {};
}

// IN's name in DIR (or beside IN) with the extension of the new format.
std::string OutputFor(const std::string& in, const char* dir, const std::string& ext) {
    std::string base = BaseOf(in);
    const std::size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    std::string folder = dir ? std::string(dir) : DirectoryOf(in);
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder + base + "." + ext;
}

int RunBatch(const Conversion& c, const std::vector<std::string>& inputs, const char* dir,
             const std::string& ext, unsigned threads) {
    struct Job {
        std::string in, out;
        Outcome outcome;
    };
    std::vector<Job> jobs;
    for (const std::string& in : inputs) {
        Job job{in, OutputFor(in, dir, ext), {}};
        if (IsStdStream(in)) {
            job.outcome = Failure(kExitUsage, "- (standard input) converts only as kavo convert "
                                              "--to FMT - OUT");
        }
        for (const Job& earlier : jobs) {
            if (earlier.out == job.out && job.outcome.code == kExitOk) {
                job.outcome = Failure(kExitUsage, in + ": its output " + job.out +
                                                      " is also the output of " + earlier.in);
            }
        }
        jobs.push_back(std::move(job));
    }
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0}, failed{0};
    std::mutex printing;
    const bool terminal = isatty(STDERR_FILENO);
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < jobs.size();) {
            Job& job = jobs[i];
            if (job.outcome.code == kExitOk) job.outcome = ConvertOne(c, job.in, job.out);
            if (job.outcome.code != kExitOk) ++failed;
            ++done;
            if (terminal) {
                std::lock_guard<std::mutex> lock(printing);
                std::fprintf(stderr, "\rkavo convert: %zu of %zu, %zu failed", done.load(),
                             jobs.size(), failed.load());
            }
        }
    };
    threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(jobs.size())));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    if (terminal) std::fputc('\n', stderr);

    int status = kExitOk;
    for (const Job& job : jobs) {
        if (job.outcome.code == kExitOk) continue;
        status = Worse(status, job.outcome.code);
    }
    std::fprintf(stderr, "kavo convert: %zu converted, %zu failed\n", jobs.size() - failed.load(),
                 failed.load());
    for (const Job& job : jobs) {
        if (job.outcome.code != kExitOk) std::fprintf(stderr, "  %s\n", job.outcome.message.c_str());
    }
    return status;
}

int RunConvert(int argc, char** argv) {
    Options options("convert", {{"--to", nullptr, "FMT"},
                                {"--dpi", nullptr, "N"},
                                {"--output-dir", "-o", "DIR"},
                                {"--jobs", "-j", "N"}});
    if (!options.Parse(argc, argv)) return kExitUsage;
    std::string to;
    if (!options.Choice("--to", {"emf", "wmf", "apm"}, nullptr, &to)) return kExitUsage;
    double dpi = 72.0;
    if (!options.Number("--dpi", 1e-3, 1e6, 72.0, &dpi)) return kExitUsage;
    double jobs = std::max(1u, std::thread::hardware_concurrency());
    if (!options.Number("--jobs", 1, 64, jobs, &jobs)) return kExitUsage;
    const auto& files = options.Arguments();
    const char* dir = options.Value("--output-dir");
    const bool batch = dir || options.Has("--jobs") || files.size() != 2;
    if (files.empty()) return options.Fail("name IN and OUT, or --to FMT and the inputs");

    std::string out, ext = to;
    if (!batch) {
        out = files[1];
        if (!to.empty()) {
            const std::string why = AmbiguousPair(to, files[0], out);
            if (!why.empty()) return options.Fail(why);
        }
        if (ext.empty()) {
            ext = ExtensionOf(out);
            if (ext != "emf" && ext != "wmf" && ext != "apm") {
                return options.Fail("say --to emf, wmf or apm (or name OUT .emf, .wmf or .apm)");
            }
        }
    } else if (ext.empty()) {
        return options.Fail("several inputs (or -o, -j) need --to emf, wmf or apm");
    }

    if (dir && mkdir(dir, 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "kavo convert: %s: %s\n", dir, std::strerror(errno));
        return kExitWrite;
    }
    HostModule module;
    if (!module.loaded()) return kExitModule;
    Conversion c{&module, FormatId(ext), dpi, false};
    if (batch) return RunBatch(c, files, dir, ext, static_cast<unsigned>(jobs));

    c.progressBar = isatty(STDERR_FILENO);
    const Outcome outcome = ConvertOne(c, files[0], out);
    if (outcome.code != kExitOk) std::fprintf(stderr, "kavo convert: %s\n", outcome.message.c_str());
    return outcome.code;
}

const Registration reg{
    "convert", "[--to FMT] [--dpi N] IN OUT | --to FMT [-o DIR] [-j N] IN...",
    "convert metafiles or images to EMF, WMF or APM", RunConvert,
    "  --to FMT       emf, wmf or apm (else OUT's extension says it)\n"
    "  --dpi N        the resolution of loading and saving (default 72)\n"
    "  -o, --output-dir DIR\n"
    "                 write each IN as DIR/NAME.FMT (default: beside IN); DIR is made\n"
    "                 when it does not exist\n"
    "  -j, --jobs N   convert on N threads (default: one per core, at most 64)\n"
    "IN is a WMF, APM or EMF picture, or a PNG, BMP or PNM image; - is standard input.\n"
    "OUT - is standard output. OUT is replaced only once it is completely written: a failed\n"
    "or interrupted convert leaves it (and an IN of the same name) as it was. An OUT that is\n"
    "a device, a FIFO or a descriptor (/dev/stdout, /dev/fd/N) is written in place; the other\n"
    "names of a hard-linked OUT keep the old file.\n"
    "--to FMT with two files is IN OUT, except that it is refused when OUT's extension names\n"
    "another format, or OUT exists and is a picture kavo reads (it may be meant as an input):\n"
    "-o DIR converts both; without --to, two files are always IN OUT.\n"
    "With several inputs, -o or -j, every input is converted even when some fail; a summary\n"
    "with each failure's reason follows, and the exit code is that of the worst failure.\n"};

}  // namespace
}  // namespace kavo::tool
