// Concentration mixtures of the liquid database (rows 3 to 5 of LCD): the
// two levels that bracket a composition are evaluated and blended linearly;
// volume records convert through natural splines of their conversion table,
// built at construction and only read afterwards.
#include "liquid/liquid_concentration_database.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/medium_information.h"
#include "foundation/message.h"
#include "liquid/liquid_database.h"
#include "liquid/liquid_factory.h"
#include "liquid/liquid_kinds.h"
#include "numerics/splines.h"

namespace {

// Name under which reportNoBracket reports; evaluate, transport and limits use it too, not just
// the enthalpy.
constexpr const char* kOperation = "LM_LCMM_KorvellaLiquidDB_computeSpecificEnthalpyResiduum_T";
// Size of Levels::level. Loops that walk a record's levels stop here as well as at levelCount.
constexpr int kMaxLevels = 20;

// Ties a row of LCD to its records and to the set of pure liquids that serve as its levels. Test
// matches library against the name, and construct prepends levelLibrary, whose final dot joins it
// to a level name.
struct DataSet {
  // Test stores this number under kKeyLiquidConcentrationMixtureModel and construct reads it back,
  // so it must stay equal to the LCD row index.
  int row;
  const char* library;          // in medium names
  const char* levelLibrary;     // prefix of the level names
  const char* displayLibrary;
  int levelIdentifier;          // the fixed-concentration set of the levels
  const LiquidConcentrationRecord* records;
  // A pointer, so the count is read at the moment of a lookup and not when this table is
  // initialised.
  const int* count;
};

// The row 3 entry must stay first, because dataSetOfRow falls back to the first entry for a row it
// does not find.
const DataSet kDataSets[] = {
    {3, "KORVELLA", "Korvella.", "Korvella", PLM_ID_DATABASE_MIXTURES, LM_LCMM_KorvellaLiquidDB_data,
     &LM_LCMM_KorvellaLiquidDB_numberOfMixtureMediums},
    {4, "BRANANSRULESOFTHUMB", "BranansRulesOfThumb.", "Branan's Rules Of Thumb", PLM_ID_BRANAN_MIXTURES,
     LM_LCMM_KorvellaLiquidDBBranansRulesOfThumb_data,
     &LM_LCMM_KorvellaLiquidDBBranansRulesOfThumb_numberOfMixtureMediums},
    {5, "BAACK2020", "Baack2020.", "Baack 2020", PLM_ID_BAACK_MIXTURES, LM_LCMM_KorvellaLiquidDBBaack2020_data,
     &LM_LCMM_KorvellaLiquidDBBaack2020_numberOfMixtureMediums},
};

const DataSet& dataSetOfRow(int row) {
  for (const DataSet& set : kDataSets)
    if (set.row == row) return set;
  return kDataSets[0];
}

// The level block: the level liquids and the conversion splines.
struct Levels {
  // Borrowed from the data set's table; destroyExtension leaves it alone.
  const LiquidConcentrationRecord* record;
  int row;
  // Owned. Entries from the record's level count onward stay null from the calloc in construct.
  PureLiquidModel* level[kMaxLevels];
  // One entry per conversion pair, so a record may carry at most 50 pairs.
  double volumeToMass2[50];  // second derivatives, volume as abscissa
  double massToVolume2[50];
  // True when both splines were built, which takes at least two pairs. Without it a volume record
  // works only with a composition fixed by the name.
  bool conversion;
};

Levels* levelsOf(LiquidConcentrationModel* model) { return static_cast<Levels*>(model->extension); }

// Natural cubic spline through n pairs, second derivatives into y2.
bool buildSpline(const double* x, const double* y, int n, double* y2) {
  // A table of zero or one pair is no error: false tells the caller that the record has no
  // conversion.
  if (n < 2) return false;
  // End slopes of 1e30 are the Numerical Recipes signal for a natural spline, with zero second
  // derivative at both ends.
  NR_spline(x, y, n, 1e30, 1e30, y2);
  return true;
}

// y2 must come from buildSpline with the same x and y in the same roles; the second derivatives of
// one direction are useless for the other.
double evalSpline(const double* x, const double* y, const double* y2, int n, double at) {
  double value = 0;
  NR_splint(x, y, y2, n, &value, at);
  return value;
}

// This and massToVolume are two separately fitted splines, not exact inverses. They agree at the
// table's pairs, but between them a round trip can return a slightly different fraction.
double volumeToMass(const LiquidConcentrationRecord& r, const double* y2, double v) {
  return evalSpline(r.volumeFractions, r.massFractions, y2, static_cast<int>(r.conversionCount), v);
}
double massToVolume(const LiquidConcentrationRecord& r, const double* y2, double m) {
  return evalSpline(r.massFractions, r.volumeFractions, y2, static_cast<int>(r.conversionCount), m);
}

// The composition the name fixes as a volume fraction on a record that takes
// no mass fractions: levels and weights are then read in volume fractions.
bool nameVolumeFraction(LiquidConcentrationModel* model, double* v) {
  const Korvella_CMediumMixtureInformation* info = model->head.information;
  // The last flag is cleared by the family test for volume records of row 3 with no declared
  // conversion and for all records of rows 4 and 5. If the record does accept mass fractions this
  // returns false, and callers go through the conversion splines.
  if (!info || !info->nameComposition || info->nameCompositionType != TCVT_VolumeFraction ||
      info->nameCompositionMassVectorSupported)
    return false;
  *v = info->nameComposition[0];
  return true;
}

// The bracket of x in the ascending levels c: the largest k from n-2 down to
// 1 with c_k <= x, else 0.
int bracket(const double* c, int n, double x) {
  // Starting at n-2 keeps k + 1 a valid level. With levels 0.1, 0.2, 0.3, 0.4, x = 0.25 gives k =
  // 1 and x = 0.5 gives k = 2. The weight for 0.5 is then (0.5 - 0.3) / 0.1 = 2, so a composition
  // outside the levels extrapolates from the end interval.
  for (int k = n - 2; k >= 1; --k)
    if (c[k] <= x) return k;
  // Reached for x below the second level, including x below the first, where the weight turns
  // negative.
  return 0;
}

// transitionValue refuses for several reasons: no level block, fewer than two levels, an unknown
// composition type, or a volume record without conversion. They all end in this one message.
void reportNoBracket(LiquidConcentrationCache* cache) {
  KORVELLA_ERROR(LiquidBasePropertyCache_context(&cache->base), kOperation,
                 LiquidBasePropertyCache_instanceId(&cache->base), "unknown composition vector type\n");
}

// The two levels that bracket the cache's composition and the upper one's weight.
struct Bracket {
  // Both models are borrowed from Levels. The weight can leave 0 to 1 when the composition lies
  // outside the levels.
  PureLiquidModel* a;
  PureLiquidModel* b;
  double w;
};

// Shared entry of the property functions. It works from the composition stored in the cache, so
// that must be set first. On failure the error is already reported and the two model pointers are
// not set, so callers must test the result before using them.
bool bracketOf(LiquidConcentrationCache* cache, LiquidConcentrationModel* model, Bracket* out) {
  int k = 0;
  if (!LM_LCMM_KorvellaLiquidDB_transitionValue(model, &out->w, &k, cache->base.xi[0])) {
    reportNoBracket(cache);
    return false;
  }
  out->a = levelsOf(model)->level[k];
  out->b = levelsOf(model)->level[k + 1];
  return true;
}

// With a = 1000, b = 1040 and w = 0.25 this gives 750 + 260 = 1010. The form returns a exactly at
// w = 0 and b exactly at w = 1.
double blend(double a, double b, double w) { return (1 - w) * a + w * b; }

const LiquidConcentrationRecord* recordOf(LiquidConcentrationModel* model) { return levelsOf(model)->record; }

// Bounds of a record's composition in mass and volume fractions; -1 where
// the record cannot give one. 0 for an unknown composition type.
int limitsOfRecord(const LiquidConcentrationRecord& r, double* minMass, double* maxMass, double* minVolume,
                   double* maxVolume) {
  *minMass = *maxMass = *minVolume = *maxVolume = -1;
  const int n = r.levelCount;
  // The four bounds keep the -1 written above.
  if (n < 1) return 0;
  // Levels are stored in ascending order, which bracket relies on too, so the ends are the bounds.
  const double first = r.levelConcentrations[0], last = r.levelConcentrations[n - 1];
  const int pairs = static_cast<int>(r.conversionCount);
  // The spline is fitted locally on every call, because this works from a bare record and has no
  // model whose Levels could supply it.
  double y2[50];
  if (r.compositionType == 1) {
    *minMass = first;
    *maxMass = last;
    // Without a usable table the volume bounds stay -1 and the result is still 1: the bounds in
    // the record's own kind of fraction are known.
    if (buildSpline(r.massFractions, r.volumeFractions, pairs, y2)) {
      *minVolume = massToVolume(r, y2, first);
      *maxVolume = massToVolume(r, y2, last);
    }
    return 1;
  }
  if (r.compositionType == 3) {
    *minVolume = first;
    *maxVolume = last;
    // The same in the other direction: volume bounds are native and the mass bounds come from the
    // table, or stay -1.
    if (buildSpline(r.volumeFractions, r.massFractions, pairs, y2)) {
      *minMass = volumeToMass(r, y2, first);
      *maxMass = volumeToMass(r, y2, last);
    }
    return 1;
  }
  return 0;
}

// An index outside the set yields 0 with all four bounds at -1, so the outputs are written on
// every path.
int limitsOfSet(int row, int index, double* minMass, double* maxMass, double* minVolume, double* maxVolume) {
  const LiquidConcentrationRecord* r = LM_LCMM_KorvellaLiquidDB_getMediumName(index, row);
  if (!r) {
    *minMass = *maxMass = *minVolume = *maxVolume = -1;
    return 0;
  }
  return limitsOfRecord(*r, minMass, maxMass, minVolume, maxVolume);
}

}  // namespace

