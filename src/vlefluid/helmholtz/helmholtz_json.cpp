/*
 * Turns JSON text into the coefficient record of a fluid and writes such a record back as JSON.
 * Field lists, expanded once with read macros and once with write macros, generate readFields and
 * writeFields for each record type, so both directions share their keys. Reading runs from the
 * parsed text through readDocument, which takes the fluid's own fields first because the equations
 * are checked against them, then the equations, ancillaries and transport parts. A refused input
 * yields a record with empty sets, not a half-filled one. Writing builds a whole document in
 * memory and hands out text only if no value failed.
 */
#include "foundation/rapidjson_checked.h"
// (first: it configures RapidJSON for the headers below)
#include "vlefluid/helmholtz/helmholtz_json.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <vector>

#include "foundation/globals.h"
#include "foundation/message.h"
#include "foundation/table_file.h"

namespace Korvella::Helmholtz {

using rapidjson::Value;

namespace {

// Coefficient files are a few hundred kilobytes; anything far larger is not one.
constexpr long kMaxFileSize = 64L * 1024 * 1024;

// Stands in for an object the file leaves out, so a loop over its members runs zero times and
// lookups in it find nothing. Being static, the reference stays valid after the call.
const Value& emptyObject() {
  static const Value empty(rapidjson::kObjectType);
  return empty;
}

// ---- reading ---------------------------------------------------------------

class FieldReader {
 public:
  // Empty as long as nothing failed. The first failure is kept; later ones do not overwrite it.
  std::string error;
  // The members above the one being read ("EOS/FEQ/RealPart/"): many keys
  // ("a", "N1", ...) occur in several places, so a message names the place.
  std::string where;

