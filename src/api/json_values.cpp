/*
 * Builds the typed JSON members through overloads that differ in how they find their bytes.
 * Numeric overloads turn a pointer and a count into a byte length and go through appendBytes,
 * which encodes them with b64_encode. Boolean and string overloads skip the encoding and hand
 * plain text to append, where both paths meet and the nested object is made.
 */
#include "api/json_values.h"

#include <cstdint>
#include <cstring>

// The numeric overloads below multiply counts by a literal 8 or 4, so other type sizes would
// encode the wrong number of bytes.
static_assert(sizeof(double) == 8 && sizeof(int) == 4, "typed members assume 8-byte doubles and 4-byte ints");

std::string b64_encode(const unsigned char* data, size_t length) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Rounds up without computing length + 2, which could wrap: 4 bytes give 1 + 1 = 2 groups, hence
  // 8 characters.
  const size_t groups = length / 3 + (length % 3 != 0);
  if (length == 0 || groups > SIZE_MAX / 4) return std::string();
  std::string out;
  out.reserve(4 * groups);
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One byte left fills two characters, the second padded with zero bits: 0x4D becomes 19 and 16,
  // so "TQ==".
  if (length - i == 1) {
    const uint32_t v = uint32_t{data[i]} << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (length - i == 2) {
    const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

namespace Korvella_conversion {

namespace {

// The tag is only referenced and must outlive the document, while content is copied into its
// allocator, so callers may pass a temporary buffer. A null content needs length 0, since the
// length is taken as given.
void append(rapidjson::Value& object, const char* key, const char* tag, const char* content,
            size_t length, rapidjson::Document& document) {
  rapidjson::Document::AllocatorType& allocator = document.GetAllocator();
  rapidjson::Value inner(rapidjson::kObjectType);
  inner.AddMember("type", rapidjson::StringRef(tag), allocator);
  inner.AddMember("cdata",
                  rapidjson::Value(content ? content : "", static_cast<rapidjson::SizeType>(length),
                                   allocator),
                  allocator);
  object.AddMember(rapidjson::StringRef(key), inner, allocator);
}

void appendBytes(rapidjson::Value& object, const char* key, const char* tag, const void* bytes,
                 size_t length, rapidjson::Document& document) {
  const std::string text =
      bytes ? b64_encode(static_cast<const unsigned char*>(bytes), length) : std::string();
  append(object, key, tag, text.data(), text.size(), document);
}

// Clamps negative counts before the conversion to size_t, where -1 would become a huge length.
size_t countOf(int count) { return count > 0 ? static_cast<size_t>(count) : 0; }

}  // namespace

void data2b64JSONObject(rapidjson::Value& object, const char* key, bool value,
                        rapidjson::Document& document) {
  append(object, key, "boolean", value ? "t" : "f", 1, document);
}

void data2b64JSONObject(rapidjson::Value& object, const char* key, const char* text,
                        rapidjson::Document& document) {
  append(object, key, "string", text, text ? std::strlen(text) : 0, document);
}

void data2b64JSONObject(rapidjson::Value& object, const char* key, double** array, int count,
                        rapidjson::Document& document) {
  // Only the first pointer is followed, so the values must lie in one contiguous block; a count of
  // 2 encodes 16 bytes as 24 characters.
  appendBytes(object, key, "float64,array", array ? *array : nullptr, 8 * countOf(count), document);
}

void data2b64JSONObject(rapidjson::Value& object, const char* key, double* value,
                        rapidjson::Document& document) {
  appendBytes(object, key, "float64", value, 8, document);
}

void data2b64JSONObject(rapidjson::Value& object, const char* key, int** array, int count,
                        rapidjson::Document& document) {
  appendBytes(object, key, "uint32,array", array ? *array : nullptr, 4 * countOf(count), document);
}

void data2b64JSONObject(rapidjson::Value& object, const char* key, int* value,
                        rapidjson::Document& document) {
  appendBytes(object, key, "uint32", value, 4, document);
}

}  // namespace Korvella_conversion