// Returns the whole record, not a name. A row other than 4 or 5 is read as row 3, and an index
// outside the set gives null.
const LiquidConcentrationRecord* LM_LCMM_KorvellaLiquidDB_getMediumName(int index, int row) {
  const DataSet& set = dataSetOfRow(row == 4 || row == 5 ? row : 3);
  return index >= 0 && index < *set.count ? &set.records[index] : nullptr;
}

// Answers beforehand what construct checks for itself: a mixture can be made only if all its
// levels have data. No level model is built here.
bool LM_LCMM_KorvellaLiquidDB_recordAvailable(int index, int row) {
  const DataSet& set = dataSetOfRow(row == 4 || row == 5 ? row : 3);
  if (!(index >= 0 && index < *set.count)) return false;
  const LiquidConcentrationRecord& r = set.records[index];
  int count = 0;
  const LiquidDatabaseRecord* levelSet = PLM_KorvellaLiquid_dataSet(set.levelIdentifier, &count);
  if (r.levelCount < 1) return false;
  for (int i = 0; i < r.levelCount && i < kMaxLevels; ++i) {
    // The position is negative when the level is not in the set, so it must be tested before it is
    // used as an index.
    const int at = PLM_KorvellaLiquid_Data_exists(levelSet, count, r.levelNames[i]);
    if (at < 0 || !levelSet[at].available) return false;
  }
  return true;
}

