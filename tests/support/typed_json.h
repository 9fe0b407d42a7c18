// Reading the library's typed JSON members in tests: an RFC 4648 decoder of
// its own (so the encoder is checked against an independent one) and access
// to a member's tag and decoded values.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace korvella::test {

// Standard base64 with padding; false for a malformed text.
inline bool base64Decode(const std::string& text, std::vector<unsigned char>* out) {
  out->clear();
  if (text.size() % 4 != 0) return false;
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int padding = 0;
    uint32_t bits = 0;
    for (size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      if (c == '=' && last && k >= 2) {
        ++padding;
        bits <<= 6;
        continue;
      }
      const int v = value(c);
      if (v < 0 || padding > 0) return false;
      bits = (bits << 6) | static_cast<uint32_t>(v);
    }
    out->push_back(static_cast<unsigned char>(bits >> 16));
    if (padding < 2) out->push_back(static_cast<unsigned char>(bits >> 8));
    if (padding < 1) out->push_back(static_cast<unsigned char>(bits));
  }
  return true;
}

struct TypedMember {
  std::string name, type, cdata;
  std::vector<unsigned char> bytes;  // decoded cdata of the numeric tags
  template <typename T>
  std::vector<T> values() const {
    std::vector<T> v(bytes.size() / sizeof(T));
    if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * sizeof(T));
    return v;
  }
  double number() const {
    const std::vector<double> v = values<double>();
    return v.size() == 1 ? v[0] : -12345.0;
  }
  int integer() const {
    const std::vector<int32_t> v = values<int32_t>();
    return v.size() == 1 ? v[0] : -12345;
  }
};

// The members of a JSON object of typed members, in order; empty when a
// member is not of that form.
inline std::vector<TypedMember> typedMembers(const rapidjson::Value& object) {
  std::vector<TypedMember> out;
  if (!object.IsObject()) return out;
  for (auto m = object.MemberBegin(); m != object.MemberEnd(); ++m) {
    const rapidjson::Value& v = m->value;
    if (!v.IsObject() || v.MemberCount() != 2 || !v.HasMember("type") || !v.HasMember("cdata") ||
        !v["type"].IsString() || !v["cdata"].IsString() ||
        std::strcmp(v.MemberBegin()->name.GetString(), "type") != 0)
      return {};
    TypedMember t{m->name.GetString(), v["type"].GetString(), v["cdata"].GetString(), {}};
    if (t.type != "string" && t.type != "boolean" && !base64Decode(t.cdata, &t.bytes)) return {};
    out.push_back(std::move(t));
  }
  return out;
}

inline std::vector<std::string> namesOf(const std::vector<TypedMember>& members) {
  std::vector<std::string> names;
  for (const TypedMember& m : members) names.push_back(m.name);
  return names;
}

}  // namespace korvella::test
