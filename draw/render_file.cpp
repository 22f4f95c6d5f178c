/*
 * Plays a picture through a raster device onto a Cairo surface and encodes the outcome.
 * RenderToFile opens a temporary file and hands it to RenderToStream, which goes through
 * RenderToImage and WritePng for PNG, or attaches a vector surface straight to the stream for SVG
 * and PDF. Both ways meet in Draw, which paints the background first, then plays the records
 * through Watched into the device. An image canvas may be split into bands of rows drawn on
 * several threads, which share its pixels and one stop flag. Failure travels back as played,
 * interrupted and written flags, which RenderToStream turns into a RenderResult, and Commit
 * renames the file only on Ok.
 */
#include "draw/render_file.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <png.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "draw/band_plan.h"
#include "draw/draw_limits.h"
#include "draw/raster_device.h"
#include "draw/vector_shadow.h"

namespace kavo::draw {
namespace {

// Forwards records to the raster device after the progress hook has seen them; once the hook
// says stop (here or in another band's player), the rest of the picture goes nowhere.
class Watched final : public engine::Device {
  public:
    // Keeps references only, so the device, the hook and the flag must outlive the player's run.
    // An empty hook is allowed and never stops the drawing.
    Watched(engine::Device& inner, const std::function<bool(std::uint64_t)>& hook,
            std::atomic<bool>& stop)
        : inner_(inner), hook_(hook), stop_(stop) {}
    void Emit(const std::uint8_t* r, std::uint32_t size) override {
        if (stopped_) return;
        // The hook gets the running total, the current record included: records of 20 and 12 bytes
        // are reported as 20, then 32.
        seen_ += size;
        // The shared flag is tested first, so the hook is not asked again once a stop is known.
        // Relaxed order is enough, as the flag guards no other data. The record that meets the
        // stop is counted but not drawn.
        if (stop_.load(std::memory_order_relaxed) || (hook_ && !hook_(seen_))) {
            stopped_ = true;
            stop_.store(true, std::memory_order_relaxed);
            return;
        }
        inner_.Emit(r, size);
    }
    // The player reads state and allocates object indices through the inner device, so it sees
    // what that device made of the records forwarded so far.
    std::uint32_t AllocObjectIndex() override { return inner_.AllocObjectIndex(); }
    const engine::DcState& State() const override { return inner_.State(); }
    const engine::DeviceMetrics& Metrics() const override { return inner_.Metrics(); }
    bool SetGraphicsMode(int mode) override { return inner_.SetGraphicsMode(mode); }
    bool stopped() const { return stopped_; }

