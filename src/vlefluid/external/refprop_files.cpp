/*
 * Turns the text of a mixture file into fluid-file names and mole fractions, and finds the
 * directory entry that matches such a name whatever its case. The parser walks the text once: line
 * by line through the header and the names, then number by number from where the line reader
 * stopped. Each step checks its input before storing it, and the first problem ends the parse with
 * a reason. The lookup is independent of the parser and tells a unique match from none or several.
 */
#include "vlefluid/external/refprop_files.h"

#include <dirent.h>

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Korvella::Refprop {

namespace {

// Lines without their line break (LF or CR LF).
class LineReader {
 public:
  // Keeps pointers into the text without copying it, so the text must outlive the reader.
  LineReader(const char* text, size_t length) : end_(text + length), at_(text) {}
  // A last line without a break still counts, and blank lines come back as empty strings. False
  // means that nothing is left.
  bool next(std::string& line) {
    if (at_ >= end_) return false;
    const char* stop = static_cast<const char*>(std::memchr(at_, '\n', static_cast<size_t>(end_ - at_)));
    const char* lineEnd = stop ? stop : end_;
    line.assign(at_, lineEnd);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at_ = stop ? stop + 1 : end_;
    return true;
  }
  const char* position() const { return at_; }
  const char* end() const { return end_; }

 private:
  const char* end_;
  const char* at_;
};

std::string trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Plain ASCII ranges keep the result independent of the locale. Slash and backslash are excluded,
// so a name cannot contain a path.
bool nameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.';
}

// Returns false in every case, so a caller can set the reason and leave in one statement.
bool refuse(std::string* why, const std::string& reason) {
  if (why) *why = reason;
  return false;
}

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

// The lists are cleared first; after a refusal they may hold the entries read up to that point.
bool parseMixFile(const char* text, size_t length, MixFile& mix, std::string* why) {
  mix.files.clear();
  mix.moleFractions.clear();
  if (!text) return refuse(why, "the file is empty");
  LineReader lines(text, length);
  std::string line;
  // Skips the first two lines unread.
  if (!lines.next(line) || !lines.next(line)) return refuse(why, "the file ends before its component count");
  if (!lines.next(line)) return refuse(why, "the file ends before its component count");
  // The count stands first on its line; the rest of the line is a comment.
  const std::string countText = trimmed(line);
  char* stop = nullptr;
  errno = 0;
  // Text after the digits is ignored: "3 components" gives 3.
  const long n = std::strtol(countText.c_str(), &stop, 10);
  if (stop == countText.c_str() || errno != 0)
    return refuse(why, "the third line does not begin with the number of components");
  if (n < 1 || n > kMaxMixComponents)
    return refuse(why, "the number of components " + std::to_string(n) + " is not between 1 and " +
                           std::to_string(kMaxMixComponents));
  for (long i = 0; i < n; ++i) {
    if (!lines.next(line)) return refuse(why, "the file ends before its fluid files");
    const std::string name = trimmed(line);
    if (name.empty()) return refuse(why, "a fluid-file name is empty");
    if (name.size() > kMaxMixNameLength) return refuse(why, "a fluid-file name is too long");
    for (char c : name)
      if (!nameCharacter(c)) return refuse(why, "the fluid-file name \"" + name + "\" has a character that is not allowed");
    // Dots are allowed singly, so two in a row need their own test.
    if (name.find("..") != std::string::npos)
      return refuse(why, "the fluid-file name \"" + name + "\" is not a plain file name");
    mix.files.push_back(name);
  }
  // The fractions follow, separated by blanks or line breaks; read in the C
  // locale whatever the host set.
  const char* at = lines.position();
  const char* end = lines.end();
  for (long i = 0; i < n; ++i) {
    while (at < end && (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n')) ++at;
    if (at >= end) return refuse(why, "the file gives fewer mole fractions than components");
    // std::from_chars does not accept a leading plus sign.
    if (*at == '+') ++at;
    double x = 0;
    const auto [after, error] = std::from_chars(at, end, x);
    if (error != std::errc() || after == at) return refuse(why, "a mole fraction is not a number");
    // std::from_chars also reads "inf" and "nan", and a NaN would pass the comparison with 0.
    if (!std::isfinite(x) || x < 0)
      return refuse(why, "a mole fraction is negative or not finite");
    mix.moleFractions.push_back(x);
    at = after;
  }
  return true;
}

FileLookup findFileIgnoringCase(const std::string& folder, const std::string& name,
                                std::string* found, std::string* other) {
  DIR* dir = opendir(folder.c_str());
  // A folder that cannot be opened looks the same to the caller as a missing file.
  if (!dir) return FileLookup::missing;
  const std::string wanted = upper(name);
  std::string first, second;
  while (dirent* entry = readdir(dir)) {
    if (upper(entry->d_name) != wanted) continue;
    // Two matches are enough to prove ambiguity; further ones are ignored.
    if (first.empty())
      first = entry->d_name;
    else if (second.empty())
      second = entry->d_name;
  }
  closedir(dir);
  if (first.empty()) return FileLookup::missing;
  // Set for an ambiguous result too, but left unchanged when nothing matches.
  if (found) *found = first;
  if (!second.empty()) {
    if (other) *other = second;
    return FileLookup::ambiguous;
  }
  return FileLookup::found;
}

}  // namespace Korvella::Refprop