  // Returns false so that a caller can report and leave in one statement. With where =
  // "EOS/FEQ/RealPart/" and key "a", the message starts with "EOS/FEQ/RealPart/a" in quotes.
  bool fail(const char* key, const char* what) {
    if (error.empty()) error = "\"" + where + key + "\" " + what;
    return false;
  }
  // Lookups take the first occurrence of a key.
  static const Value* find(const Value& obj, const char* key) {
    auto it = obj.FindMember(key);
    return it == obj.MemberEnd() ? nullptr : &it->value;
  }
  // An absent key is no failure: out then points to the shared empty object, so callers need no
  // null test. After a failure out is untouched.
  bool object(const Value& parent, const char* key, const Value*& out) {
    const Value* v = find(parent, key);
    if (v == nullptr) {
      out = &emptyObject();
      return true;
    }
    if (!v->IsObject()) return fail(key, "is not an object");
    out = v;
    return true;
  }
  // An absent key leaves out as it was. With emptyIsNull an empty text does the same, so a pointer
  // that started as null stays null.
  bool text(const Value& obj, const char* key, const char*& out, bool emptyIsNull) {
    const Value* v = find(obj, key);
    if (v == nullptr) return true;
    if (!v->IsString()) return fail(key, "is not a text");
    const char* s = v->GetString();  // the copy ends at an embedded NUL
    if (emptyIsNull && s[0] == '\0') return true;
    copyString(out, s);
    return true;
  }
  // Leaves out alone if the key is absent, so the zero of a fresh record remains and means "not
  // given". Integers are accepted too and converted to double.
  bool number(const Value& obj, const char* key, double& out) {
    const Value* v = find(obj, key);
    if (v == nullptr) return true;
    if (!v->IsNumber()) return fail(key, "is not a number");
    out = v->GetDouble();
    return true;
  }
  // Molar masses, fixed points and reducing parameters: zero or below is no
  // fluid's value, and a model built on one answers numbers that mean nothing.
  bool positive(const Value& obj, const char* key, double& out) {
    if (!number(obj, key, out)) return false;
    // The sign is tested only for a key that is present; otherwise the 0 of an absent key would be
    // refused. A written 0 is therefore an error while a missing key is not.
    if (find(obj, key) != nullptr && !(out > 0)) return fail(key, "is not positive");
    return true;
  }
  // Unlike number(), this one always sets out when the key is absent. A value written as 3.0 is
  // refused, because a number with a point is stored as a double.
  bool integer(const Value& obj, const char* key, int& out, int absentValue) {
    const Value* v = find(obj, key);
    if (v == nullptr) {
      out = absentValue;
      return true;
    }
    if (!v->IsInt()) return fail(key, "is not a 32-bit integer");
    out = v->GetInt();
    return true;
  }
  // Maps the first name to 1, the second to 2 and an unknown text to 0, without an error. An
  // absent key leaves out unchanged.
  bool code(const Value& obj, const char* key, int& out, const CodeNames& names) {
    const char* s = nullptr;
    const Value* v = find(obj, key);
    if (v == nullptr) return true;
    if (!v->IsString()) return fail(key, "is not a text");
    s = v->GetString();
    out = std::strcmp(s, names.names[0]) == 0 ? 1 : std::strcmp(s, names.names[1]) == 0 ? 2 : 0;
    return true;
  }
  bool refState(const Value& obj, const char* key, int& out) {
    const Value* v = find(obj, key);
    if (v == nullptr) return true;
    if (!v->IsString()) return fail(key, "is not a text");
    // A text that matches no name ends as REFSTATE_NONE, not as an error and not as the value out
    // had before.
    out = REFSTATE_NONE;
    // Stores the index plus one, so the names give 1 to 6; the writer subtracts the one again.
    for (int i = 0; i < 6; ++i)
      if (std::strcmp(v->GetString(), kReferenceStateNames[i]) == 0) out = i + 1;
    return true;
  }
  // Copies a JSON array into a new[] block that belongs to the record. The block has the length
  // found in the file, which may exceed required. out is overwritten without being freed, so it
  // must not own an array yet.
  template <class V>
  bool array(const Value& obj, const char* key, V*& out, int required, bool optional) {
    const Value* v = find(obj, key);
    if (v == nullptr) {
      // Leaves out null, so an optional array that is absent can be told from one that is present
      // but empty.
      if (optional) return true;
      if (required > 0) return fail(key, "is missing but its count asks for entries");
      // A zero-length block instead of null: readEquation takes a null array as the sign that the
      // whole part was absent.
      out = new V[0];
      return true;
    }
    if (!v->IsArray()) return fail(key, "is not an array");
    const rapidjson::SizeType n = v->Size();
    // The comparison is signed. Compared as unsigned, a negative count would become a huge one and
    // refuse the array.
    if (static_cast<long long>(n) < required) return fail(key, "has fewer entries than its count");
    // Checks the entries before anything is allocated, so a refused array leaves no block behind
    // and out unchanged.
    for (const Value& e : v->GetArray()) {
      if constexpr (std::is_same_v<V, int>) {
        if (!e.IsInt()) return fail(key, "holds an entry that is not a 32-bit integer");
      } else if (!e.IsNumber()) {
        return fail(key, "holds an entry that is not a number");
      }
    }
    V* a = new V[n];
    rapidjson::SizeType i = 0;
    for (const Value& e : v->GetArray()) {
      if constexpr (std::is_same_v<V, int>)
        a[i++] = e.GetInt();
      else
        a[i++] = e.GetDouble();
    }
    out = a;
    return true;
  }
};

// The read macros expect the locals rd, obj and r of the generated readFields. The member name
// doubles as the JSON key, so renaming a member changes the file format.
#define KORVELLA_READ_TEXT(name, extra) rd.text(obj, #name, r.name, false)
// An empty text reads as null here, which mirrors the writer: it puts an empty text where the
// pointer is null.
#define KORVELLA_READ_TEXTE(name, extra) rd.text(obj, #name, r.name, true)
#define KORVELLA_READ_NUM(name, extra) rd.number(obj, #name, r.name)
#define KORVELLA_READ_NUMO(name, extra) rd.number(obj, #name, r.name)
#define KORVELLA_READ_NUMP(name, extra) rd.positive(obj, #name, r.name)
#define KORVELLA_READ_INT(name, extra) rd.integer(obj, #name, r.name, 0)
// Here extra is the value an absent key gets, while for the array kinds it is the least number of
// entries.
#define KORVELLA_READ_INTD(name, extra) rd.integer(obj, #name, r.name, (extra))
#define KORVELLA_READ_CODE(name, extra) rd.code(obj, #name, r.name, (extra))
#define KORVELLA_READ_REFSTATE(name, extra) rd.refState(obj, #name, r.name)
// The count in extra is evaluated when this field is reached. A count taken from r must therefore
// stand before its array in the field list, or the check sees its old value.
#define KORVELLA_READ_DARR(name, extra) rd.array(obj, #name, r.name, (extra), false)
#define KORVELLA_READ_DARRO(name, extra) rd.array(obj, #name, r.name, (extra), true)
#define KORVELLA_READ_IARR(name, extra) rd.array(obj, #name, r.name, (extra), false)
// Picks the macro for the kind by token pasting and leaves the generated function at the first
// failure, so later fields keep the values they had.
#define KORVELLA_READ_FIELD(kind, name, extra) \
  if (!(KORVELLA_READ_##kind(name, extra))) return false;

// Has no general definition; the specialisations made by KORVELLA_DEFINE_READ below supply the
// bodies. A record type without one cannot be read.
template <class T>
bool readFields(FieldReader& rd, const Value& obj, T& r);

// Names one member level for the messages while it is read.
class Inside {
 public:
  // Notes the length of the path before the key is appended, so that the destructor can cut it
  // back. Nested scopes end in reverse order, which restores each outer path exactly.
  Inside(FieldReader& rd, const char* key) : rd_(rd), size_(rd.where.size()) { rd.where += std::string(key) + "/"; }
  // Also runs on an early return. The message is not affected, since fail() has already copied the
  // path into it.
  ~Inside() { rd_.where.resize(size_); }

 private:
  FieldReader& rd_;
  size_t size_;
};

// A transport part with terms divides by its reducing parameters, while a
// part without terms may leave them 0.
struct PartScale {
  // When false, the entry is skipped whatever its value.
  bool used;
  const char* key;
  double value;
};
// Reports the first offending entry, so the order of the list decides which key is named. The
// negated comparison refuses a NaN as well as zero and negative values.
bool scalesOfUsedParts(FieldReader& rd, std::initializer_list<PartScale> scales) {
  for (const PartScale& s : scales)
    if (s.used && !(s.value > 0)) return rd.fail(s.key, "is not positive, but its part has terms");
  return true;
}

bool checkScales(FieldReader& rd, const ViscosityCoefficients& r) {
  const bool dilute = r.N_dilute > 0, initial = r.N_initialDensityDependence > 0;
  // A null ECM or the text "NUL" lifts the demand on LJ_epskappa; with another text, a dilute part
  // that has terms needs it.
  const bool crossSection = r.ECM != nullptr && std::strcmp(r.ECM, "NUL") != 0;
  // The close-packed density only enters through the other residual terms.
  const bool residual = r.N_res_simplepoly > 0 || r.N_res_numRationalPoly > 0 || r.N_res_denomRationalPoly > 0;
  return scalesOfUsedParts(
      rd, {{dilute, "DiluteReducingParameterForTemperature", r.DiluteReducingParameterForTemperature},
           {dilute, "DiluteReducingParameterForViscosity", r.DiluteReducingParameterForViscosity},
           {dilute && crossSection, "LJ_epskappa", r.LJ_epskappa},
           {initial, "InitialDensityReducingParameterForTemperature",
            r.InitialDensityReducingParameterForTemperature},
           {initial, "InitialDensityReducingParameterForViscosity", r.InitialDensityReducingParameterForViscosity},
           {residual, "BackgroundReducingParameterForTemperature", r.BackgroundReducingParameterForTemperature},
           {residual, "BackgroundReducingParameterForDensity", r.BackgroundReducingParameterForDensity},
           {residual, "BackgroundReducingParameterForViscosity", r.BackgroundReducingParameterForViscosity}});
}

bool checkScales(FieldReader& rd, const ThermalConductivityCoefficients& r) {
  // The numerator counts alone decide whether a part counts as used.
  const bool dilute = r.N_diluteNumerator > 0, background = r.N_backgroundNumerator > 0;
  return scalesOfUsedParts(
      rd, {{dilute, "DiluteReducingParameterForTemperature", r.DiluteReducingParameterForTemperature},
           {dilute, "DiluteReducingParameterForThermalConductivity", r.DiluteReducingParameterForThermalConductivity},
           {background, "BackgroundReducingParameterForTemperature", r.BackgroundReducingParameterForTemperature},
           {background, "BackgroundReducingParameterForDensity", r.BackgroundReducingParameterForDensity},
           {background, "BackgroundReducingParameterForThermalConductivity",
            r.BackgroundReducingParameterForThermalConductivity}});
}

// An absent reducing temperature reads as 0, which the positive check lets
// pass: a surface tension with terms cannot vanish at 0 K.
bool checkScales(FieldReader& rd, const SurfaceTensionCoefficients& r) {
  return scalesOfUsedParts(rd, {{r.N1 > 0, "ReducingParameterForTemperature", r.ReducingParameterForTemperature}});
}

// The cp0 form scales every term by its reducing heat capacity and its power
// terms by its reducing temperature; the other form reads neither. A part
// without a known form is written in the cp0 form, so it is checked as one:
// what the reader takes must read back from what the writer makes of it.
bool checkScales(FieldReader& rd, const IdealPartCoefficients& r) {
  // Tests for "not PH0" instead of for the cp0 code, so an absent or unknown model is checked too.
  // The heat capacity scale is needed even with NPOLY = 0, the temperature scale only with
  // polynomial terms.
  const bool cp0Form = r.BaseModel != IDEAL_PH0;
  return scalesOfUsedParts(
      rd, {{cp0Form, "CPP_ReducingParameterForCP0", r.CPP_ReducingParameterForCP0},
           {cp0Form && r.NPOLY > 0, "CPP_ReducingParameterForTemperature", r.CPP_ReducingParameterForTemperature}});
}

// Relations within one record that no fluid breaks; 0 is a value not given.
template <class T>
bool checkRelations(FieldReader& rd, const T& r) {
  // Runs the overload of checkScales that fits the record type, if there is one. A type without a
  // fitting overload skips the test and still compiles, so changing an overload's parameter type
  // can silently switch its check off.
  if constexpr (requires { checkScales(rd, r); }) {
    if (!checkScales(rd, r)) return false;
  }
  // Applies to record types that have both members; renaming one of them drops the check without a
  // compile error. A minimum of 300 with a maximum of 200 is refused, while equal values or a
  // maximum of 0 pass.
  if constexpr (requires { r.TemperatureMin + r.TemperatureMax; }) {
    if (r.TemperatureMax > 0 && r.TemperatureMin > r.TemperatureMax)
      return rd.fail("TemperatureMin", "is above TemperatureMax");
  }
  if constexpr (requires { r.TripleTemperature + r.CriticalTemperature; }) {
    if (r.CriticalTemperature > 0 && r.TripleTemperature > r.CriticalTemperature)
      return rd.fail("TripleTemperature", "is above CriticalTemperature");
  }
  // The same rule against the calculated critical temperature, which a record may have in addition
  // to or instead of the other one.
  if constexpr (requires { r.TripleTemperature + r.CriticalTemperatureCalc; }) {
    if (r.CriticalTemperatureCalc > 0 && r.TripleTemperature > r.CriticalTemperatureCalc)
      return rd.fail("TripleTemperature", "is above CriticalTemperatureCalc");
  }
  return true;
}

// Reads the fields in list order and compares them afterwards, because the relations need the
// complete record.
#define KORVELLA_DEFINE_READ(Type, LIST)                                     \
  template <>                                                                \
  bool readFields<Type>(FieldReader & rd, const Value& obj, Type& r) {       \
    LIST(KORVELLA_READ_FIELD)                                                \
    return checkRelations(rd, r);                                            \
  }
// The fluid's own list, the last one here, is completed by readDocument, which reads the
// equations, ancillaries and transport parts into their own records.
KORVELLA_DEFINE_READ(IdealPartCoefficients, KORVELLA_IDEAL_PART_FIELDS)
KORVELLA_DEFINE_READ(RealPartCoefficients, KORVELLA_REAL_PART_FIELDS)
KORVELLA_DEFINE_READ(CriticalPartCoefficients, KORVELLA_CRITICAL_PART_FIELDS)
KORVELLA_DEFINE_READ(SaftAssociatingCoefficients, KORVELLA_SAFT_FIELDS)
KORVELLA_DEFINE_READ(AncillaryCoefficients, KORVELLA_ANCILLARY_FIELDS)
KORVELLA_DEFINE_READ(ViscosityCoefficients, KORVELLA_VISCOSITY_FIELDS)
KORVELLA_DEFINE_READ(ThermalConductivityCoefficients, KORVELLA_CONDUCTIVITY_FIELDS)
KORVELLA_DEFINE_READ(ReducedCrossSectionCoefficients, KORVELLA_CROSS_SECTION_FIELDS)
KORVELLA_DEFINE_READ(CriticalEnhancementCoefficients, KORVELLA_CRITICAL_ENHANCEMENT_FIELDS)
KORVELLA_DEFINE_READ(ECSCoefficients, KORVELLA_ECS_FIELDS)
KORVELLA_DEFINE_READ(SurfaceTensionCoefficients, KORVELLA_SURFACE_TENSION_FIELDS)
KORVELLA_DEFINE_READ(HelmholtzCoefficients, KORVELLA_FLUID_FIELDS)

template <class T>
bool readMember(FieldReader& rd, const Value& parent, const char* key, T& r) {
  // An absent member counts as success and leaves r untouched. Its array pointers then stay null,
  // and readEquation recognises a missing part by that.
  const Value* obj = FieldReader::find(parent, key);
  if (obj == nullptr) return true;
  if (!obj->IsObject()) return rd.fail(key, "is not an object");
  // Entered after the type check, since fail() appends the key itself; entered earlier, the
  // message would name the key twice.
  Inside inside(rd, key);
  return readFields(rd, *obj, r);
}

// Counts the evaluation relies on: term bounds in order, and no more terms
// than the equation of state has room for.
bool checkEquation(FieldReader& rd, const EOSCoefficients& e) {
  const IdealPartCoefficients& ip = e.IdealPart;
  // Two terms are always counted, on top of the listed ones: NPOLY = 3 and NEXP = 2 with the other
  // counts 0 give 2 + 3 + 2 = 7.
  int idealTerms = 2 + positivePart(ip.NPOLY) + positivePart(ip.NLOG) + positivePart(ip.NTAU) +
                   positivePart(ip.NEXP) + positivePart(ip.NCOSH) + positivePart(ip.NSINH);
  if (idealTerms > kMaxIdealTerms) return rd.fail("IdealPart", "has more terms than an equation can hold");
  const RealPartCoefficients& rp = e.RealPart;
  // N1 is a bound within the N2 terms, not a separate count: N1 = 6 with N2 = 4 is refused, N1 =
  // N2 is allowed.
  if (rp.N2 < 0 || rp.N1 < 0 || rp.N1 > rp.N2) return rd.fail("RealPart", "has inconsistent N1 and N2");
  const CriticalPartCoefficients& cp = e.CriticalPart;
  // The bounds are cumulative, so N3 is the number of terms in the part. With N1 not negative, the
  // ordering keeps N2 and N3 from being negative too.
  if (cp.N1 < 0 || cp.N1 > cp.N2 || cp.N2 > cp.N3)
    return rd.fail("CriticalPart", "has term bounds that are not 0 <= N1 <= N2 <= N3");
  // An associating part takes one term. With N2 = 12, N3 = 4 and such a part, the sum is 12 + 4 +
  // 1 = 17.
  if (rp.N2 + cp.N3 + (e.SaftAssociating != nullptr ? 1 : 0) > kMaxResidualTerms)
    return rd.fail("RealPart", "has more residual terms than an equation can hold");
  return true;
}

// Reads the parts of one equation, gives the absent ones their empty arrays and only then checks
// the counts, since checkEquation adds up terms across parts.
bool readEquation(FieldReader& rd, const Value& member, EOSCoefficients& e) {
  if (!readMember(rd, member, "IdealPart", e.IdealPart) || !readMember(rd, member, "RealPart", e.RealPart))
    return false;
  RealPartCoefficients& rp = e.RealPart;
  // An array g whose first N2 entries are all zero is dropped, so a non-null g tells that at least
  // one of its entries matters.
  if (rp.g != nullptr) {
    bool allZero = true;
    for (int i = 0; i < rp.N2; ++i)
      if (!(rp.g[i] == 0)) allZero = false;  // a NaN keeps the array
    if (rp.N2 < 1 || allZero) {
      delete[] rp.g;
      rp.g = nullptr;
    }
  }
  if (!readMember(rd, member, "CriticalPart", e.CriticalPart)) return false;
  // A file without the critical part still gives the empty arrays it implies.
  CriticalPartCoefficients& cp = e.CriticalPart;
  // A null n shows that the part was absent. Reading the empty object allocates its zero-length
  // arrays; the separate reader keeps any message away from rd, whose first error is the one
  // reported.
  if (cp.n == nullptr) {
    FieldReader quiet;
    readFields(quiet, emptyObject(), cp);
  }
  if (const Value* saft = FieldReader::find(member, "SaftAssociating")) {
    if (!saft->IsObject()) return rd.fail("SaftAssociating", "is not an object");
    // Attached to the equation before it is read, so that after a failure it is reachable from the
    // record being cleaned up.
    e.SaftAssociating = new SaftAssociatingCoefficients{};
    Inside inside(rd, "SaftAssociating");
    if (!readFields(rd, *saft, *e.SaftAssociating)) return false;
  }
  // Here the outcome of the default read counts: if an empty ideal part breaks its own relations,
  // the equation is refused. The message says the part is missing instead of naming a key the file
  // never had.
  if (e.IdealPart.a == nullptr) {
    FieldReader quiet;
    readFields(quiet, emptyObject(), e.IdealPart);
    if (!quiet.error.empty()) return rd.fail("IdealPart", "is missing");
  }
  // An absent real part gets zero-length arrays and counts of 0, just like the critical part.
  if (rp.a == nullptr) {
    FieldReader quiet;
    readFields(quiet, emptyObject(), rp);
  }
  return checkEquation(rd, e);
}

// Hands every event on to the document, numbers through std::from_chars:
// correctly rounded (a written file reads back the same doubles), independent
// of the host's locale, and a magnitude beyond double refuses the file.
struct ExactNumbers {
  // The document being filled. It must outlive this handler, which keeps only the reference.
  rapidjson::Document& d;
  bool Null() { return d.Null(); }
  bool Bool(bool b) { return d.Bool(b); }
  bool Int(int i) { return d.Int(i); }
  bool Uint(unsigned u) { return d.Uint(u); }
  bool Int64(int64_t i) { return d.Int64(i); }
  bool Uint64(uint64_t u) { return d.Uint64(u); }
  bool Double(double x) { return d.Double(x); }
  bool String(const char* s, rapidjson::SizeType n, bool copy) { return d.String(s, n, copy); }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return d.Key(s, n, copy); }
  bool StartObject() { return d.StartObject(); }
  bool EndObject(rapidjson::SizeType n) { return d.EndObject(n); }
  bool StartArray() { return d.StartArray(); }
  bool EndArray(rapidjson::SizeType n) { return d.EndArray(n); }
  // Receives the number as text, which need not end in a NUL, so the length sets its end.
  // Returning false stops the parser and refuses the file.
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
    const char* end = s + n;
    if (std::find_if(s, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == end) {
      // Integers by hand: the integer from_chars would keep the shared
      // library from being unloaded (its inline digit table).
      const bool negative = *s == '-';
      uint64_t u = 0;
      bool fits = true;
      for (const char* c = s + (negative ? 1 : 0); c != end && fits; ++c) {
        const uint64_t digit = static_cast<uint64_t>(*c - '0');
        // Tests before multiplying whether u * 10 + digit still fits. With u = 1844674407370955161
        // a digit 5 gives exactly the largest 64-bit value and passes, while a digit 6 lowers the
        // limit to 1844674407370955160 and fails.
        fits = u <= (UINT64_MAX - digit) / 10;
        // On overflow this wraps, which is defined for unsigned values; the loop then ends and u
        // is not used.
        u = u * 10 + digit;
      }
      if (fits && !negative) return d.Uint64(u);
      // The magnitude may be one above INT64_MAX, because the smallest 64-bit integer is -2^63.
      // Subtracting from 0 in unsigned arithmetic avoids a signed overflow: for -5 the result is
      // 2^64 - 5, which converts to -5.
      if (fits && u <= static_cast<uint64_t>(INT64_MAX) + 1) return d.Int64(static_cast<int64_t>(0 - u));
    }
    // Reached by numbers with a point or exponent and by integers too large for 64 bits:
    // 18446744073709551616 becomes a double. The whole text must be consumed.
    double x = 0;
    auto r = std::from_chars(s, end, x);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(x) && d.Double(x);
  }
};

// A zeroed record whose ancillary and transport parts are all allocated, so readDocument can fill
// them without null tests. The caller owns it and releases it with
// freeDynamicMemoryOfHelmholtzCoefficients.
HelmholtzCoefficients emptyRecord() {
  HelmholtzCoefficients c{};
  c.Ancillaries = new AncillaryCoefficientsSet{};
  for (int i = 0; i < kNumberOfAncillaries; ++i) *ancillarySlot(*c.Ancillaries, i) = new AncillaryCoefficients{};
  // The initialisers follow the member order of TransportCoefficientsSet; since their types
  // differ, a wrong order does not compile.
  c.TransportProperties = new TransportCoefficientsSet{new ViscosityCoefficients{},
                                                       new ThermalConductivityCoefficients{},
                                                       new ReducedCrossSectionCoefficients{},
                                                       new CriticalEnhancementCoefficients{},
                                                       new ECSCoefficients{},
                                                       new SurfaceTensionCoefficients{}};
  return c;
}

// Fills a record that comes from emptyRecord(). On failure it returns at once and leaves the
// record partly filled; the caller frees it.
bool readDocument(FieldReader& rd, const Value& root, HelmholtzCoefficients& c) {
  if (!root.IsObject()) return rd.fail("(root)", "is not an object");
  // Comes before the equations, because the loop below compares their molar mass and critical
  // temperature offset with the fluid's values.
  if (!readFields(rd, root, c)) return false;
  const Value* eos = nullptr;
  if (!rd.object(root, "EOS", eos)) return false;
  const char* selected = nullptr;
  if (const Value* s = FieldReader::find(root, "SelectedEOS")) {
    if (!s->IsString()) return rd.fail("SelectedEOS", "is not a text");
    // Points into the parsed document, so it is valid only while that exists.
    selected = s->GetString();
  }
  const rapidjson::SizeType count = eos->MemberCount();
  // The parentheses set the pointers to null. If an equation is refused midway, the cleanup finds
  // null in the slots not reached yet instead of garbage.
  c.EOSArray = new EOSCoefficients*[count]();
  c.numberOfEOS = count;
  rapidjson::SizeType i = 0;
  for (auto it = eos->MemberBegin(); it != eos->MemberEnd(); ++it, ++i) {
    // Stored in the array before it is read, so a failed equation is freed with the record.
    c.EOSArray[i] = new EOSCoefficients{};
    const std::string member = "EOS/" + std::string(it->name.GetString());
    if (!it->value.IsObject()) return rd.fail(member.c_str(), "is not an object");
    Inside inside(rd, member.c_str());
    if (!readEquation(rd, it->value, *c.EOSArray[i])) return false;
    // Published equations of one fluid round its molar mass alike; beyond
    // that one of the two is wrong, and the model would mix them.
    const double equationM = c.EOSArray[i]->RealPart.MolarMass;
    // Compared only if both masses are given. With 0.018 for the fluid, 0.018015 differs by
    // 0.00083 and passes, while 0.01802 differs by 0.0011 and is refused.
    if (c.MolarMass > 0 && equationM > 0 && !(std::fabs(equationM / c.MolarMass - 1) <= 1e-3)) {
      // The scope readEquation used for this part has ended, so the level is named again to make
      // the message point to the real part.
      Inside realPart(rd, "RealPart");
      return rd.fail("MolarMass", "disagrees with the fluid's \"MolarMass\"");
    }
    // The offset corrects the critical temperature by a fraction of a kelvin;
    // it cannot move it to absolute zero or below.
    if (c.CriticalTemperatureCalc > 0 &&
        !(c.CriticalTemperatureCalc + c.EOSArray[i]->RealPart.CriticalTemperatureCalcBugfixOffset > 0)) {
      Inside realPart(rd, "RealPart");
      return rd.fail("CriticalTemperatureCalcBugfixOffset", "leaves no positive critical temperature");
    }
    const char* code = c.EOSArray[i]->RealPart.BaseModel;
    // Selection goes by the equation's BaseModel, not by its key under "EOS". If several equations
    // match, the last one wins. The selected pointer refers to an entry of EOSArray and is not a
    // separate object.
    if (selected != nullptr && code != nullptr && std::strcmp(code, selected) == 0)
      c.selectedEquationOfState = c.EOSArray[i];
  }
  // An absent "EOS" also ends here, because it was read as an empty object. The check must precede
  // the next line, which takes entry 0.
  if (count == 0) return rd.fail("EOS", "holds no equation of state");
  // Applies both when no selection is given and when the selected name matches no equation.
  if (c.selectedEquationOfState == nullptr) c.selectedEquationOfState = c.EOSArray[0];

  const Value* anc = nullptr;
  if (!rd.object(root, "Ancillaries", anc)) return false;
  for (auto it = anc->MemberBegin(); it != anc->MemberEnd(); ++it) {
    // A member whose name is not in the table matches no slot and is ignored.
    for (int k = 0; k < kNumberOfAncillaries; ++k) {
      if (std::strcmp(it->name.GetString(), kAncillaryNames[k]) != 0) continue;
      if (!it->value.IsObject()) return rd.fail(kAncillaryNames[k], "is not an object");
      // A reference to the pointer inside the set, so the new object assigned below becomes part
      // of the record.
      AncillaryCoefficients*& slot = *ancillarySlot(*c.Ancillaries, k);
      // A later member of the same name replaces the earlier one.
      freeAncillaryCoefficients(slot);
      slot = new AncillaryCoefficients{};
      Inside inside(rd, ("Ancillaries/" + std::string(kAncillaryNames[k])).c_str());
      if (!readFields(rd, it->value, *slot)) return false;
      // The first two give densities, the others pressures, each a multiple
      // of its reducing value; water's melting line has its own constants.
      const AncillaryCoefficients& a = *slot;
      const bool terms = positivePart(a.N1) + positivePart(a.N2) + positivePart(a.N3) > 0;
      const bool fixed = a.BaseModel != nullptr && std::strcmp(a.BaseModel, "MLW") == 0;
      // Checked here and not in a checkScales overload, because the scale needed depends on the
      // slot k, which the record itself does not tell.
      if (!scalesOfUsedParts(
              rd, {{terms && k < 2, "ReducingParameterForDensity", a.ReducingParameterForDensity},
                   {terms && k >= 2 && !fixed, "ReducingParameterForPressure", a.ReducingParameterForPressure}}))
        return false;
    }
  }

  const Value* tp = nullptr;
  if (!rd.object(root, "TransportProperties", tp)) return false;
  TransportCoefficientsSet& t = *c.TransportProperties;
  {
    // The block ends this scope before the root keys below are read; otherwise their messages
    // would carry the transport path.
    Inside inside(rd, "TransportProperties");
    if (!readMember(rd, *tp, "SurfaceTension", *t.SurfaceTension) ||
        !readMember(rd, *tp, "Viscosity", *t.Viscosity) ||
        !readMember(rd, *tp, "ThermalConductivity", *t.ThermalConductivity) ||
        !readMember(rd, *tp, "ViscosityReducedCrossSection", *t.ViscosityReducedCrossSection) ||
        !readMember(rd, *tp, "CriticalEnhancement", *t.CriticalEnhancement) ||
        !readMember(rd, *tp, "ExtendedCorrespondingStates", *t.ExtendedCorrespondingStates))
      return false;
  }

  if (!rd.integer(root, "numberOfSatTablePoints", c.numberOfSatTablePoints, 0)) return false;
  // The densities the saturation table starts from at the triple point (kg/m3;
  // 0 or absent: from the ancillaries). A pseudo-pure fluid's ancillaries miss
  // its triple point, so without them its table starts elsewhere.
  if (!rd.number(root, "satTableStartLiquidDensity", c.satTableStartLiquidDensity) ||
      !rd.number(root, "satTableStartVapourDensity", c.satTableStartVapourDensity))
    return false;
  if (c.satTableStartLiquidDensity < 0) return rd.fail("satTableStartLiquidDensity", "is negative");
  if (c.satTableStartVapourDensity < 0) return rd.fail("satTableStartVapourDensity", "is negative");
  // Anything but a literal true gives false, without an error for a value of another type.
  const Value* pp = FieldReader::find(root, "PseudoPureFluid");
  c.PseudoPureFluid = pp != nullptr && pp->IsTrue();
  return true;
}

}  // namespace

// Parses the text into a record of its own and hands it over at the end. The result is either
// completely read or a fresh empty record, and the caller frees it in both cases. The record
// passed in should own nothing yet. why is set on failure and may be null.
bool readCoefficientsFromJSONText(const char* text, size_t length, HelmholtzCoefficients& record,
                                  std::string* why) {
  HelmholtzCoefficients c = emptyRecord();
  FieldReader rd;
  bool ok = false;
  try {
    rapidjson::Document doc;
    // Numbers come as text and are converted by ExactNumbers.
    std::string reason;
    bool parsed = false;
    // Populate returns the document and not the result of the generator, so the outcome is carried
    // out through parsed.
    auto generate = [&](rapidjson::Document& handler) {
      ExactNumbers exact{handler};
      parsed = korvella_json::parse<rapidjson::kParseNumbersAsStringsFlag>(text, length, exact, &reason);
      return parsed;
    };
    doc.Populate(generate);
    if (!parsed) {
      rd.error = "is not valid JSON (" + reason + ")";
    } else {
      ok = readDocument(rd, doc, c);
    }
  } catch (const std::exception& e) {
    // An exception, such as one for lack of memory, becomes a refusal with its text as the reason.
    // c lives outside the try block, so what was allocated can still be freed.
    rd.error = e.what();
    ok = false;
  }
  if (!ok) {
    freeDynamicMemoryOfHelmholtzCoefficients(&c);
    // Replaces the freed pointers with new empty sets, so the caller can follow and free them as
    // after a success.
    c = emptyRecord();
    if (why != nullptr) *why = rd.error;
  }
  record = c;
  return ok;
}

// Reads the whole file into memory and passes it to readCoefficientsFromJSONText. A null path or a
// file that cannot be opened gives an empty record without a message; later failures are reported
// through the callbacks. The caller owns the returned record in every case.
HelmholtzCoefficients readCoefficientsFromJSONFile(const char* path, CallbackFunctions* callbackFunctions) {
  (void)Gb_getDataPath();  // determines the data folder once; the path is used as given
  HelmholtzCoefficients empty = emptyRecord();
  if (path == nullptr) return empty;
  // Binary mode keeps the size from ftell equal to the number of bytes read, also where text mode
  // would translate line ends.
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return empty;
  // A folder opens for reading too; what is wrong is said by name.
  std::error_code ec;
  // This overload reports trouble through ec and returns false instead of throwing, so f still
  // gets closed.
  const char* problem = std::filesystem::is_directory(path, ec) ? "is a folder, not a file" : nullptr;
  std::string text;
  bool readOk = problem == nullptr && std::fseek(f, 0, SEEK_END) == 0;
  long size = readOk ? std::ftell(f) : -1;
  // Tested before the text is resized, so an oversized file does not cost its size in memory.
  if (readOk && size > kMaxFileSize) problem = "is larger than 64 MiB, far too large for a coefficient file";
  readOk = readOk && problem == nullptr && size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
  if (readOk) {
    text.resize(static_cast<size_t>(size));
    // Fewer bytes than announced count as a failure. An empty file passes, as 0 equals 0, and is
    // left to the parser.
    readOk = std::fread(text.data(), 1, text.size(), f) == text.size();
  }
  std::fclose(f);
  if (!readOk) {
    KORVELLA_ERROR(callbackFunctions, "readCoefficientsFromJSONFile", -2, "Coefficient file \"%s\" %s.\n", path,
                   problem != nullptr ? problem : "could not be read completely");
    return empty;
  }
  // No longer needed, because the text reader supplies its own record. Without this its sets would
  // leak.
  freeDynamicMemoryOfHelmholtzCoefficients(&empty);
  HelmholtzCoefficients c{};
  std::string why;
  if (!readCoefficientsFromJSONText(text.data(), text.size(), c, &why)) {
    KORVELLA_ERROR(callbackFunctions, "readCoefficientsFromJSONFile", -2,
                   "Coefficient file \"%s\" is refused: %s.\n", path, why.c_str());
  }
  // After a refusal this is the empty record the text reader left in c.
  return c;
}

// ---- writing ---------------------------------------------------------------

namespace {

// Builds JSON values and notes the first value that cannot be written. Building goes on after an
// error, so coefficientsToJSONText must look at error before it uses the document.
class FieldWriter {
 public:
  // The allocator of the document being built. Values added to that document must use it, since
  // they are released with it.
  rapidjson::Document::AllocatorType& alloc;
  std::string error;

