// SaveMetaFile: the save driver. Writes element 0 of io->pages to the stream as the options'
// format: a page with a picture is encoded from it (its pixels are not read); a page with only
// pixels is first drawn into a new recording.
//
// Answers BADA (no HostIo, no save options, nothing on the page), IERR (the pixels could not be
// drawn, or the host stopped the drawing), WERR (an encoder failed, an APM header cannot hold
// the page or the resolution, or anything was thrown), or what WriteChunked answers. An empty
// page list throws gen::genlib_out_of_range {0, 0} out of the driver, before anything is made.
// A format id other than EMF, WMF or APM writes nothing and answers RCOK.
#pragma once

#include <cstdint>

#include "boundary/glib_desc.h"
#include "boundary/host_io.h"
#include "stream/vstream.h"

namespace kavo::save {

std::uint32_t SaveMetaFile(VStream* stream, HostIo* io, glib::WMFSave* options);

}  // namespace kavo::save
