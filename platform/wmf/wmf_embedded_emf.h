// How a Windows metafile carries a copy of the enhanced metafile it was made from: a run of
// META_ESCAPE records (escape function MFCOMMENT) at the start of the drawing, each holding one
// chunk of the EMF bytes. The layout is the published enhanced-metafile comment of the WMF
// format; readers that know it take the EMF back, the others skip the escapes. Both halves are
// here: the recorder writes the run, SetWinMetaFileBits looks for it and takes the copy.
//
// One record, byte offsets from the record's start (all fields little-endian):
//
//    0  u32  RecordSize             in 16-bit words: (kEmbeddedRecordFixedBytes + chunk) / 2
//    4  u16  RecordFunction         META_ESCAPE (0x0626)
//    6  u16  EscapeFunction         MFCOMMENT (15)
//    8  u16  ByteCount              bytes that follow: kEmbeddedCommentFixedBytes + chunk
//   10  u32  CommentIdentifier      "WMFC" (0x43464D57)
//   14  u32  CommentType            0x00000001 (enhanced metafile)
//   18  u32  Version                0x00010000
//   22  u16  Checksum               see below; 0 in every record but the first
//   24  u32  Flags                  0
//   28  u32  CommentRecordCount     number of records in the run (the same in each)
//   32  u32  CurrentRecordSize      bytes of EMF in this record (chunk)
//   36  u32  RemainingBytes         EMF bytes that follow in the later records of the run
//   40  u32  EnhancedMetafileDataSize   size of the whole EMF (the same in each)
//   44       EnhancedMetafileData   the chunk
//
// Every chunk but the last holds kEmbeddedChunkBytes; the records follow one another with
// nothing between them, directly after the METAHEADER. The checksum of the first record is
// chosen so that the 16-bit sum of every word of the whole WMF (header, all records, META_EOF)
// is 0 modulo 65536; a reader that finds another sum must not trust the copy.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavo::wmf {

inline constexpr std::uint32_t kEmbeddedCommentIdentifier = 0x43464D57;  // "WMFC"
inline constexpr std::uint32_t kEmbeddedCommentType = 0x00000001;
inline constexpr std::uint32_t kEmbeddedCommentVersion = 0x00010000;
// The platform's own chunk: the escape's 16-bit byte count stays far below its limit.
inline constexpr std::uint32_t kEmbeddedChunkBytes = 8192;
inline constexpr std::uint32_t kEmbeddedCommentFixedBytes = 34;
inline constexpr std::uint32_t kEmbeddedRecordFixedBytes = 10 + kEmbeddedCommentFixedBytes;
// Offsets of the fields above from the record's start.
inline constexpr std::size_t kEmbeddedCommentOffset = 10;
inline constexpr std::size_t kEmbeddedTypeOffset = 14;
inline constexpr std::size_t kEmbeddedVersionOffset = 18;
inline constexpr std::size_t kEmbeddedChecksumOffset = 22;
inline constexpr std::size_t kEmbeddedFlagsOffset = 24;
inline constexpr std::size_t kEmbeddedRecordCountOffset = 28;
inline constexpr std::size_t kEmbeddedChunkSizeOffset = 32;
inline constexpr std::size_t kEmbeddedRemainingOffset = 36;
inline constexpr std::size_t kEmbeddedTotalSizeOffset = 40;

// The records needed for an EMF of `emfBytes` bytes (0 for an empty EMF: nothing is embedded).
std::uint32_t EmbeddedRecordCount(std::uint64_t emfBytes);

// Bytes of the run that carries an EMF of `emfBytes` bytes, or 0 when none is written: an empty
// or odd-sized EMF (every EMF's size is a multiple of 4), or one whose size does not fit the
// run's 32-bit fields.
std::uint64_t EmbeddedRunBytes(std::uint64_t emfBytes);

// Writes the run that carries `emf` into `out`, which has room for EmbeddedRunBytes(emfBytes)
// bytes (nothing when that is 0), with checksum 0: each record is its fixed part and one copy of
// its chunk. Answers the 16-bit word sum of what it wrote, taken as the chunks are copied; every
// chunk starts at an even offset of the run, so the run's words are whole words of the WMF
// around it. `streaming`: see CopyAndSum.
std::uint16_t WriteEmbeddedRun(std::uint8_t* out, const std::uint8_t* emf, std::size_t emfBytes,
                               bool streaming = false);

// Copies `n` bytes (`n` even) and answers their word sum, in the one pass. `streaming`: the
// output is large and not read again soon (a whole WMF of many megabytes), so it is written past
// the cache where the processor can; otherwise a block at a time through the cache.
std::uint16_t CopyAndSum(std::uint8_t* out, const std::uint8_t* from, std::size_t n,
                         bool streaming = false);

// Outputs from this size on are written streaming.
inline constexpr std::uint64_t kStreamingBytes = std::uint64_t{8} << 20;

// The 16-bit sum of the words of `bytes` (an odd last byte counts as a low byte).
std::uint16_t WordSum(const std::uint8_t* bytes, std::size_t n);

// The checksum that makes a WMF whose other words sum to `sum` sum to 0.
inline std::uint16_t ChecksumFor(std::uint16_t sum) {
    return static_cast<std::uint16_t>(0x10000u - sum);
}

// Reading the copy back.
struct EmbeddedEmf {
    const std::uint8_t* first = nullptr;  // the first chunk's data, for a one-chunk copy
    std::uint32_t size = 0;               // EnhancedMetafileDataSize
    std::uint32_t chunks = 0;
};

// The run is looked for among the first 64 records. True when every chunk of the run is there,
// in order, with one record count, one total size, byte counts that match their chunks and
// remaining counts that add up, flags 0, and the 16-bit word sum of the whole metafile (its
// first mtSize words) 0. Then `emf` (if given) gets the bytes. Anything else, or no run at all:
// false, and the caller converts the drawing.
bool FindEmbeddedEmf(const std::uint8_t* wmf, std::size_t size, EmbeddedEmf* info,
                     std::uint8_t* emf = nullptr);

}  // namespace kavo::wmf