// Mind the inverted sense: 0 means the text after the key is an acceptable ending, 1 that it is
// not. For a key "AB", the names "AB", "AB_30" and "AB_0.3VOL" give 0, while "AB2" gives 1. This
// keeps a key from claiming a longer name that merely begins with it. The text must be at least
// length characters long.
int LM_LCMM_KorvellaLiquidDB_notHasConcentrationEnding(const char* text, size_t length) {
  const char* rest = text + length;
  if (*rest == 0) return 0;
  if (*rest != '_') return 1;
  ++rest;
  while (std::isdigit(static_cast<unsigned char>(*rest)) || *rest == '.') ++rest;
  // The conditional applies to the whole chain of alternatives. After the number may come nothing,
  // VOL or WT, in capitals. The number itself is not checked here; that is the work of the suffix
  // reader.
  return *rest == 0 || std::strcmp(rest, "VOL") == 0 || std::strcmp(rest, "WT") == 0 ? 0 : 1;
}

// Recognises the medium by library first and then by record key, and leaves the row and record
// index in customModelInfo, where construct picks them up. The first record that matches wins, so
// the order of the table matters.
int LM_LCMM_KorvellaLiquidDB_test(Korvella_CMediumMixtureInformation* info, size_t* suffixStart) {
  Korvella_CMediumInformation* component = info->get(info, 0);
  for (const DataSet& set : kDataSets) {
    if (std::strcmp(component->library, set.library) != 0) continue;
    for (int i = 0; i < *set.count; ++i) {
      const LiquidConcentrationRecord& r = set.records[i];
      const size_t length = std::strlen(r.key);
      // The prefix comparison has to come first: it proves that the name is at least as long as
      // the key, which the ending check needs before it looks past that length.
      if (std::strncmp(component->medium, r.key, length) != 0 ||
          LM_LCMM_KorvellaLiquidDB_notHasConcentrationEnding(component->medium, length))
        continue;
      Korvella_CMap* keys = info->customModelInfo;
      keys->setDouble(keys, kKeyLiquidConcentrationMixtureModel, set.row);
      keys->setDouble(keys, kKeyKorvellaLiquidDBIndex, i);
      info->ncAutodetect = 2;
      if (set.row == 3) {
        // A record with a conversion table takes both kinds of fraction.
        if (r.declaredConversionCount == 0) {
          // Without a table just the record's own kind of fraction can be used, so the other one
          // is switched off. The flag for the record's own kind is left as it was.
          if (r.compositionType == 1) info->nameCompositionVolumeVectorSupported = 0;
          if (r.compositionType == 3) info->nameCompositionMassVectorSupported = 0;
        }
      } else {
        // Rows 4 and 5 take volume fractions only. Clearing the mass flag also makes
        // nameVolumeFraction succeed, so a composition given in the name is used directly as a
        // volume fraction.
        info->nameCompositionMassVectorSupported = 0;
        info->nameCompositionVolumeVectorSupported = 1;
      }
      *suffixStart = length;
      return 1;
    }
    // Each library occurs once in the table, so the remaining sets cannot match either.
    return 0;
  }
  return 0;
}

