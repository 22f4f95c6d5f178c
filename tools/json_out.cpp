/*
 * Builds JSON text by appending to a string, with separators and layout derived from a stack of
 * open containers. Every value and key passes through BeforeValue, which uses the two parallel
 * stacks and the after-key flag to decide on comma and line break. Begin and End calls must pair
 * up, and inside an object each value must follow a Key. BeginReport and EndReport wrap a
 * command's list in the common envelope and print it.
 */
#include "tools/json_out.h"

#include <cmath>
#include <cstdio>

namespace kavo::tool {

// Two spaces for each container still open, so the caller's push or pop must come at the right
// moment.
void JsonOut::Indent() {
    text_ += '\n';
    text_.append(2 * hasItems_.size(), ' ');
}

// A value after a key stays on the key's line. Otherwise a comma precedes all but the first item:
// 1 and 2 in a short array give [1, 2], while in a normal one each starts its own line.
void JsonOut::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (hasItems_.empty()) return;
    if (hasItems_.back()) text_ += short_.back() ? ", " : ",";
    if (!short_.back()) Indent();
    hasItems_.back() = true;
}

JsonOut& JsonOut::BeginObject() {
    BeforeValue();
    text_ += '{';
    hasItems_.push_back(false);
    short_.push_back(false);
    return *this;
}

JsonOut& JsonOut::BeginShortObject() {
    BeginObject();
    // Set after BeginObject has placed the brace, so the short form governs the members and not
    // the object's own position.
    short_.back() = true;
    return *this;
}

JsonOut& JsonOut::EndObject() {
    // Read before the pops; the indent comes after them, which lines the closing brace up with the
    // line that opened it. An empty object stays {}.
    const bool items = hasItems_.back() && !short_.back();
    hasItems_.pop_back();
    short_.pop_back();
    if (items) Indent();
    text_ += '}';
    if (hasItems_.empty()) text_ += '\n';
    return *this;
}

JsonOut& JsonOut::BeginArray() {
    BeforeValue();
    text_ += '[';
    hasItems_.push_back(false);
    short_.push_back(false);
    return *this;
}

JsonOut& JsonOut::BeginShortArray() {
    BeginArray();
    short_.back() = true;
    return *this;
}

JsonOut& JsonOut::EndArray() {
    const bool items = hasItems_.back() && !short_.back();
    hasItems_.pop_back();
    short_.pop_back();
    if (items) Indent();
    text_ += ']';
    if (hasItems_.empty()) text_ += '\n';
    return *this;
}

JsonOut& JsonOut::Key(const char* name) {
    // The name is written as a string value, so it gets its comma and escaping there. The flag is
    // set only afterwards, or String itself would consume it.
    String(name);
    text_ += ": ";
    afterKey_ = true;
    return *this;
}

namespace {

// The length of the well-formed UTF-8 sequence at s[0] (at most n bytes there); 0 when it is not
// one, with *bad the bytes of its maximal ill-formed prefix (at least 1), which one U+FFFD
// stands for. Overlong forms, surrogates and values past U+10FFFF are ill-formed.
std::size_t Utf8Length(const unsigned char* s, std::size_t n, std::size_t* bad) {
    const unsigned char c = s[0];
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        // The narrowed second-byte ranges rule out overlong forms after E0 and F0, surrogates
        // after ED, and values past U+10FFFF after F4.
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        *bad = 1;
        return 0;
    }
    std::size_t i = 1;
    // Stops at the first byte that does not fit: E2 82 41 gives a bad prefix of 2, and the 41 is
    // then read afresh as a letter.
    for (; i < length && i < n; ++i) {
        const unsigned char lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
        if (s[i] < lo || s[i] > hi) break;
    }
    if (i == length) return length;
    *bad = i;
    return 0;
}

}  // namespace

JsonOut& JsonOut::String(const std::string& value) {
    BeforeValue();
    text_ += '"';
    const auto* bytes = reinterpret_cast<const unsigned char*>(value.data());
    for (std::size_t i = 0; i < value.size();) {
        const unsigned char c = bytes[i];
        if (c == '"' || c == '\\') {
            text_ += '\\';
            text_ += static_cast<char>(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            text_ += esc;
        } else if (c >= 0x80) {
            // A name need not be UTF-8, a JSON text must: what is not becomes U+FFFD.
            std::size_t bad = 0;
            const std::size_t length = Utf8Length(bytes + i, value.size() - i, &bad);
            if (length) {
                text_.append(value, i, length);
                i += length;
            } else {
                text_ += "\\ufffd";
                i += bad;
            }
            // The index has already moved past the whole sequence, so the single step below must
            // be skipped.
            continue;
        } else {
            text_ += static_cast<char>(c);
        }
        ++i;
    }
    text_ += '"';
    return *this;
}

JsonOut& JsonOut::Int(std::int64_t value) {
    BeforeValue();
    text_ += std::to_string(value);
    return *this;
}

JsonOut& JsonOut::Number(double value) {
    // JSON has no infinity or NaN. This comes before BeforeValue because Null calls it itself;
    // calling it twice would spoil the separators.
    if (!std::isfinite(value)) return Null();
    BeforeValue();
    char text[32];
    // Ten significant digits, so 1.0 / 3 prints as 0.3333333333 and does not read back as the same
    // double.
    std::snprintf(text, sizeof text, "%.10g", value);
    text_ += text;
    return *this;
}

JsonOut& JsonOut::Bool(bool value) {
    BeforeValue();
    text_ += value ? "true" : "false";
    return *this;
}

JsonOut& JsonOut::Null() {
    BeforeValue();
    text_ += "null";
    return *this;
}

// Leaves the object and its list open; the command adds its entries and must close each one before
// EndReport.
void BeginReport(JsonOut& j, const char* command, const char* list) {
    j.BeginObject().Key("command").String(command).Key(list).BeginArray();
}

void EndReport(JsonOut& j) {
    j.EndArray().EndObject();
    std::fputs(j.Text().c_str(), stdout);
}

}  // namespace kavo::tool
