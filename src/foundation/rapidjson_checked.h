// RapidJSON with a failed internal check turned into an exception instead of
// an abort: JSON documents are outside input, and a wrong type that slips
// past the readers' own checks must refuse the file, not end the process.
// Include this header before any other RapidJSON header. JSON is read only
// through korvella_json::parse below: iterative, with a nesting limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#ifdef RAPIDJSON_ASSERT
#error "rapidjson_checked.h must be included before any other RapidJSON header"
#endif
#define RAPIDJSON_ASSERT(x)                                                  \
  do {                                                                       \
    if (!(x)) throw std::logic_error("JSON value used as a wrong type: " #x); \
  } while (0)

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>

namespace korvella_json {

// Deeper nesting than any file of the library needs; deeper input is refused
// before it can cost stack in a reader or in a later walk over the document.
inline constexpr unsigned kMaxDepth = 64;

// Passes SAX events on to an inner handler and stops the parse at the first
// array or object that opens deeper than kMaxDepth.
template <typename Handler>
class DepthLimit {
 public:
  explicit DepthLimit(Handler& inner) : inner_(inner) {}
  bool tooDeep() const { return tooDeep_; }

  bool Null() { return inner_.Null(); }
  bool Bool(bool b) { return inner_.Bool(b); }
  bool Int(int i) { return inner_.Int(i); }
  bool Uint(unsigned u) { return inner_.Uint(u); }
  bool Int64(int64_t i) { return inner_.Int64(i); }
  bool Uint64(uint64_t u) { return inner_.Uint64(u); }
  bool Double(double x) { return inner_.Double(x); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return inner_.RawNumber(s, n, copy); }
  bool String(const char* s, rapidjson::SizeType n, bool copy) { return inner_.String(s, n, copy); }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return inner_.Key(s, n, copy); }
  bool StartObject() { return enter() && inner_.StartObject(); }
  bool EndObject(rapidjson::SizeType n) {
    --depth_;
    return inner_.EndObject(n);
  }
  bool StartArray() { return enter() && inner_.StartArray(); }
  bool EndArray(rapidjson::SizeType n) {
    --depth_;
    return inner_.EndArray(n);
  }

 private:
  bool enter() {
    if (++depth_ <= kMaxDepth) return true;
    tooDeep_ = true;
    return false;
  }
  Handler& inner_;
  unsigned depth_ = 0;
  bool tooDeep_ = false;
};

// Parses text into handler without recursion and with the depth limit.
// False with the reason in *why (RapidJSON's text and the offset, or the
// nesting limit, then the offset in brackets) when the text is no acceptable
// JSON.
template <unsigned extraFlags = 0, typename Handler>
bool parse(const char* text, size_t length, Handler& handler, std::string* why) {
  DepthLimit<Handler> limited(handler);
  rapidjson::MemoryStream stream(text, length);
  rapidjson::Reader reader;
  const rapidjson::ParseResult result =
      reader.Parse<rapidjson::kParseIterativeFlag | extraFlags>(stream, limited);
  if (!result.IsError()) return true;
  if (why != nullptr) {
    // (snprintf, not std::to_string: that one's inline digit table would
    // keep the shared library from being unloaded)
    char detail[96];
    if (limited.tooDeep())
      std::snprintf(detail, sizeof detail, "Arrays and objects nest deeper than %u levels. (%zu)", kMaxDepth,
                    static_cast<size_t>(result.Offset()));
    else
      std::snprintf(detail, sizeof detail, " (%zu)", static_cast<size_t>(result.Offset()));
    *why = limited.tooDeep() ? std::string(detail) : rapidjson::GetParseError_En(result.Code()) + std::string(detail);
  }
  return false;
}

// The same into a document (which then holds the whole text's value).
template <unsigned extraFlags = 0>
bool parseDocument(rapidjson::Document& document, const char* text, size_t length, std::string* why) {
  bool ok = false;
  auto generate = [&](rapidjson::Document& handler) {
    ok = parse<extraFlags>(text, length, handler, why);
    return ok;
  };
  document.Populate(generate);
  return ok;
}

}  // namespace korvella_json
