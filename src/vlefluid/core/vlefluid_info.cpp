/*
 * Builds the model's and the host's information records and converts the first into the second by
 * expanding one field list with different macros. A field's kind picks the text or number helper,
 * and its exported flag, pasted into a macro name, picks code or nothing. The conversion starts
 * from the defaults because a text copy leaves the bytes behind its terminator untouched.
 */
#include "vlefluid/core/vlefluid_info.h"

#include <cstring>

namespace {

void setText(char* field, size_t capacity) { std::memset(field, 0, capacity); }
void setNumbers(double* field, size_t count) {
  for (size_t i = 0; i < count; ++i) field[i] = -1.0;
}

// A text copied up to its terminator, cut at the capacity so it stays terminated.
void copyText(char* target, const char* source, size_t capacity) {
  // Needs a capacity of at least 1, as 0 would wrap around.
  size_t n = strnlen(source, capacity - 1);
  std::memcpy(target, source, n);
  target[n] = '\0';
}
void copyNumbers(double* target, const double* source, size_t count) {
  std::memcpy(target, source, count * sizeof(double));
}

}  // namespace

#define KORVELLA_INFO_DEFAULT_TEXT(record, field, count) setText(record.field, count);
#define KORVELLA_INFO_DEFAULT_NUMBERS(record, field, count) setNumbers(record.field, count);
// The expansion names a local variable info, which the function using it must declare.
#define KORVELLA_INFO_DEFAULT(field, kind, count, exported) \
  KORVELLA_INFO_DEFAULT_##kind(info, field, count)

VLEFluidInfoStruct VLEFluidInfoStruct_default() {
  VLEFluidInfoStruct info;
  KORVELLA_VLEFLUID_INFO_FIELDS(KORVELLA_INFO_DEFAULT)
  return info;
}

#define KORVELLA_INFO_EXPORTED_DEFAULT_1(field, kind, count) \
  KORVELLA_INFO_DEFAULT_##kind(info, field, count)
// Empty because the host record has no such member to name.
#define KORVELLA_INFO_EXPORTED_DEFAULT_0(field, kind, count)
#define KORVELLA_INFO_EXPORTED_DEFAULT(field, kind, count, exported) \
  KORVELLA_INFO_EXPORTED_DEFAULT_##exported(field, kind, count)

KorvellaVLEFluidInfo KorvellaVLEFluidInfo_default() {
  KorvellaVLEFluidInfo info;
  KORVELLA_VLEFLUID_INFO_FIELDS(KORVELLA_INFO_EXPORTED_DEFAULT)
  return info;
}

#define KORVELLA_INFO_COPY_TEXT(field, count) copyText(result.field, info.field, count);
#define KORVELLA_INFO_COPY_NUMBERS(field, count) copyNumbers(result.field, info.field, count);
#define KORVELLA_INFO_COPY_1(field, kind, count) KORVELLA_INFO_COPY_##kind(field, count)
#define KORVELLA_INFO_COPY_0(field, kind, count)
#define KORVELLA_INFO_COPY(field, kind, count, exported) \
  KORVELLA_INFO_COPY_##exported(field, kind, count)

KorvellaVLEFluidInfo KorvellaVLEFluidInfo_fromModel(const VLEFluidInfoStruct& info) {
  KorvellaVLEFluidInfo result = KorvellaVLEFluidInfo_default();
  KORVELLA_VLEFLUID_INFO_FIELDS(KORVELLA_INFO_COPY)
  return result;
}

bool VLEFluidInfo_appendListItem(char* field, size_t capacity, const char* item) {
  size_t used = strnlen(field, capacity);
  size_t separator = used > 0 ? 2 : 0;
  size_t length = std::strlen(item);
  // The 1 is the terminator: with 250 of 256 bytes used, a 3-byte item needs 250 + 2 + 3 + 1 = 256
  // and fits. An unterminated field counts as full and is refused.
  if (used + separator + length + 1 > capacity) return false;
  if (separator) std::memcpy(field + used, ", ", 2);
  std::memcpy(field + used + separator, item, length + 1);
  return true;
}
