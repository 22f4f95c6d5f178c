// The module's whole outer surface: four functions with C linkage, exported by these names.
#pragma once

#include <cstdint>

#include "boundary/filter_record.h"
#include "boundary/glib_desc.h"
#include "boundary/host_io.h"
#include "boundary/result_codes.h"

#define KAVO_EXPORT extern "C" __attribute__((visibility("default")))

// Registers WMF, APM and EMF through the registrar, appending the records to list; returns the
// list's count afterwards.
KAVO_EXPORT std::int32_t GetFilterInfo(FilterRegistrar registrar, FilterList* list);
// Stores a new descriptor through info at once (the host deletes it on every path); RCOK, MISS
// or BADI.
KAVO_EXPORT std::uint32_t GetFileInfo(const char* path, HostIo* io, glib::WMFInfo** info);
// Appends a page holding the picture to io->pages. options: a glib::WMFLoad, or anything else /
// null for the defaults.
KAVO_EXPORT std::uint32_t LoadImageData(const char* path, HostIo* io,
                                        glib::BaseFormatDesc* options);
// Writes io->pages element 0 in the format of options, which must be a glib::WMFSave. With WERR,
// errno is the system's reason for the open, write, flush or close of the file that failed, or 0 when
// the failure was not the file's.
KAVO_EXPORT std::uint32_t SaveImageData(const char* path, HostIo* io,
                                        glib::BaseFormatDesc* options);

// The same four as a host resolves them.
using GetFilterInfoFn = std::int32_t (*)(FilterRegistrar, FilterList*);
using GetFileInfoFn = std::uint32_t (*)(const char*, HostIo*, glib::WMFInfo**);
using LoadImageDataFn = std::uint32_t (*)(const char*, HostIo*, glib::BaseFormatDesc*);
using SaveImageDataFn = std::uint32_t (*)(const char*, HostIo*, glib::BaseFormatDesc*);
