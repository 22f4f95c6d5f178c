/*
 * Turns a raw buffer into a sequence of bounded records, or into one verdict on the whole of it.
 * The constructor checks the header and takes from it the file length, the header size and the
 * handle count that the later checks rely on. Next then advances by each record's own size field,
 * and stops for good once done_ is set. ValidateEmf tries the quick loop in WalkFrames first and
 * steps through Next only when that loop fails, so both must accept and reject the same frames.
 */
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
    // Set only once nSize <= nBytes <= size holds, so every later bound can be taken from length_
    // alone. An earlier refusal leaves both at 0.
    length_ = nBytes;
    headerSize_ = nSize;
    ctx_.nHandles = engine::Get16(data + 56);
    if (checkContent_) {
        // Unlike later records, a header that fails its content check refuses the file instead of
        // being marked to skip. pos_ stays at 0, so Next still yields the header first.
        if (const char* reason = CheckRecord(data, nSize, ctx_)) return Refuse(0, type, reason);
    }
}

void EmfReader::Refuse(std::uint64_t offset, std::uint32_t type, const char* reason) {
    fault_ = {offset, index_, type, reason};
    done_ = true;
}

bool EmfReader::Next(Record* out) {
    if (done_) return false;
    if (pos_ == length_) {
        // The last record ends at nBytes without EMR_EOF: a file whose writer left it out.
        done_ = true;
        return false;
    }
    // pos_ never passes length_, so the subtraction cannot wrap. With length_ 100 and pos_ 96, 4
    // bytes remain, too few for the type and size words.
    if (length_ - pos_ < 8) {
        Refuse(pos_, 0, "record frame cut off by nBytes");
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
    // The header is left out because ReadHeader has already checked it.
    const char* skip = checkContent_ && index_ > 0 ? CheckRecord(rec, size, ctx_) : nullptr;
    if (skip) ++skipped_;
    *out = {rec, type, size, pos_, index_, skip};
    pos_ += size;
    ++index_;
    if (type == EMR_EOF) done_ = true;
    return true;
}

namespace {

// The walk of a file whose frames are expected to be sound: the same rules as EmfReader::Next,
// in one loop with no state kept between records, so that a record of a fixed-layout type costs
// a few compares. Answers false at the first frame fault, without saying which; the caller then
// walks again with the reader to name it. Records to skip go to `skipped` when it is given.
bool WalkFrames(const std::uint8_t* data, std::uint32_t from, std::uint32_t end,
                const CheckContext& ctx, SkipList* skipped) {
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
            if (type == EMR_HEADER) return false;
            // A fixed-shape record that reaches its minimum size needs no call. EMR_SETBKMODE has
            // a minimum of 12: size 12 passes here, while size 8 goes to CheckRecord.
            const bool check = size < info.minSize || info.shape != Shape::Fixed;
            if (check && CheckRecord(rec, size, ctx) != nullptr && skipped) skipped->push_back(pos);
            if (type == EMR_EOF) return true;
        }
        pos += size;
    }
    // Fewer than 8 bytes remain here. None means the last record ended exactly at the end; 1 to 7
    // are a cut-off frame.
    return pos == end;
}

}  // namespace

bool ValidateEmf(const std::uint8_t* data, std::size_t size, Fault* fault, std::uint32_t* length,
                 SkipList* skipped) {
    EmfReader reader(data, size);
    if (length) *length = reader.Length();
    if (skipped) skipped->clear();
    // The walk starts after the header, since WalkFrames takes any EMR_HEADER it meets as a fault.
    if (!reader.Failed() &&
        WalkFrames(data, reader.Header().Size(), reader.Length(), reader.Context(), skipped)) {
        if (fault) *fault = {};
        return true;
    }
    // The failed walk may have listed some records already; the second walk starts from the header
    // and would list them twice.
    if (skipped) skipped->clear();
    Record r;
    while (reader.Next(&r)) {
        if (r.skip && skipped) skipped->push_back(static_cast<std::uint32_t>(r.offset));
    }
    if (fault) *fault = reader.Fault();
    return reader.Finished();
}

}  // namespace kavo::emf
