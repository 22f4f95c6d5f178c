// Small seed pictures for the fuzz targets, recorded by kavo's own engine: one EMF per kind of
// drawing (small seeds mutate best) and one with all of them, each also as the WMF that
// GetWinMetaFileBits makes of it, as that WMF without its embedded EMF (so that WMF to EMF
// converts the drawing records instead of handing the copy back), and as a placeable metafile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kavo::fuzz {

using Bytes = std::vector<std::uint8_t>;

struct SeedFile {
    std::string name;  // file name, with the extension of its kind
    std::string kind;  // emf, wmf or apm
    Bytes bytes;       // empty when the engine could not make it
};

std::vector<SeedFile> MakeSeeds();

}  // namespace kavo::fuzz
