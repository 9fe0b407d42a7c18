/*
 * Checks scalar inputs, mass-fraction vectors and component counts, and words the error message
 * when one is refused. A predicate such as accepted or leadingFractionsAccepted decides first;
 * only after a refusal does the code look for the reason to report. Lists of scalars end in
 * checkValue, while fraction vectors are tested for presence, then single entries, then the sum.
 * The messages say that nothing was computed, so a caller has to check before computing and stop
 * on false. No state is kept between calls: the Reporter carries the context, function name,
 * instance and medium.
 */
#include "foundation/input_rule.h"

#include <cstdio>

#include "foundation/message.h"

namespace korvella::input {

namespace {

const char* nameOf(Quantity quantity) {
  switch (quantity) {
    case Quantity::pressure: return "pressure";
    case Quantity::temperature: return "temperature";
    case Quantity::density: return "density";
    case Quantity::relativeHumidity: return "relative humidity";
    case Quantity::humidityRatio: return "humidity ratio";
    case Quantity::massFraction: return "mass fraction";
    default: return "input";
  }
}

const char* requirementOf(Quantity quantity) {
  switch (quantity) {
    case Quantity::pressure:
    case Quantity::temperature:
    case Quantity::density: return "it must be a finite number above 0";
    case Quantity::relativeHumidity:
    case Quantity::humidityRatio: return "it must be a finite number of at least 0";
    case Quantity::massFraction: return "it must lie in [0, 1]";
    default: return "it must be a finite number";
  }
}

// " of the medium \"name\"", or nothing when the medium is not known.
struct MediumPart {
  // All three pieces are always printed, empty when there is no medium, so one format string
  // serves both cases. They point into the caller's text, which must outlive this object.
  const char* lead;
  const char* name;
  const char* tail;
  explicit MediumPart(const char* medium)
      : lead(medium && *medium ? " of the medium \"" : ""),
        name(medium && *medium ? medium : ""),
        tail(medium && *medium ? "\"" : "") {}
};

}  // namespace

// Reports nothing itself. A name with at most one piece fits whatever nc is; "A||B|" has two
// pieces and fits only nc = 2.
bool countFitsName(const char* mediumName, int nc) {
  if (!mediumName) return false;
  // Components are cut at '|' as the medium-name parser cuts them, empty
  // pieces skipped.
  int count = 0;
  bool inPiece = false;
  for (const char* c = mediumName; *c; ++c) {
    if (*c == '|') {
      inPiece = false;
    } else if (!inPiece) {
      inPiece = true;
      ++count;
    }
  }
  return count <= 1 || count == nc;
}

// The optional name replaces only the wording of the quantity; the test and the stated requirement
// still follow quantity.
bool checkValue(const Reporter& where, Quantity quantity, double v, const char* name) {
  if (accepted(quantity, v)) return true;
  const MediumPart medium(where.medium);
  KORVELLA_ERROR(where.context, where.functionName, where.instanceId,
                 "The %s%s%s%s is %g; %s. Nothing was computed.\n", name ? name : nameOf(quantity),
                 medium.lead, medium.name, medium.tail, v, requirementOf(quantity));
  return false;
}

namespace {

// The first entry outside [0, 1] of n, or n when there is none.
int firstOutside(const double* xi, int n) {
  // The negated range test also catches NaN, for which both comparisons are false.
  for (int i = 0; i < n; ++i)
    if (!(xi[i] >= -kFractionSlack && xi[i] <= 1.0 + kFractionSlack)) return i;
  return n;
}

bool missing(const Reporter& where, const char* what, int count) {
  const MediumPart medium(where.medium);
  KORVELLA_ERROR(where.context, where.functionName, where.instanceId,
                 "The %ss%s%s%s (%d components) were not given. Nothing was computed.\n", what,
                 medium.lead, medium.name, medium.tail, count);
  return false;
}

// Fifteen digits keep a slight excess visible: 1.0000001 would print as 1 with plain %g.
bool outside(const Reporter& where, const char* what, const double* xi, int i) {
  const MediumPart medium(where.medium);
  KORVELLA_ERROR(where.context, where.functionName, where.instanceId,
                 "The %s xi[%d]%s%s%s is %.15g; it must lie in [0, 1]. Nothing was computed.\n", what, i,
                 medium.lead, medium.name, medium.tail, xi[i]);
  return false;
}

double sumOf(const double* xi, int n) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += xi[i];
  return sum;
}

}  // namespace