// Finds the lower level and the weight of the upper one for the mass fraction x. On a return of 0
// neither output is written.
int LM_LCMM_KorvellaLiquidDB_transitionValue(LiquidConcentrationModel* model, double* weight, int* level,
                                             double x) {
  Levels* levels = levelsOf(model);
  if (!levels) return 0;
  const LiquidConcentrationRecord& r = *levels->record;
  const int n = r.levelCount;
  const double* c = r.levelConcentrations;
  // A blend needs two levels; with one, c[k + 1] would lie past the data.
  if (n < 2) return 0;
  if (r.compositionType == 1) {
    // Levels are mass fractions like x, so no conversion is needed. Between levels 0.2 and 0.3, x
    // = 0.25 gives a weight of 0.5.
    const int k = bracket(c, n, x);
    *level = k;
    *weight = (x - c[k]) / (c[k + 1] - c[k]);
    return 1;
  }
  if (r.compositionType != 3) return 0;
  double v = 0;
  // The volume fraction from the name replaces x altogether, and the weight is linear in volume
  // fraction.
  if (nameVolumeFraction(model, &v)) {
    const int k = bracket(c, n, v);
    *level = k;
    *weight = (v - c[k]) / (c[k + 1] - c[k]);
    return 1;
  }
  if (!levels->conversion) return 0;
  // The converted value serves only to choose the interval. The weight is formed in mass
  // fractions, with the two level bounds converted instead: if they convert to 0.21 and 0.32, x =
  // 0.265 gives 0.055 / 0.11 = 0.5. Since the two splines are not exact inverses, a composition
  // very close to a level can get a weight slightly outside 0 to 1.
  v = massToVolume(r, levels->massToVolume2, x);
  const int k = bracket(c, n, v);
  const double mk = volumeToMass(r, levels->volumeToMass2, c[k]);
  const double mk1 = volumeToMass(r, levels->volumeToMass2, c[k + 1]);
  *level = k;
  *weight = (x - mk) / (mk1 - mk);
  return 1;
}