  private:
    engine::Device& inner_;
    const std::function<bool(std::uint64_t)>& hook_;
    std::atomic<bool>& stop_;
    std::uint64_t seen_ = 0;
    bool stopped_ = false;
};

// Physical size follows from pixels and resolution: 1920 pixels at 96 dpi give 1920 * 25.4 / 96 =
// 508 mm. The floor of 1 keeps a tiny canvas from reporting a size of zero millimetres.
engine::DeviceMetrics CanvasMetrics(const RenderSettings& s) {
    engine::DeviceMetrics m;
    m.horzRes = s.width;
    m.vertRes = s.height;
    m.logPixelsX = m.logPixelsY = int(std::lround(s.dpi));
    m.horzSize = std::max(1, int(std::lround(s.width * 25.4 / s.dpi)));
    m.vertSize = std::max(1, int(std::lround(s.height * 25.4 / s.dpi)));
    return m;
}

// A transparent canvas is left as created. Otherwise 0xRRGGBB is split into channels from 0 to 1,
// so 0xFF8000 becomes 1.0, about 0.50 and 0.
void PaintBackground(cairo_surface_t* surface, const RenderSettings& s) {
    if (s.transparent) return;
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, ((s.background >> 16) & 0xFF) / 255.0,
                         ((s.background >> 8) & 0xFF) / 255.0, (s.background & 0xFF) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
}

// Plays the picture onto `surface` (and, for a vector surface, onto its raster `shadow` too);
// answers whether it played and whether it was stopped.
bool Draw(cairo_surface_t* surface, cairo_surface_t* shadow, const Picture& picture,
          const RenderSettings& s, bool* interrupted) {
    *interrupted = false;
    PaintBackground(surface, s);
    // The shadow starts from the same background, or operations that read the destination would
    // combine with different pixels from those on the page.
    if (shadow) PaintBackground(shadow, s);
    RasterOptions o;
    o.exact = s.exact;
    o.metrics = CanvasMetrics(s);
    std::atomic<bool> stop{false};
    // Bands need rows of pixels in memory, so a vector surface, or any drawing with a shadow, is
    // played once on the calling thread.
    const int bands = !shadow && cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE
                          ? BandCount(picture, s.height, s.threads)
                          : 1;
    if (bands <= 1) {
        auto device = shadow ? CreateShadowedDevice(surface, shadow, s.width, s.height, o)
                             : RasterDevice::Create(surface, s.width, s.height, o);
        if (!device) return false;
        Watched watched(*device, s.progress, stop);
        const bool played = PlayPicture(picture, watched, s.width, s.height);
        // Flushed on the device itself, since Watched does not forward Flush.
        device->Flush();
        *interrupted = watched.stopped();
        return played;
    }
    // Bands of rows, each a surface over the canvas's own pixels moved to its first row. The
    // first band reports progress; a stop there stops them all.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    // An empty hook for the bands after the first. It is declared here because each Watched keeps
    // a reference to it until its thread is joined.
    const std::function<bool(std::uint64_t)> quiet;
    // One char per band, not vector<bool>, whose packed bits could not be written from several
    // threads without a race. A band whose device cannot be created leaves its 0.
    std::vector<char> played(std::size_t(bands), 0);
    auto band = [&](int i) {
        // Each band ends where the next begins, so no row is missed or drawn twice: height 100 in
        // 3 bands gives rows 0-32, 33-65 and 66-99. The 64-bit product cannot overflow.
        const int top = int(std::int64_t(s.height) * i / bands);
        const int bottom = int(std::int64_t(s.height) * (i + 1) / bands);
        cairo_surface_t* rows = cairo_image_surface_create_for_data(
            data + std::size_t(top) * std::size_t(stride), format, s.width, bottom - top, stride);
        // Canvas row `top` lands on the band's row 0. The device is still given the full canvas
        // height, so every band maps the picture alike.
        cairo_surface_set_device_offset(rows, 0, -top);
        if (auto device = RasterDevice::Create(rows, s.width, s.height, o)) {
            Watched watched(*device, i == 0 ? s.progress : quiet, stop);
            played[std::size_t(i)] = PlayPicture(picture, watched, s.width, s.height);
            device->Flush();
        }
        // The device is gone by now; finishing ends this surface's use of the canvas's memory,
        // which it does not own.
        cairo_surface_finish(rows);
        cairo_surface_destroy(rows);
    };
    std::vector<std::thread> threads;
    for (int i = 1; i < bands; ++i) {
        try {
            threads.emplace_back(band, i);
        } catch (const std::system_error&) {
            band(i);  // no thread to be had: drawn here, in turn
        }
    }
    // The first band runs on the calling thread, so the progress hook is called there and needs no
    // locking of its own.
    band(0);
    // The bands hold references to locals of this function, and their results may be read only
    // after the join.
    for (auto& t : threads) t.join();
    // The bands wrote the pixels through other surfaces, so Cairo must be told that this one's
    // contents changed.
    cairo_surface_mark_dirty(surface);
    *interrupted = stop.load();
    return std::all_of(played.begin(), played.end(), [](char p) { return p != 0; });
}

// A temporary file beside `path`, so that the rename that completes the file stays on one
// file system.
struct TempFile {
    std::string name;
    // Null when the file could not be opened and again after Commit; the destructor cleans up only
    // while it is set.
    FILE* f = nullptr;
    explicit TempFile(const std::string& path) {
        std::vector<char> t(path.begin(), path.end());
        const char suffix[] = ".partial-XXXXXX";
        // sizeof counts the terminating zero, which makes the vector a C string. mkstemp then
        // replaces the six X's in place, which is why the name is copied out afterwards.
        t.insert(t.end(), suffix, suffix + sizeof suffix);
        const int fd = mkstemp(t.data());
        if (fd < 0) return;
        name = t.data();
        f = fdopen(fd, "wb");
        // Until fdopen succeeds the descriptor has no FILE to close it, so the failure path closes
        // it by hand.
        if (!f) {
            ::close(fd);
            std::remove(name.c_str());
            name.clear();
        }
    }
    // Closes the file and moves it over `path`; false (the file gone) when any step failed.
    bool Commit(const std::string& path, bool good) {
        if (!f) return false;
        // `good` stands on the right so that each step runs even after a failure; the stream must
        // be closed in any case. Passing false therefore closes and discards the file.
        good = std::fflush(f) == 0 && good;
        // fflush only hands the bytes to the system; syncing before the rename keeps a crash from
        // leaving the final name on incomplete contents.
        good = fsync(fileno(f)) == 0 && good;
        good = std::fclose(f) == 0 && good;
        f = nullptr;
        // Until this rename succeeds, an existing file at `path` is untouched.
        if (good) good = std::rename(name.c_str(), path.c_str()) == 0;
        if (!good) std::remove(name.c_str());
        name.clear();
        return good;
    }
    ~TempFile() {
        if (f) {
            std::fclose(f);
            std::remove(name.c_str());
        }
    }
};

bool WritePng(cairo_surface_t* s, FILE* f, double dpi, bool alpha) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    // Built before setjmp, so that a libpng error jumping back there skips no destructor and the
    // row is still freed on return.
    std::vector<png_byte> row(std::size_t(w) * (alpha ? 4 : 3));
    // libpng reports errors, a failed write among them, by jumping here; the function then answers
    // false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // PNG records pixels per metre: 96 dpi / 0.0254 rounds to 3780.
    const png_uint_32 ppm = png_uint_32(std::lround(dpi / 0.0254));
    png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
    // A drawing is mostly flat runs of one colour: unfiltered rows at a low zlib level keep
    // the file within a third of the best size at a fraction of the time that libpng's
    // adaptive filter choice and higher levels take (they dominated a small picture's render).
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) {
        // Rows are `stride` bytes apart, which may be more than the width needs. Each pixel is a
        // native-endian 0xAARRGGBB word.
        const auto* px = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
        png_byte* o = row.data();
        for (int x = 0; x < w; ++x) {
            const std::uint32_t v = px[x];
            const unsigned a = v >> 24;
            unsigned r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
            // Zero alpha is left out to avoid dividing by it, and 255 needs no change. Adding a /
            // 2 rounds to nearest: r = 64 at a = 128 gives (16320 + 64) / 128 = 128. The clamp
            // covers a channel larger than its alpha.
            if (alpha && a != 0 && a != 255) {
                // Cairo keeps colours premultiplied; PNG keeps them straight.
                r = std::min(255u, (r * 255 + a / 2) / a);
                g = std::min(255u, (g * 255 + a / 2) / a);
                b = std::min(255u, (b * 255 + a / 2) / a);
            }
            *o++ = png_byte(r);
            *o++ = png_byte(g);
            *o++ = png_byte(b);
            if (alpha) *o++ = png_byte(a);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// A short write becomes a Cairo error that stays in the surface's status, where RenderToStream
// finds it after finishing.
cairo_status_t ToFile(void* closure, const unsigned char* data, unsigned int length) {
    return std::fwrite(data, 1, length, static_cast<FILE*>(closure)) == length
               ? CAIRO_STATUS_SUCCESS
               : CAIRO_STATUS_WRITE_ERROR;
}

// The limit itself is allowed; a side of zero or less does not fit.
bool CanvasFits(const RenderSettings& s) {
    return s.width > 0 && s.height > 0 && s.width <= kMaxCanvasSide && s.height <= kMaxCanvasSide;
}

}  // namespace

// Only what follows the last dot counts, so "a.b.SVG" is SVG. `format` is untouched when the
// answer is false.
bool FormatOfName(const std::string& path, OutputFormat* format) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    std::string e;
    // tolower is undefined for negative values other than EOF, hence the cast for bytes above 127.
    for (char c : path.substr(dot + 1)) e += char(std::tolower(static_cast<unsigned char>(c)));
    if (e == "png") *format = OutputFormat::Png;
    else if (e == "svg") *format = OutputFormat::Svg;
    else if (e == "pdf") *format = OutputFormat::Pdf;
    else return false;
    return true;
}

// A picture that fails or is stopped still yields its surface, partly drawn perhaps, so callers
// must check `played` and destroy the surface either way.
cairo_surface_t* RenderToImage(const Picture& picture, const RenderSettings& s, bool* played,
                               bool* interrupted) {
    *played = false;
    bool stopped = false;
    if (interrupted) *interrupted = false;
    if (!CanvasFits(s)) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, s.width, s.height);
    // Cairo answers a failed creation with an error surface rather than null, so the status has to
    // be asked.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    *played = Draw(surface, nullptr, picture, s, &stopped) && !stopped;
    if (interrupted) *interrupted = stopped;
    return surface;
}

