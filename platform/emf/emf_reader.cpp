#include "platform/emf/emf_reader.h"

#include "platform/engine/limits.h"

namespace kavo::emf {
namespace {
constexpr std::uint32_t kHeaderFixed = 88;
}  // namespace

EmfReader::EmfReader(const std::uint8_t* data, std::size_t size, bool checkContent)
    : data_(data), checkContent_(checkContent) {
    ReadHeader(size);
}

void EmfReader::ReadHeader(std::size_t size) {
    const std::uint8_t* data = data_;
    if (data == nullptr || size < kHeaderFixed) {
        Refuse(0, 0, "file smaller than the EMF header");
        return;
    }
    const std::uint32_t type = engine::Get32(data);
    if (type != EMR_HEADER) return Refuse(0, type, "first record is not EMR_HEADER");
    const std::uint32_t nSize = engine::Get32(data + 4);
    if (engine::Get32(data + 40) != ENHMETA_SIGNATURE) {
        return Refuse(0, type, "EMF signature missing");
    }
    if (nSize < kHeaderFixed) return Refuse(0, type, "header record smaller than its fixed part");
    if (nSize % 4) return Refuse(0, type, "record size not a multiple of 4");
    const std::uint32_t nBytes = engine::Get32(data + 48);
    if (nBytes > size) return Refuse(48, type, "nBytes larger than the buffer");
    if (nSize > nBytes) return Refuse(0, type, "header record runs past nBytes");
    length_ = nBytes;
    headerSize_ = nSize;
    ctx_.nHandles = engine::Get16(data + 56);
    if (checkContent_) {
        if (const char* reason = CheckRecord(data, nSize, ctx_)) return Refuse(0, type, reason);
    }
}

void EmfReader::Refuse(std::uint64_t offset, std::uint32_t type, const char* reason) {
    fault_ = {offset, index_, type, reason};
    done_ = true;
}

bool EmfReader::Next(Record* out) {
    if (done_) return false;
    if (pos_ == length_ || length_ - pos_ < 8) {
        // Fewer than 8 bytes left and no EMR_EOF seen: the walk cannot end well.
        Refuse(pos_, 0, pos_ == length_ ? "no EMR_EOF" : "record frame cut off by nBytes");
        return false;
    }
    const std::uint8_t* rec = data_ + pos_;
    const std::uint32_t type = engine::Get32(rec);
    const std::uint32_t size = engine::Get32(rec + 4);
    if (size < 8) {
        Refuse(pos_, type, "record size below 8");
        return false;
    }
    if (size % 4) {
        Refuse(pos_, type, "record size not a multiple of 4");
        return false;
    }
    if (size > length_ - pos_) {
        Refuse(pos_, type, "record runs past the end of the file");
        return false;
    }
    if (size > engine::limits::kMaxRecordBytes) {
        Refuse(pos_, type, "record larger than the engine's limit");
        return false;
    }
    if (index_ > 0 && type == EMR_HEADER) {
        Refuse(pos_, type, "second EMR_HEADER");
        return false;
    }
    if (checkContent_ && index_ > 0) {
        if (const char* reason = CheckRecord(rec, size, ctx_)) {
            Refuse(pos_, type, reason);
            return false;
        }
    }
    *out = {rec, type, size, pos_, index_};
    pos_ += size;
    ++index_;
    if (type == EMR_EOF) done_ = true;
    return true;
}

namespace {

// The walk of a file that is expected to be sound: the same rules as EmfReader::Next, in one
// loop with no state kept between records, so that a record of a fixed-layout type costs a few
// compares. Answers false at the first fault, without saying which; the caller then walks again
// with the reader to name it.
bool WalkSound(const std::uint8_t* data, std::uint32_t from, std::uint32_t end,
               const CheckContext& ctx) {
    const RecordInfo* table = RecordTable();
    std::uint32_t pos = from;
    while (end - pos >= 8) {
        const std::uint8_t* rec = data + pos;
        const std::uint32_t type = engine::Get32(rec);
        const std::uint32_t size = engine::Get32(rec + 4);
        if (size < 8 || (size & 3) || size > end - pos || size > engine::limits::kMaxRecordBytes) {
            return false;
        }
        if (type <= kLastRecordType && table[type].name != nullptr) {
            const RecordInfo& info = table[type];
            if (size < info.minSize || type == EMR_HEADER) return false;
            if (info.shape != Shape::Fixed && CheckRecord(rec, size, ctx) != nullptr) return false;
            if (type == EMR_EOF) return true;
        }
        pos += size;
    }
    return false;
}

}  // namespace

bool ValidateEmf(const std::uint8_t* data, std::size_t size, Fault* fault, std::uint32_t* length) {
    EmfReader reader(data, size);
    if (length) *length = reader.Length();
    if (!reader.Failed() &&
        WalkSound(data, reader.Header().Size(), reader.Length(), reader.Context())) {
        if (fault) *fault = {};
        return true;
    }
    Record r;
    while (reader.Next(&r)) {
    }
    if (fault) *fault = reader.Fault();
    return reader.Finished();
}

}  // namespace kavo::emf