// Builds the level block in three steps: check that all levels have data, build a pure liquid for
// each, then fit the conversion splines. It returns 0 on failure and leaves what was allocated
// attached to the model.
int LM_LCMM_KorvellaLiquidDB_construct(Korvella_CMediumMixtureInformation* info, CallbackFunctions* context,
                                       LiquidConcentrationModel* model) {
  Korvella_CMap* keys = info->customModelInfo;
  const int row = static_cast<int>(keys->getDouble(keys, kKeyLiquidConcentrationMixtureModel, 3));
  const double index = keys->getDouble(keys, kKeyKorvellaLiquidDBIndex, -1);
  const DataSet& set = dataSetOfRow(row);
  // Written as a negated range test so that the default of -1 and a NaN are both refused before
  // the cast to int.
  if (!(index >= 0 && index < *set.count)) return 0;
  model->recordIndex = static_cast<int>(index);
  // Zeroed memory matters: null level pointers let destroyExtension run on a block that was only
  // partly filled.
  auto* levels = static_cast<Levels*>(std::calloc(1, sizeof(Levels)));
  if (!levels) return 0;
  // Attached before anything further can fail, so the early returns below need no clean-up of
  // their own and destroyExtension can still find the block.
  model->extension = levels;
  levels->record = &set.records[model->recordIndex];
  levels->row = set.row;
  const LiquidConcentrationRecord& r = *levels->record;
  int count = 0;
  const LiquidDatabaseRecord* levelSet = PLM_KorvellaLiquid_dataSet(set.levelIdentifier, &count);
  const int levelCount = std::min<int>(r.levelCount, kMaxLevels);
  // All levels are checked before one is built, so the message can say how many are missing.
  int missing = 0, firstMissing = -1;
  for (int i = 0; i < levelCount; ++i) {
    const int at = PLM_KorvellaLiquid_Data_exists(levelSet, count, r.levelNames[i]);
    if (at >= 0 && levelSet[at].available) continue;
    // The post-increment makes the test true for the first missing level only.
    if (missing++ == 0) firstMissing = i;
  }
  if (missing > 0) {
    // Every level takes part in the blend, so one without data refuses the
    // mixture. The user asked for a medium, not for a level: name it first,
    // then the level that lacks data and why.
    const int at = PLM_KorvellaLiquid_Data_exists(levelSet, count, r.levelNames[firstMissing]);
    Korvella_CMediumInformation* asked = info->get(info, 0);
    // Completes the sentence below: "3 of the 5 concentration levels of X have no data", or, when
    // all are missing, "none of the 5 concentration levels of X has data".
    char extent[96];
    if (missing == levelCount)
      std::snprintf(extent, sizeof extent, "none of the %d concentration levels", levelCount);
    else
      std::snprintf(extent, sizeof extent, "%d of the %d concentration levels", missing, levelCount);
    KORVELLA_FATAL(context, "LM_LCMM_KorvellaLiquidDB_construct", -2,
                   "The medium \"%s\" cannot be made: %s of %s %s data. "
                   "The concentration level %s of %s is not available.\n%s\n",
                   asked && asked->rawName ? asked->rawName : r.key, extent, r.key,
                   missing == levelCount ? "has" : "have no", r.levelNames[firstMissing], r.key,
                   at < 0 ? "It is not in the data set." : levelSet[at].description);
    return 0;
  }
  for (int i = 0; i < levelCount; ++i) {
    // Levels are built as ordinary pure liquids from their full medium name, the library prefix
    // plus the level name.
    const std::string name = std::string(set.levelLibrary) + r.levelNames[i];
    Korvella_CMediumInformation* component = Korvella_CMediumInformation_construct(name.c_str(), context);
    if (component && PureLiquidModelFactory_isValidModel(component))
      levels->level[i] = PureLiquidModelFactory_constructModel(component, context);
    // The medium information is needed only for building and is destroyed whether or not a model
    // came out; the model alone is kept.
    if (component) component->destroy(component);
    // Covers an unknown name, a model refused by the factory and a failed construction alike.
    // Levels built so far stay in the block for destroyExtension.
    if (!levels->level[i]) {
      KORVELLA_FATAL(context, "LM_LCMM_KorvellaLiquidDB_construct", -2,
                     "The concentration level %s of %s could not be built.\n", r.levelNames[i], r.key);
      return 0;
    }
  }
  const int pairs = static_cast<int>(r.conversionCount);
  // A false result does not fail the construction: mass records never need the splines for their
  // blend, and volume records can still be used with a composition fixed by the name.
  levels->conversion = buildSpline(r.volumeFractions, r.massFractions, pairs, levels->volumeToMass2) &&
                       buildSpline(r.massFractions, r.volumeFractions, pairs, levels->massToVolume2);
  return 1;
}

