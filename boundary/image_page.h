// ImagePage: the host's image object. LoadImageData makes one per loaded picture and appends it
// to HostIo::pages; SaveImageData reads element 0 of that list. The host and the module each
// compile their own copy of this class from this header, the way a host compiles the records
// it declares: everything is inline, the field order is the host's, and the type information is
// shared across the library boundary.
//
// Inside the module the platform calls of the release step are the engine's. A host binary that
// does not link the engine supplies DeleteEnhMetaFile and VirtualFree itself.
#pragma once

#include <cstdint>

#include "foundation/array.h"
#include "foundation/boundary.h"
#include "foundation/string.h"
#include "platform/gdi.h"

// The page's bitmap part: every field up to the text. Its destructor is the page's release
// step, so that a page whose later members fail to construct unwinds through it.
class KAVO_BOUNDARY ImageBitmap {
  public:
    ImageBitmap(std::uint32_t width, std::uint32_t height, HENHMETAFILE emf) noexcept
        : ownsData(true), pixels(nullptr), emf(nullptr) {
        // Nothing is held yet, so this frees nothing; it is the same step the host's own
        // re-initialisation takes.
        Release();
        pixels = nullptr;
        this->width = width;
        this->height = height;
        this->emf = emf;
        bitsPerPixel = 0;
        // ownsData stays set until the whole page stands: a failure after this point deletes
        // the handle that was handed over.
    }
    ImageBitmap(const ImageBitmap&) = delete;
    ImageBitmap& operator=(const ImageBitmap&) = delete;
    ~ImageBitmap() { Release(); }

    // Frees the pixels and deletes the picture when the page owns them; in every case leaves
    // the page empty, with bitsPerPixel -1. The platform's answers are of no use here.
    void Release() noexcept {
        if (ownsData) {
            if (pixels) VirtualFree(pixels, 0, MEM_RELEASE);
            if (emf) DeleteEnhMetaFile(emf);
        }
        pixels = nullptr;
        emf = nullptr;
        bitsPerPixel = -1;
    }

    std::int32_t bitsPerPixel = 0;  // 0 for a page that holds a metafile
    std::uint32_t width = 0;        // pixels
    std::uint32_t height = 0;       // pixels
    bool ownsData;                  // release frees pixels and deletes emf
    // height rows of width pixels, each row padded to 4 bytes, row 0 at the top; a block from
    // VirtualAlloc, because release gives it back with VirtualFree.
    std::uint8_t* pixels;
    HENHMETAFILE emf;
    std::uint32_t palette[256];  // colours of an indexed bitmap; left as the storage held them
    // The host's own fields; the module only gives them their first values.
    std::uint8_t hostByte0 = 1;
    std::uint8_t hostByte1 = 0;
    std::uint8_t hostByte2 = 1;
    std::uint32_t hostWord0 = 0;
    std::uint32_t hostWord1 = 256;
    std::uint32_t hostWord2 = 0;
};

class KAVO_BOUNDARY ImagePage : public ImageBitmap {
  public:
    // Throws gen::genlib_out_of_memory when the text or the byte array cannot reserve its
    // storage; the handle given is then deleted.
    ImagePage(std::uint32_t width, std::uint32_t height, HENHMETAFILE emf, double resolutionX,
              double resolutionY)
        : ImageBitmap(width, height, emf),
          text(),
          bytes(64, 32),
          resolutionX(resolutionX),
          resolutionY(resolutionY) {
        ownsData = false;
    }
    ImagePage(const ImagePage&) = delete;
    ImagePage& operator=(const ImagePage&) = delete;
    // bytes, then text, then the release step of the bitmap part (by the order of members and
    // bases). A page that does not own its picture leaves the handle alive.
    ~ImagePage() = default;

    gen::basic_string<char> text;
    gen::array<unsigned char> bytes;
    std::int32_t hostWord3 = -1;  // the host's
    std::int32_t hostWord4 = 10;  // the host's
    double resolutionX;           // dots per inch
    double resolutionY;
};
