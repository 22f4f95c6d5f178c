// Hand-made Windows metafiles for the hardening fixtures: a METAHEADER, records given as their
// function and 16-bit parameter words, META_EOF; sizes filled in.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace kavo::test {

// Record and Repeat only append to body_ and raise maxRecord_. Build writes the header last of
// all, since its total size and largest record depend on what was added, and it leaves the object
// unchanged.
class WmfBytes {
  public:
    WmfBytes& Record(std::uint16_t function, const std::vector<std::uint16_t>& params) {
        // Sizes count 16-bit words, and a record's own frame takes 3: two for the size, one for
        // the function. Two parameters make 5 words, 10 bytes.
        const std::uint32_t words = 3 + static_cast<std::uint32_t>(params.size());
        Put32(words);
        Put16(function);
        for (auto p : params) Put16(p);
        if (words > maxRecord_) maxRecord_ = words;
        return *this;
    }
    WmfBytes& Repeat(int times, std::uint16_t function, const std::vector<std::uint16_t>& params) {
        for (int i = 0; i < times; ++i) Record(function, params);
        return *this;
    }
    std::vector<std::uint8_t> Build(std::uint16_t objects = 4) const {
        std::vector<std::uint8_t> out;
        auto put16 = [&](std::uint16_t v) {
            out.push_back(static_cast<std::uint8_t>(v));
            out.push_back(static_cast<std::uint8_t>(v >> 8));
        };
        auto put32 = [&](std::uint32_t v) {
            put16(static_cast<std::uint16_t>(v));
            put16(static_cast<std::uint16_t>(v >> 16));
        };
        // Header, body_ turned from bytes into words, then META_EOF. One record with two
        // parameters gives 9 + 5 + 3 = 17 words, 34 bytes.
        const std::uint32_t words = 9 + static_cast<std::uint32_t>(body_.size() / 2) + 3;
        put16(1), put16(9), put16(0x0300), put32(words), put16(objects), put32(maxRecord_),
            put16(0);
        out.insert(out.end(), body_.begin(), body_.end());
        put32(3), put16(0);  // META_EOF
        return out;
    }

  private:
    void Put16(std::uint16_t v) {
        body_.push_back(static_cast<std::uint8_t>(v));
        body_.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void Put32(std::uint32_t v) {
        Put16(static_cast<std::uint16_t>(v));
        Put16(static_cast<std::uint16_t>(v >> 16));
    }
    std::vector<std::uint8_t> body_;
    // Starts at the 3 words of META_EOF, which Build appends without going through Record.
    std::uint32_t maxRecord_ = 3;
};

}  // namespace kavo::test