RenderResult RenderToStream(const Picture& picture, const RenderSettings& s, OutputFormat format,
                            FILE* out, std::string* why) {
    if (!CanvasFits(s)) {
        *why = "the canvas is larger than " + std::to_string(kMaxCanvasSide) + " pixels a side";
        return RenderResult::TooLarge;
    }
    bool played = false, interrupted = false, written = false;
    if (format == OutputFormat::Png) {
        cairo_surface_t* surface = RenderToImage(picture, s, &played, &interrupted);
        if (!surface) {
            *why = "no memory for the canvas";
            return RenderResult::TooLarge;
        }
        // A PNG is encoded only after a complete drawing. The vector formats write to `out` as
        // Cairo produces them, so a failed render may leave bytes there.
        if (played) written = WritePng(surface, out, s.dpi, s.transparent);
        cairo_surface_destroy(surface);
    } else {
        // The page's pixels, for the raster operations that combine with what is drawn; a
        // picture without them is drawn once.
        cairo_surface_t* shadow = nullptr;
        if (PictureNeedsShadow(picture, s.width, s.height, CanvasMetrics(s))) {
            shadow = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, s.width, s.height);
            if (cairo_surface_status(shadow) != CAIRO_STATUS_SUCCESS) {
                if (shadow) cairo_surface_destroy(shadow);
                *why = "no memory for the canvas";
                return RenderResult::TooLarge;
            }
        }
        // Points on the page: the canvas at its resolution.
        const double scale = 72.0 / s.dpi;
        cairo_surface_t* surface =
            format == OutputFormat::Svg
                ? cairo_svg_surface_create_for_stream(ToFile, out, s.width * scale, s.height * scale)
                : cairo_pdf_surface_create_for_stream(ToFile, out, s.width * scale, s.height * scale);
        // Drawing stays in canvas pixels while the page is in points: at 96 dpi the scale is 0.75,
        // and 800 pixels become 600 points.
        cairo_surface_set_device_scale(surface, scale, scale);
        // What Cairo cannot express as vectors is rasterised at the canvas's own resolution.
        cairo_surface_set_fallback_resolution(surface, s.dpi, s.dpi);
        played = Draw(surface, shadow, picture, s, &interrupted);
        played = played && !interrupted;
        // Finishing writes what is still pending, so the status is read after it, and before the
        // surface is destroyed.
        cairo_surface_finish(surface);
        written = played && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface);
        if (shadow) cairo_surface_destroy(shadow);
    }
    // Tested before `played`, which an interruption clears too; otherwise a stop would be reported
    // as a picture that does not play.
    if (interrupted) {
        *why = "interrupted";
        return RenderResult::Interrupted;
    }
    if (!played) {
        *why = "the picture does not play";
        return RenderResult::PlayFailed;
    }
    // Buffered bytes may fail only when flushed, so success is not reported before that.
    if (!written || std::fflush(out) != 0 || std::ferror(out)) {
        *why = std::string("could not be written: ") + std::strerror(errno);
        return RenderResult::WriteFailed;
    }
    return RenderResult::Ok;
}

RenderResult RenderToFile(const Picture& picture, const RenderSettings& s, OutputFormat format,
                          const std::string& path, std::string* why) {
    // Checked before the temporary file exists, so a refused canvas touches no directory.
    if (!CanvasFits(s)) {
        *why = "the canvas is larger than " + std::to_string(kMaxCanvasSide) + " pixels a side";
        return RenderResult::TooLarge;
    }
    TempFile tmp(path);
    if (!tmp.f) {
        *why = std::string("cannot create a file beside it: ") + std::strerror(errno);
        return RenderResult::WriteFailed;
    }
    const RenderResult rc = RenderToStream(picture, s, format, tmp.f, why);
    // Commit runs whatever the outcome, as it also removes the file of a failed render. In that
    // case the earlier result and its `why` are kept.
    if (!tmp.Commit(path, rc == RenderResult::Ok) && rc == RenderResult::Ok) {
        *why = std::string("could not be written: ") + std::strerror(errno);
        return RenderResult::WriteFailed;
    }
    return rc;
}

}  // namespace kavo::draw
