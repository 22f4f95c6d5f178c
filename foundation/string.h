// gen::basic_string<char>: NUL-terminated text on a gen::array<char>. Once text is assigned the
// count includes the NUL; the block grows to the exact size needed, never by growBy.
#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/array.h"

namespace gen {

template <class C>
class KAVO_BOUNDARY basic_string : public array<C> {
    using base = array<C>;

  public:
    basic_string() : base(64, 32) {
        if (this->data) this->data[0] = 0;
    }
    explicit basic_string(const C* s) : base(64, 32) { assign(s); }

    basic_string& assign(const C* s) {
        return assign(s, s ? static_cast<std::uint32_t>(std::strlen(s)) : 0);
    }

    basic_string& assign(const C* s, std::uint32_t length) {
        if (!s) {
            if (this->data && this->capacity) this->data[0] = 0;
            return *this;
        }
        if (length == 0) {
            if (this->capacity < 1) this->replace_block(1);
            this->count = 1;
            this->data[0] = 0;
            return *this;
        }
        const std::uint32_t need = checked_need(length);
        // s may point into our own block: keep the old block alive until the copy is done.
        if (need > this->capacity) {
            C* block = static_cast<C*>(allocate(need));
            if (!block) throw genlib_out_of_memory();
            std::memcpy(block, s, length);
            deallocate(this->data);
            this->data = block;
            this->capacity = need;
        } else {
            std::memmove(this->data, s, length);
        }
        this->count = need;
        this->data[length] = 0;
        return *this;
    }

    // Exactly n characters; those beyond the old text are left for the caller to fill.
    void resize(std::uint32_t n) {
        const std::uint32_t need = checked_need(n);
        if (need > this->capacity) this->replace_block(need);
        this->count = need;
        this->data[n] = 0;
    }

    const C* c_str() const { return this->data ? this->data : empty_text(); }
    std::uint32_t length() const { return this->count ? this->count - 1 : 0; }

  private:
    static std::uint32_t checked_need(std::uint32_t length) {
        // A text of 2^32 - 1 characters has no room for its NUL in a 32-bit count.
        if (length == UINT32_MAX) throw genlib_out_of_memory();
        return length + 1;
    }
    static const C* empty_text() {
        static const C nul = 0;
        return &nul;
    }
};

}  // namespace gen