bool checkLeadingFractions(const Reporter& where, const double* xi, int given, const char* what) {
  if (given <= 0) return true;
  // One more than given, because the message counts the implied last component too.
  if (!xi) return missing(where, what, given + 1);
  if (leadingFractionsAccepted(xi, given)) return true;
  const int i = firstOutside(xi, given);
  if (i < given) return outside(where, what, xi, i);
  const double sum = sumOf(xi, given);
  const MediumPart medium(where.medium);
  KORVELLA_ERROR(where.context, where.functionName, where.instanceId,
                 "The %d given %ss%s%s%s add up to %.12g, which leaves %g for the last component; "
                 "they must not add up to more than 1. Nothing was computed.\n",
                 given, what, medium.lead, medium.name, medium.tail, sum, 1.0 - sum);
  return false;
}

// Here every component is given, so the sum itself must come to 1. An out-of-range entry is named
// before the sum is blamed.
bool checkFullFractions(const Reporter& where, const double* xi, int count, const char* what) {
  if (count <= 0) return true;
  if (!xi) return missing(where, what, count);
  if (fullFractionsAccepted(xi, count)) return true;
  const int i = firstOutside(xi, count);
  if (i < count) return outside(where, what, xi, i);
  const MediumPart medium(where.medium);
  KORVELLA_ERROR(where.context, where.functionName, where.instanceId,
                 "The %d %ss%s%s%s add up to %.12g; they must add up to 1. Nothing was computed.\n",
                 count, what, medium.lead, medium.name, medium.tail, sumOf(xi, count));
  return false;
}

// Zero passes; only a negative count is refused.
bool checkComponentCountGiven(const Reporter& where, int nc) {
  if (nc >= 0) return true;
  const MediumPart medium(where.medium);
  KORVELLA_ERROR(where.context, where.functionName, where.instanceId,
                 "The number of components nc%s%s%s is %d; it must be at least 0. "
                 "Nothing was computed.\n",
                 medium.lead, medium.name, medium.tail, nc);
  return false;
}

bool checkComponentCountOfMedium(const Reporter& where, int nc, int mediumCount) {
  if (nc == mediumCount) return true;
  const bool named = where.medium && *where.medium;
  KORVELLA_ERROR(where.context, where.functionName, where.instanceId,
                 "The length of the mass fraction vector is wrong: the call gives nc = %d, "
                 "but the medium%s%s%s has %d components. Nothing was computed.\n",
                 nc, named ? " \"" : "", named ? where.medium : "", named ? "\"" : "", mediumCount);
  return false;
}

// Stops at the first refused value. With letters "pT" and three values, the third has no letter
// and is checked as a plain value named "input 3".
bool reportLetteredValues(const Reporter& where, const char* letters, const double* values, int count) {
  bool ended = false;
  for (int i = 0; i < count; ++i) {
    // Once the terminator is met, ended stays true and the short circuit keeps later rounds from
    // reading past the end of letters.
    ended = ended || !letters[i];
    const Quantity quantity = ended ? Quantity::value : quantityOfLetter(letters[i]);
    if (accepted(quantity, values[i])) continue;
    // A letter with its own quantity gets its name from nameOf; the plain values below need theirs
    // supplied.
    if (quantity != Quantity::value) return checkValue(where, quantity, values[i]);
    const char letter = ended ? '\0' : letters[i];
    if (letter == 'h') return checkValue(where, quantity, values[i], "specific enthalpy");
    if (letter == 's') return checkValue(where, quantity, values[i], "specific entropy");
    if (letter == 'q') return checkValue(where, quantity, values[i], "vapour quality");
    char name[32];
    std::snprintf(name, sizeof name, "input %d", i + 1);
    return checkValue(where, quantity, values[i], name);
  }
  return true;
}

// Later inputs are not examined after a failure, so one call reports at most one message.
bool reportInputs(const Reporter& where, std::initializer_list<Input> inputs) {
  for (const Input& in : inputs)
    if (!checkValue(where, in.quantity, in.value, in.name)) return false;
  return true;
}

}  // namespace korvella::input
