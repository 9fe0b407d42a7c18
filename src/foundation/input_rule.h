// The one rule every family applies to a host's inputs before a model sees
// them: mass fractions inside [0, 1] and adding up, pressure, temperature and
// density finite and positive, relative humidity not negative. A refused input
// is reported at error level naming the medium, the input and the value; the
// caller then answers its family's failure value. The tests are inline so
// that the object path of a property call pays a few comparisons for them.
#pragma once

#include <cfloat>
#include <cmath>
#include <initializer_list>

#include "foundation/callback_functions.h"

namespace korvella::input {

// A given fraction may stray this far outside [0, 1] by rounding, and an
// implied last fraction this far below 0.
inline constexpr double kFractionSlack = 1e-12;
// A complete vector of fractions adds up to 1 within this.
inline constexpr double kSumTolerance = 1e-9;

enum class Quantity : unsigned char {
  pressure,          // finite, > 0
  temperature,       // finite, > 0
  density,           // finite, > 0
  relativeHumidity,  // finite, >= 0
  humidityRatio,     // finite, >= 0 (kg condensing component per kg dry gas)
  massFraction,      // inside [0, 1]
  value,             // finite
};

// The quantity an input letter of a function suffix stands for ('p', 'T',
// 'd'); every other letter is a value that only has to be finite.
constexpr Quantity quantityOfLetter(char letter) {
  return letter == 'p'   ? Quantity::pressure
         : letter == 'T' ? Quantity::temperature
         : letter == 'd' ? Quantity::density
                         : Quantity::value;
}

inline bool accepted(Quantity quantity, double v) {
  switch (quantity) {
    case Quantity::pressure:
    case Quantity::temperature:
    case Quantity::density:
      return v > 0.0 && v <= DBL_MAX;
    case Quantity::relativeHumidity:
    case Quantity::humidityRatio:
      return v >= 0.0 && v <= DBL_MAX;
    case Quantity::massFraction:
      return v >= -kFractionSlack && v <= 1.0 + kFractionSlack;
    default:
      return std::isfinite(v);
  }
}

// Whether each of n fractions lies in [0, 1]; their sum goes to *sum.
inline bool eachFractionInside(const double* xi, int n, double* sum) {
  *sum = 0.0;
  for (int i = 0; i < n; ++i) {
    if (!accepted(Quantity::massFraction, xi[i])) return false;
    *sum += xi[i];
  }
  return true;
}

// The first given entries of a composition whose last entry is implied as one
// minus their sum.
inline bool leadingFractionsAccepted(const double* xi, int given) {
  double sum;
  return eachFractionInside(xi, given, &sum) && sum <= 1.0 + kFractionSlack;
}

// A complete composition of count entries.
inline bool fullFractionsAccepted(const double* xi, int count) {
  double sum;
  return eachFractionInside(xi, count, &sum) && std::fabs(sum - 1.0) <= kSumTolerance;
}

// Whether a host's component count may be used to read its composition
// before the medium is looked up: a name of several components must have as
// many as the host says; a name of one component does not tell (the lookup
// checks the count then, before the model reads the vector).
bool countFitsName(const char* mediumName, int nc);

// Where a refusal is reported: the call's context, the reporting function,
// the object's instance id (-2 for none) and the medium's name (NULL or ""
// when it is not known).
struct Reporter {
  CallbackFunctions* context;
  const char* functionName;
  int instanceId;
  const char* medium;
};

// Each is true when the input is accepted, else false after the message.
// name is how the input is called in the message ("pressure", "mass
// fraction xi[0]"); NULL names it by its quantity.
bool checkValue(const Reporter& where, Quantity quantity, double v, const char* name = nullptr);
bool checkLeadingFractions(const Reporter& where, const double* xi, int given,
                           const char* what = "mass fraction");
bool checkFullFractions(const Reporter& where, const double* xi, int count,
                        const char* what = "mass fraction");

// A host's component count: none is below 0 (0 and 1 leave the composition
// to the medium). A count that is compared with the medium's must be equal
// to it; the message names both counts, so the host sees which one is off.
bool checkComponentCountGiven(const Reporter& where, int nc);
bool checkComponentCountOfMedium(const Reporter& where, int nc, int mediumCount);

// Named inputs of one call; name NULL names an input by its quantity.
struct Input {
  Quantity quantity;
  double value;
  const char* name = nullptr;
};
inline bool inputsAccepted(std::initializer_list<Input> inputs) {
  for (const Input& in : inputs)
    if (!accepted(in.quantity, in.value)) return false;
  return true;
}
bool reportInputs(const Reporter& where, std::initializer_list<Input> inputs);
inline bool checkInputs(const Reporter& where, std::initializer_list<Input> inputs) {
  return inputsAccepted(inputs) || reportInputs(where, inputs);
}

// The inputs of a function with a suffix such as "phxi": values[i] is checked
// as the quantity of letters[i] (letters past the end are plain values).
inline bool letteredValuesAccepted(const char* letters, const double* values, int count) {
  bool ended = false;
  for (int i = 0; i < count; ++i) {
    ended = ended || !letters[i];
    if (!accepted(ended ? Quantity::value : quantityOfLetter(letters[i]), values[i])) return false;
  }
  return true;
}
bool reportLetteredValues(const Reporter& where, const char* letters, const double* values, int count);
inline bool checkLetteredValues(const Reporter& where, const char* letters, const double* values,
                                int count) {
  return letteredValuesAccepted(letters, values, count) ||
         reportLetteredValues(where, letters, values, count);
}

}  // namespace korvella::input
