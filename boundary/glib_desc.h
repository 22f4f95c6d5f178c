// The descriptor classes shared with the host. The module creates glib::WMFInfo for GetFileInfo
// and reads the base fields of the host's glib::WMFLoad and glib::WMFSave options, which it finds
// by dynamic_cast: their type information must be the host's, hence the shared visibility. The
// fields without a module meaning are the host's; the module only gives them their initial
// values.
#pragma once

#include <cstdint>

#include "foundation/allocation.h"
#include "foundation/boundary.h"

namespace glib {

class KAVO_BOUNDARY BaseFormatDesc {
  public:
    explicit BaseFormatDesc(std::uint32_t formatId) : formatId(formatId) {}
    BaseFormatDesc(const BaseFormatDesc&) = delete;
    BaseFormatDesc& operator=(const BaseFormatDesc&) = delete;
    virtual ~BaseFormatDesc() {}

    std::uint32_t formatId;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t depth = 0;
    std::uint32_t hostWord0 = 1;
    std::uint32_t fileSize;    // set by GetFileInfo
    double resolutionX = 0.0;  // dots per inch
    double resolutionY = 0.0;
    std::int32_t hostWord1 = 0;
    std::int32_t hostWord2 = -1;
    std::uint8_t hostByte0 = 1;
    std::uint8_t hostByte1 = 0;
    std::uint8_t hostByte2 = 0;
    std::int32_t hostWord3 = 8;
};

class KAVO_BOUNDARY ImageInfo : public BaseFormatDesc {
  public:
    explicit ImageInfo(std::uint32_t formatId) : BaseFormatDesc(formatId) {}
    // Both blocks come from operator new (formatName from a released gen string).
    ~ImageInfo() override {
        gen::deallocate(formatName);
        gen::deallocate(extraData);
    }

    std::uint32_t hostWord4 = 0;
    std::uint32_t modifiedTime;  // seconds since 1970; 0 for memory; set by GetFileInfo
    char* formatName = nullptr;  // owned
    void* extraData = nullptr;   // the host's, owned
    std::uint32_t hostWord5 = 0;
};

class KAVO_BOUNDARY WMFInfo : public ImageInfo {
  public:
    WMFInfo() : ImageInfo(0xFFFFFFFF) {}

    double widthInches = 0.0;
    double heightInches = 0.0;
};

// Load options: the module reads resolutionX and resolutionY.
class KAVO_BOUNDARY WMFLoad : public BaseFormatDesc {
  public:
    explicit WMFLoad(std::uint32_t formatId = 0) : BaseFormatDesc(formatId) {}
};

// Save options: the module reads formatId (the output format) and the resolutions.
class KAVO_BOUNDARY WMFSave : public BaseFormatDesc {
  public:
    explicit WMFSave(std::uint32_t formatId) : BaseFormatDesc(formatId) {}
};

}  // namespace glib
