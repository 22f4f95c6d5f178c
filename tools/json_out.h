// The JSON that kavo's commands print (the shape is written down in docs/json-schema.json): a
// writer that places the commas and escapes the strings, so that each command only says what
// it reports.
//
//   JsonOut j;
//   j.BeginObject().Key("command").String("info").Key("files").BeginArray();
//   ...
//   j.EndArray().EndObject();
//   std::fputs(j.Text().c_str(), stdout);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kavo::tool {

class JsonOut {
  public:
    JsonOut& BeginObject();
    // An object of a few members, kept on one line.
    JsonOut& BeginShortObject();
    JsonOut& EndObject();
    JsonOut& BeginArray();
    // An array of a few scalars, kept on one line.
    JsonOut& BeginShortArray();
    JsonOut& EndArray();
    JsonOut& Key(const char* name);
    JsonOut& String(const std::string& value);
    JsonOut& Int(std::int64_t value);
    JsonOut& Number(double value);
    JsonOut& Bool(bool value);
    JsonOut& Null();

    // The text so far, with a newline once the outermost value is closed.
    const std::string& Text() const { return text_; }

  private:
    void BeforeValue();
    void Indent();

    std::string text_;
    std::vector<bool> hasItems_;  // per open object or array
    std::vector<bool> short_;     // per open object or array: on one line
    bool afterKey_ = false;
};

// The common beginning of every command's report: {"command": NAME, "files": [ (or the named
// list).
void BeginReport(JsonOut& j, const char* command, const char* list = "files");
// Closes the list and the report and prints it to standard output.
void EndReport(JsonOut& j);

}  // namespace kavo::tool