// Also handles a block left by a failed construct. The loop passes all kMaxLevels entries to the
// release function, the unused null ones included.
void LM_LCMM_KorvellaLiquidDB_destroyExtension(LiquidConcentrationModel* model) {
  Levels* levels = levelsOf(model);
  if (!levels) return;
  for (PureLiquidModel* level : levels->level) PureLiquidModel_release(level);
  std::free(levels);
  // With the pointer cleared, a second call returns at the null test instead of releasing the
  // levels again.
  model->extension = nullptr;
}

void LM_LCMM_KorvellaLiquidDB_enthalpy(LiquidConcentrationCache* cache, LiquidConcentrationModel* model,
                                       double T, double* h, double* cp) {
  Bracket br;
  // There is no return value to signal failure, so NaN in both outputs carries it to the caller.
  if (!bracketOf(cache, model, &br)) {
    *h = *cp = NAN;
    return;
  }
  PureLiquidModel *a = br.a, *b = br.b;
  const double w = br.w;
  *h = blend(a->h(a, T), b->h(b, T), w);
  *cp = blend(a->cp(a, T), b->cp(b, T), w);
}

// Blends the values of the two levels at Tc. The weight depends on composition alone, so
// temperature derivatives blend with the same weight as the values. Entropy is blended like the
// rest, with no mixing term.
int LM_LCMM_KorvellaLiquidDB_evaluate(LiquidConcentrationCache* cache, LiquidConcentrationModel* model,
                                      double Tc, LiquidConcentrationPoint* p) {
  Bracket br;
  if (!bracketOf(cache, model, &br)) return LIQUID_FAILED;
  PureLiquidModel *a = br.a, *b = br.b;
  const double w = br.w;
  // Slots 0 and 1 hold the level densities, 2 and 3 their temperature slopes. Transport reads
  // them, so this must have run for the same Tc and composition before transport is called.
  double* slots = cache->doubleSlots;
  slots[0] = a->rho(a, Tc);
  slots[1] = b->rho(b, Tc);
  slots[2] = a->drhodT(a, Tc);
  slots[3] = b->drhodT(b, Tc);
  p->d = blend(slots[0], slots[1], w);
  p->drhodT = blend(slots[2], slots[3], w);
  p->h = blend(a->h(a, Tc), b->h(b, Tc), w);
  p->s = blend(a->s(a, Tc), b->s(b, Tc), w);
  p->cp = blend(a->cp(a, Tc), b->cp(b, Tc), w);
  // Otherwise the two second-order values in the point are left unwritten.
  if (cache->base.computeDerivatives) {
    p->dcpdT = blend(a->dcpdT(a, Tc), b->dcpdT(b, Tc), w);
    p->d2rhodT2 = blend(a->d2rhodT2(a, Tc), b->d2rhodT2(b, Tc), w);
  }
  return LIQUID_OK;
}