  // Copies the key and moves the value into obj; v is null afterwards.
  void add(Value& obj, const char* key, Value&& v) {
    obj.AddMember(Value(key, alloc), v, alloc);
  }
  void text(Value& obj, const char* key, const char* s) { add(obj, key, Value(s, alloc)); }
  void number(Value& obj, const char* key, double x) {
    if (!std::isfinite(x) && error.empty()) error = std::string("\"") + key + "\" is not a finite number";
    add(obj, key, Value(x));
  }
  void integer(Value& obj, const char* key, int x) { add(obj, key, Value(x)); }
  void code(Value& obj, const char* key, int x, const CodeNames& names) {
    // Turns the code back into its name: 2 gives names[1]. A code other than 1 or 2 takes the
    // default, so with writeDefault = 1 a code 0 is written as names[0].
    text(obj, key, names.names[(x == 1 || x == 2 ? x : names.writeDefault) - 1]);
  }
  template <class V>
  void array(Value& obj, const char* key, const V* a, int n) {
    Value v(rapidjson::kArrayType);
    // A null array is an error only if entries are expected; with a count of 0 it is written as an
    // empty array.
    if (n > 0 && a == nullptr && error.empty()) error = std::string("\"") + key + "\" is missing";
    // Writes n entries, even if the reader stored more from a longer array.
    for (int i = 0; i < n && a != nullptr; ++i) {
      if constexpr (!std::is_same_v<V, int>) {
        if (!std::isfinite(a[i]) && error.empty())
          error = std::string("\"") + key + "\" holds a number that is not finite";
      }
      v.PushBack(Value(a[i]), alloc);
    }
    add(obj, key, std::move(v));
  }
};

// A null text gets no key; on reading, the absent key leaves the pointer null again.
#define KORVELLA_WRITE_TEXT(name, extra) \
  if (r.name != nullptr) w.text(obj, #name, r.name);
#define KORVELLA_WRITE_TEXTE(name, extra) w.text(obj, #name, r.name != nullptr ? r.name : "");
#define KORVELLA_WRITE_NUM(name, extra) w.number(obj, #name, r.name);
#define KORVELLA_WRITE_NUMO(name, extra) w.number(obj, #name, r.name);
// 0 is the value not given, which the reader takes from an absent key.
#define KORVELLA_WRITE_NUMP(name, extra) \
  if (r.name != 0) w.number(obj, #name, r.name);
#define KORVELLA_WRITE_INT(name, extra) w.integer(obj, #name, r.name);
#define KORVELLA_WRITE_INTD(name, extra) w.integer(obj, #name, r.name);
#define KORVELLA_WRITE_CODE(name, extra) w.code(obj, #name, r.name, (extra));
// A value outside 1 to 6 has no name and gets no key, so the name table is not indexed out of
// range.
#define KORVELLA_WRITE_REFSTATE(name, extra) \
  if (r.name >= 1 && r.name <= 6) w.text(obj, #name, kReferenceStateNames[r.name - 1]);
#define KORVELLA_WRITE_DARR(name, extra) w.array(obj, #name, r.name, (extra));
#define KORVELLA_WRITE_DARRO(name, extra) \
  if (r.name != nullptr) w.array(obj, #name, r.name, (extra));
#define KORVELLA_WRITE_IARR(name, extra) w.array(obj, #name, r.name, (extra));
#define KORVELLA_WRITE_FIELD(kind, name, extra) KORVELLA_WRITE_##kind(name, extra)

template <class T>
void writeFields(FieldWriter& w, Value& obj, const T& r);

// Expands the same lists as the reader, so a field added to a list is both read and written. The
// generated function returns nothing; failures collect in w.error.
#define KORVELLA_DEFINE_WRITE(Type, LIST)                                  \
  template <>                                                              \
  void writeFields<Type>(FieldWriter & w, Value & obj, const Type& r) {    \
    LIST(KORVELLA_WRITE_FIELD)                                             \
  }
KORVELLA_DEFINE_WRITE(IdealPartCoefficients, KORVELLA_IDEAL_PART_FIELDS)
KORVELLA_DEFINE_WRITE(RealPartCoefficients, KORVELLA_REAL_PART_FIELDS)
KORVELLA_DEFINE_WRITE(CriticalPartCoefficients, KORVELLA_CRITICAL_PART_FIELDS)
KORVELLA_DEFINE_WRITE(SaftAssociatingCoefficients, KORVELLA_SAFT_FIELDS)
KORVELLA_DEFINE_WRITE(AncillaryCoefficients, KORVELLA_ANCILLARY_FIELDS)
KORVELLA_DEFINE_WRITE(ViscosityCoefficients, KORVELLA_VISCOSITY_FIELDS)
KORVELLA_DEFINE_WRITE(ThermalConductivityCoefficients, KORVELLA_CONDUCTIVITY_FIELDS)
KORVELLA_DEFINE_WRITE(ReducedCrossSectionCoefficients, KORVELLA_CROSS_SECTION_FIELDS)
KORVELLA_DEFINE_WRITE(CriticalEnhancementCoefficients, KORVELLA_CRITICAL_ENHANCEMENT_FIELDS)
KORVELLA_DEFINE_WRITE(ECSCoefficients, KORVELLA_ECS_FIELDS)
KORVELLA_DEFINE_WRITE(SurfaceTensionCoefficients, KORVELLA_SURFACE_TENSION_FIELDS)
KORVELLA_DEFINE_WRITE(HelmholtzCoefficients, KORVELLA_FLUID_FIELDS)

template <class T>
void writeMember(FieldWriter& w, Value& parent, const char* key, const T& r) {
  Value obj(rapidjson::kObjectType);
  writeFields(w, obj, r);
  w.add(parent, key, std::move(obj));
}

// Adds one equation under its BaseModel. The record itself is not changed: corrected ideal
// coefficients go into a temporary array.
void writeEquation(FieldWriter& w, Value& eosObject, const HelmholtzCoefficients& c, const EOSCoefficients& e) {
  Value member(rapidjson::kObjectType);
  // A copy of the members, pointers included, so ideal.a can be redirected while the arrays still
  // belong to e.
  IdealPartCoefficients ideal = e.IdealPart;
  // Declared outside the block because ideal.a points into it until writeMember has copied the
  // values.
  std::vector<double> a;
  if (&e == c.selectedEquationOfState && e.IdealPart.a != nullptr) {
    // The file has no key for the reference-state offsets: the integration
    // constants they were moved out of carry them.
    const int m = idealTermCount(e.IdealPart);
    a.assign(e.IdealPart.a, e.IdealPart.a + m);
    // In the PH0 form the two constants sit at places 1 and 2, otherwise at 0 and 1. The size
    // tests skip a constant that a short array does not have: in the PH0 form, m = 2 takes the
    // first offset only.
    const int first = e.IdealPart.BaseModel == IDEAL_PH0 ? 1 : 0;
    if (m > first) a[first] += c.sResetCoefficient;
    if (m > first + 1) a[first + 1] += c.hResetCoefficient;
    ideal.a = a.data();
  }
  writeMember(w, member, "IdealPart", ideal);
  writeMember(w, member, "RealPart", e.RealPart);
  writeMember(w, member, "CriticalPart", e.CriticalPart);
  if (e.SaftAssociating != nullptr) writeMember(w, member, "SaftAssociating", *e.SaftAssociating);
  const char* code = e.RealPart.BaseModel != nullptr ? e.RealPart.BaseModel : "";
  w.add(eosObject, code, std::move(member));
}

}  // namespace

// Builds the document, checks for errors once and then formats it. text is assigned as the last
// step, so it keeps its content on failure; why is set on failure and may be null. Standard
// exceptions end as a false result.
bool coefficientsToJSONText(const HelmholtzCoefficients& c, std::string& text, std::string* why) {
  try {
    rapidjson::Document doc(rapidjson::kObjectType);
    FieldWriter w{doc.GetAllocator(), {}};
    Value& root = doc;
    writeFields(w, root, c);
    // A count of 150 is left out like one of 0 or below, and an absent key reads as 0.
    if (c.numberOfSatTablePoints > 0 && c.numberOfSatTablePoints != 150)
      w.integer(root, "numberOfSatTablePoints", c.numberOfSatTablePoints);
    // Written only when true, because the reader takes an absent key as false.
    if (c.PseudoPureFluid) w.add(root, "PseudoPureFluid", Value(true));
    if (c.satTableStartLiquidDensity != 0)
      w.number(root, "satTableStartLiquidDensity", c.satTableStartLiquidDensity);
    if (c.satTableStartVapourDensity != 0)
      w.number(root, "satTableStartVapourDensity", c.satTableStartVapourDensity);
    Value eos(rapidjson::kObjectType);
    for (uint64_t i = 0; i < c.numberOfEOS; ++i)
      if (c.EOSArray[i] != nullptr) writeEquation(w, eos, c, *c.EOSArray[i]);
    w.add(root, "EOS", std::move(eos));
    const EOSCoefficients* sel = c.selectedEquationOfState;
    // Names the equation by its BaseModel, which is what the reader compares. If no name matches
    // on reading, the first equation is selected.
    w.text(root, "SelectedEOS", sel != nullptr && sel->RealPart.BaseModel != nullptr ? sel->RealPart.BaseModel : "");

    Value anc(rapidjson::kObjectType);
    if (c.Ancillaries != nullptr) {
      AncillaryCoefficientsSet set = *c.Ancillaries;
      for (int k = 0; k < kNumberOfAncillaries; ++k) {
        const AncillaryCoefficients* a = *ancillarySlot(set, k);
        // A slot without a BaseModel is an unfilled one, as emptyRecord() makes them. It is left
        // out, and reading creates it again.
        if (a != nullptr && a->BaseModel != nullptr) writeMember(w, anc, kAncillaryNames[k], *a);
      }
    }
    w.add(root, "Ancillaries", std::move(anc));

    if (const TransportCoefficientsSet* t = c.TransportProperties) {
      Value tp(rapidjson::kObjectType);
      // Here and below, a part whose BaseModel is null or 0 was not filled and gets no key.
      if (t->SurfaceTension && t->SurfaceTension->BaseModel) writeMember(w, tp, "SurfaceTension", *t->SurfaceTension);
      if (t->Viscosity && t->Viscosity->BaseModel != 0) writeMember(w, tp, "Viscosity", *t->Viscosity);
      if (t->ViscosityReducedCrossSection && t->ViscosityReducedCrossSection->BaseModel)
        writeMember(w, tp, "ViscosityReducedCrossSection", *t->ViscosityReducedCrossSection);
      if (t->ThermalConductivity && t->ThermalConductivity->BaseModel != 0)
        writeMember(w, tp, "ThermalConductivity", *t->ThermalConductivity);
      if (t->CriticalEnhancement && t->CriticalEnhancement->BaseModel)
        writeMember(w, tp, "CriticalEnhancement", *t->CriticalEnhancement);
      if (t->ExtendedCorrespondingStates && t->ExtendedCorrespondingStates->BaseModel)
        writeMember(w, tp, "ExtendedCorrespondingStates", *t->ExtendedCorrespondingStates);
      if (tp.MemberCount() > 0) w.add(root, "TransportProperties", std::move(tp));
    }
    // Covers all the writes above in one test; a document built with an error is dropped
    // unformatted.
    if (!w.error.empty()) {
      if (why != nullptr) *why = w.error;
      return false;
    }
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    // RapidJSON writes a double with at most 17 significant digits, so this limit cuts nothing off
    // ordinary coefficients; only magnitudes below about 1e-38 come out as 0.0.
    writer.SetMaxDecimalPlaces(37);
    if (!doc.Accept(writer)) {
      if (why != nullptr) *why = "the record has a value with no JSON form";
      return false;
    }
    text.assign(buffer.GetString(), buffer.GetSize());
    return true;
  } catch (const std::exception& e) {
    if (why != nullptr) *why = e.what();
    return false;
  }
}

// The text is complete before the file is opened, so a record that cannot be written leaves an
// existing file alone. Failures are reported through the callbacks and as a false result.
bool writeCoefficientsToJSONPath(const char* path, const HelmholtzCoefficients& c,
                                 CallbackFunctions* callbackFunctions) {
  std::string text, why;
  if (!coefficientsToJSONText(c, text, &why)) {
    KORVELLA_ERROR(callbackFunctions, "writeCoefficientsFromJSONFile", -2,
                   "Failed to write file \"%s\": %s.\n", path, why.c_str());
    return false;
  }
  // Written beside the target and renamed, so a reader never sees half a
  // file; created as any file the library writes (the host's umask), so a
  // shared data folder's users can read it.
  AtomicFileWriter file;
  FILE* f = file.open(path);
  bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // commit is reached only after a full write, so a short write does not replace the target.
  ok = ok && file.commit();
  if (!ok) {
    KORVELLA_ERROR(callbackFunctions, "writeCoefficientsFromJSONFile", -2, "Failed to write file \"%s\".\n",
                   path);
  }
  return ok;
}

// Writes to the data folder under a name made from the given one. It returns nothing, so a failure
// shows only through the callbacks.
void writeCoefficientsFromJSONFile(const char* name, const HelmholtzCoefficients& c,
                                   CallbackFunctions* callbackFunctions) {
  const char* dataPath = Gb_getDataPath();
  if (dataPath == nullptr) {
    KORVELLA_ERROR(callbackFunctions, "writeCoefficientsFromJSONFile", -2,
                   "Failed to write file \"VLEFluid_%s.json\": there is no data folder.\n",
                   name != nullptr ? name : "");
    return;
  }
  // An empty result means that nothing usable as a file name came out of it; the test below keeps
  // such a name from producing "VLEFluid_.json".
  const std::string safe = safeFileNamePart(name);
  if (safe.empty()) {
    KORVELLA_ERROR(callbackFunctions, "writeCoefficientsFromJSONFile", -2,
                   "Failed to write a coefficient file: \"%s\" cannot be a file name.\n",
                   name != nullptr ? name : "");
    return;
  }
  const std::string path = std::string(dataPath) + "/VLEFluid_" + safe + ".json";
  writeCoefficientsToJSONPath(path.c_str(), c, callbackFunctions);
}

}  // namespace Korvella::Helmholtz
