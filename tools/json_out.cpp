#include "tools/json_out.h"

#include <cmath>
#include <cstdio>

namespace kavo::tool {

void JsonOut::Indent() {
    text_ += '\n';
    text_.append(2 * hasItems_.size(), ' ');
}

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
    short_.back() = true;
    return *this;
}

JsonOut& JsonOut::EndObject() {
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
    String(name);
    text_ += ": ";
    afterKey_ = true;
    return *this;
}

JsonOut& JsonOut::String(const std::string& value) {
    BeforeValue();
    text_ += '"';
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            text_ += '\\';
            text_ += ch;
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            text_ += esc;
        } else {
            text_ += ch;
        }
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
    if (!std::isfinite(value)) return Null();
    BeforeValue();
    char text[32];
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

void BeginReport(JsonOut& j, const char* command, const char* list) {
    j.BeginObject().Key("command").String(command).Key(list).BeginArray();
}

void EndReport(JsonOut& j) {
    j.EndArray().EndObject();
    std::fputs(j.Text().c_str(), stdout);
}

}  // namespace kavo::tool