// Writes its results straight into the cache and needs the densities and slopes that evaluate left
// in slots 0 to 3. With slots 4 and 5 used here, the family needs at least six double slots.
int LM_LCMM_KorvellaLiquidDB_transport(LiquidConcentrationCache* cache, LiquidConcentrationModel* model,
                                       double Tc, bool inside) {
  Bracket br;
  if (!bracketOf(cache, model, &br)) return LIQUID_FAILED;
  PureLiquidModel *a = br.a, *b = br.b;
  const double w = br.w;
  double* slots = cache->doubleSlots;
  LiquidBasePropertyCache& base = cache->base;
  // Each level's viscosity is taken at that level's own density, not at the blended one. It is
  // kept because the slope below needs it as well.
  slots[4] = a->eta(a, Tc, slots[0]);
  slots[5] = b->eta(b, Tc, slots[1]);
  base.eta = blend(slots[4], slots[5], w);
  base.lambda = blend(a->lambda(a, Tc), b->lambda(b, Tc), w);
  if (base.computeDerivatives) {
    // Outside the range the values are held at Tc and do not change with temperature, hence slopes
    // of 0.
    base.detadT = inside ? blend(a->detadT(a, Tc, slots[0], slots[2], slots[4]),
                                 b->detadT(b, Tc, slots[1], slots[3], slots[5]), w)
                         : 0;
    base.dlambdadT = inside ? blend(a->dlambdadT(a, Tc), b->dlambdadT(b, Tc), w) : 0;
  }
  return LIQUID_OK;
}

// The limits move linearly with composition: minimum temperatures of 250 and 270 with a weight of
// 0.25 give 255.
int LM_LCMM_KorvellaLiquidDB_limits(LiquidConcentrationCache* cache, LiquidConcentrationModel* model,
                                    double* Tmin, double* Tmax) {
  Bracket br;
  if (!bracketOf(cache, model, &br)) return LIQUID_FAILED;
  PureLiquidModel *a = br.a, *b = br.b;
  const double w = br.w;
  *Tmin = blend(a->T_min, b->T_min, w);
  *Tmax = blend(a->T_max, b->T_max, w);
  return LIQUID_OK;
}

// Tested value and bounds must leave here in the same kind of fraction. That is mass fraction,
// except when the name fixes a volume fraction on a record that takes no mass fractions.
int LM_LCMM_KorvellaLiquidDB_bounds(LiquidConcentrationCache* cache, LiquidConcentrationModel* model,
                                    const double* xi, double* tested, double* cmin, double* cmax, bool* store) {
  const LiquidConcentrationRecord& r = *recordOf(model);
  const Levels* levels = levelsOf(model);
  const int n = r.levelCount;
  *tested = cache->base.nXi == 1 || !xi ? cache->base.xi[0] : xi[0];
  *cmin = r.levelConcentrations[0];
  *cmax = r.levelConcentrations[n - 1];
  // The level concentrations are already mass fractions, so the bounds stand as they are.
  if (r.compositionType == 1) return 1;
  // Success overwrites the tested value with the name's volume fraction, which matches the
  // unconverted level bounds. The store flag is written in this branch alone, so the caller has to
  // set it beforehand.
  if (nameVolumeFraction(model, tested)) {
    // The name fixes the composition; nothing is stored.
    *store = false;
    return 1;
  }
  // From here on the tested value is a mass fraction, so the volume bounds have to be converted
  // before they can be compared with it.
  if (!levels->conversion) {
    KORVELLA_FATAL(LiquidBasePropertyCache_context(&cache->base), "LM_LCMM_KorvellaLiquidDB_checkConcentrationRange",
                   LiquidBasePropertyCache_instanceId(&cache->base),
                   "The medium does not support conversion of volume fraction to mass fraction!\n");
    return 0;
  }
  *cmin = volumeToMass(r, levels->volumeToMass2, *cmin);
  *cmax = volumeToMass(r, levels->volumeToMass2, *cmax);
  return 1;
}

