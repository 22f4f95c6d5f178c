// The three encoders: the picture's EMF bytes; the Windows metafile the platform makes from it;
// that metafile behind a placeable header. Each fills the output block or throws the integer 0,
// having released every object it made on the way.
#pragma once

#include "platform/gdi.h"
#include "save/apm_header.h"
#include "save/output_block.h"

namespace kavo::save {

void EncodeEmf(HENHMETAFILE picture, OutputBlock& out);
void EncodeWmf(HENHMETAFILE picture, OutputBlock& out);
void EncodeApm(HENHMETAFILE picture, const ApmPlacement& placement, OutputBlock& out);

}  // namespace kavo::save
