// Numbers handed to JSON clients as typed binary members: {"type": tag,
// "cdata": content}, the content being the value's exact little-endian bytes
// in standard base64, so that no digit is lost to a decimal text.
#pragma once

#include <cstddef>
#include <string>

#include "foundation/rapidjson_checked.h"

// RFC 4648 base64 with "=" padding and no line breaks; empty for length 0 or
// when the encoded length would overflow.
std::string b64_encode(const unsigned char* data, size_t length);

namespace Korvella_conversion {

// Each appends one member named key (referenced, not copied: keys are string
// literals) to object, allocating in document. A second call with the same
// key adds a second member. A NULL text or array is written as empty content.
void data2b64JSONObject(rapidjson::Value& object, const char* key, bool value,
                        rapidjson::Document& document);
void data2b64JSONObject(rapidjson::Value& object, const char* key, const char* text,
                        rapidjson::Document& document);
void data2b64JSONObject(rapidjson::Value& object, const char* key, double** array, int count,
                        rapidjson::Document& document);
void data2b64JSONObject(rapidjson::Value& object, const char* key, double* value,
                        rapidjson::Document& document);
// Ints go out as their two's-complement bytes under the tag "uint32", which
// clients expect for signed values too.
void data2b64JSONObject(rapidjson::Value& object, const char* key, int** array, int count,
                        rapidjson::Document& document);
void data2b64JSONObject(rapidjson::Value& object, const char* key, int* value,
                        rapidjson::Document& document);

}  // namespace Korvella_conversion