int LM_LCMM_KorvellaLiquidDB_volumeToMassFraction(LiquidConcentrationModel* model, double* massFraction,
                                                  double volumeFraction) {
  const Levels* levels = levelsOf(model);
  // A result of -1 with return 0 means that the record has no conversion table. The volume
  // fraction itself is not checked against the record's range.
  if (!levels || !levels->conversion) {
    *massFraction = -1;
    return 0;
  }
  *massFraction = volumeToMass(*levels->record, levels->volumeToMass2, volumeFraction);
  return 1;
}

LiquidInfoStruct* LM_LCMM_KorvellaLiquidDB_getInfoStruct(LiquidInfoStruct* destination, LiquidBaseModel* head) {
  if (!destination) return destination;
  LiquidConcentrationModel* model = concentrationModel(head);
  const Levels* levels = levelsOf(model);
  // Cleared before the level block is examined, so the early return hands back an empty
  // description and no leftovers.
  LiquidInfoStruct_clear(destination);
  if (!levels) return destination;
  const LiquidConcentrationRecord& r = *levels->record;
  LiquidInfoStruct_setText(destination->name, sizeof destination->name, r.displayName);
  LiquidInfoStruct_setText(destination->library, sizeof destination->library,
                           dataSetOfRow(levels->row).displayLibrary);
  LiquidInfoStruct_setText(destination->literature, sizeof destination->literature,
                           "Unpublished Nuv library for incompressible liquid mixtures");
  LiquidInfoStruct_setText(destination->description, sizeof destination->description, r.description);
  LiquidInfoStruct_setText(destination->source, sizeof destination->source, r.source);
  // Start values beyond real temperatures, so the first level that reports replaces them.
  double Tmin = 1e20, Tmax = -1e20, TminData = 1e20, TmaxData = -1e20;
  // Collects the widest range over all levels, independent of composition. Levels of 250 to 350
  // and 270 to 400 are described as 250 to 400, while the limits function gives a blend for one
  // composition.
  for (int i = 0; i < r.levelCount && i < kMaxLevels; ++i) {
    PureLiquidModel* level = levels->level[i];
    if (!level || !level->getInfoStruct) continue;
    LiquidInfoStruct info;
    level->getInfoStruct(&info, level);
    Tmin = std::min(Tmin, info.T_min);
    Tmax = std::max(Tmax, info.T_max);
    TminData = std::min(TminData, info.T_min_data);
    TmaxData = std::max(TmaxData, info.T_max_data);
  }
  destination->T_min = Tmin;
  destination->T_max = Tmax;
  destination->T_min_data = TminData;
  destination->T_max_data = TmaxData;
  const double first = r.levelConcentrations[0], last = r.levelConcentrations[r.levelCount - 1];
  // The description gives concentrations as mass fractions. A volume record without conversion
  // cannot supply them, and its two fields stay as the clearing left them.
  if (r.compositionType == 1) {
    destination->xi_min = first;
    destination->xi_max = last;
  } else if (levels->conversion) {
    destination->xi_min = volumeToMass(r, levels->volumeToMass2, first);
    destination->xi_max = volumeToMass(r, levels->volumeToMass2, last);
  }
  return destination;
}

// The LCD entry for concentration limits takes no row argument, so each data set has its own
// function that fixes the row; this one is row 3.
int LM_LCMM_KorvellaLiquidDB_getConcentrationLimits(int index, double* minMass, double* maxMass,
                                                    double* minVolume, double* maxVolume) {
  return limitsOfSet(3, index, minMass, maxMass, minVolume, maxVolume);
}

int LM_LCMM_KorvellaLiquidDBBranansRulesOfThumb_getConcentrationLimits(int index, double* minMass,
                                                                       double* maxMass, double* minVolume,
                                                                       double* maxVolume) {
  return limitsOfSet(4, index, minMass, maxMass, minVolume, maxVolume);
}

int LM_LCMM_KorvellaLiquidDBBaack2020_getConcentrationLimits(int index, double* minMass, double* maxMass,
                                                             double* minVolume, double* maxVolume) {
  return limitsOfSet(5, index, minMass, maxMass, minVolume, maxVolume);
}
