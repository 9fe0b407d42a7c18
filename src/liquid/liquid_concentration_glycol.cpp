// Glycol-water coolants from maker data (rows 0 and 1 of LCD): temperature
// polynomials at the mass fractions 0.3, 0.4, 0.5 and 0.6, combined by a
// cubic Lagrange polynomial (ethylene glycol) or linearly between
// neighbouring nodes (propylene glycol); volume fractions through the
// family's conversion table.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/message.h"
#include "liquid/liquid_concentration_database.h"
#include "liquid/liquid_kinds.h"
#include "numerics/correlations.h"
#include "numerics/splines.h"

namespace {

// Node j stands for the mass fraction kNode[j]. Each property keeps five coefficients per node, so
// a node's block starts at the property's offset plus kBlock * j: density at node 2 begins at 21 +
// 10 = 31 and ends at 35.
constexpr int kNodes = 4;
constexpr int kBlock = 5;
constexpr double kNode[kNodes] = {0.3, 0.4, 0.5, 0.6};
// The range ends on the outer nodes, so within it the weights interpolate and do not extrapolate.
// Nothing here clamps to it; LM_LCMM_Glycol_bounds only reports it.
constexpr double kMinFraction = 0.3;
constexpr double kMaxFraction = 0.6;

// Offsets of the four property blocks in a data array.
enum DataBlock { CP = 1, RHO = 21, VISCOSITY = 41, CONDUCTIVITY = 61 };

// Conversion pairs and temperature limits of one family. The two pointers refer to constant arrays
// of this file that are matched index by index.
struct Tables {
  const double* volume;
  const double* mass;
  int pairs;
  // Lowest temperature in K at each node, in the order of kNode; it falls as the glycol share
  // rises.
  double TminNode[kNodes];
  double Tmax;
};

// The ethylene-glycol table and limits.
const double kEthyleneVolume[17] = {0,    0.05, 0.10, 0.15, 0.20, 0.25, 0.30, 0.35, 0.40,
                                    0.45, 0.50, 0.55, 0.60, 0.65, 0.70, 0.75, 1.0};
const double kEthyleneMass[17] = {0,     0.056, 0.111, 0.165, 0.218, 0.270, 0.322, 0.373, 0.424,
                                  0.474, 0.523, 0.572, 0.620, 0.668, 0.716, 0.764, 1.0};
// The propylene-glycol pairs exactly as stored: percent values and a final
// 1.0, so every fraction between 0 and 1 falls into the first interval.
const double kPropyleneVolume[12] = {0, 4.8, 9.6, 14.7, 19.4, 25.4, 32.9, 36.0, 39.6, 48.7, 51.8, 1.0};
const double kPropyleneMass[12] = {0, 5.0, 10.0, 15.2, 20.0, 25.4, 32.9, 39.4, 40.0, 48.8, 51.8, 1.0};

// Indexed by GlycolFamily, so the rows must keep the order of that enum. A pair count must equal
// the length of its arrays and may not exceed 17, the size of the second-derivative buffers.
const Tables kTables[2] = {
    {kEthyleneVolume, kEthyleneMass, 17, {259.15, 251.15, 240.15, 233.15}, 393.15},
    {kPropyleneVolume, kPropyleneMass, 12, {263.15, 254.85, 242.65, 223.15}, 373.1499},
};

// Per node in the family area: h, s (with its constant last), dcp/dT,
// drho/dT and d2rho/dT2 coefficients.
enum AreaPart { H = 0, S = 5, DCP = 11, DRHO = 16, D2RHO = 21, NODE_AREA = 26 };
// Four nodes of 26 values take 104 doubles. The S part has six slots instead of five because the
// integration constant follows its coefficients.
static_assert(kNodes * NODE_AREA <= KORVELLA_CONCENTRATION_FAMILY_AREA);

// State of one model, attached to model->extension by LM_LCMM_Glycol_prepare and released by
// LM_LCMM_Glycol_destroyExtension. The data pointer is borrowed, so the array must outlive the
// model.
struct Glycol {
  GlycolFamily family;
  const double* data;
  // Second derivatives of the two conversion splines, kept so that a later conversion only has to
  // evaluate, not solve for the spline again.
  double volumeToMass2[17];
  double massToVolume2[17];
};

// Valid only once LM_LCMM_Glycol_prepare has set the extension; the property functions dereference
// the result without a check.
Glycol* glycolOf(LiquidConcentrationModel* model) { return static_cast<Glycol*>(model->extension); }
const Tables& tablesOf(GlycolFamily family) { return kTables[family]; }
const double* nodeArea(LiquidConcentrationModel* model, int j) { return model->familyArea + j * NODE_AREA; }

// The second derivatives y2 must come from NR_spline over the same x, y and n, otherwise the curve
// no longer belongs to the table.
double spline(const double* x, const double* y, const double* y2, int n, double at) {
  double value = 0;
  NR_splint(x, y, y2, n, &value, at);
  return value;
}

// Mass-to-volume conversion through a spline made for the call.
double massToVolume(GlycolFamily family, double mass) {
  const Tables& t = tablesOf(family);
  double y2[17];
  // In the Numerical Recipes convention 1e30 as an end slope asks for a natural spline, whose
  // second derivative is zero at that end.
  NR_spline(t.mass, t.volume, t.pairs, 1e30, 1e30, y2);
  return spline(t.mass, t.volume, y2, t.pairs, mass);
}

// For propylene glycol at least two of the weights are zero, so the same sum also yields the
// linear blend.
double lagrange(const double w[4], const double values[4]) {
  return w[0] * values[0] + w[1] * values[1] + w[2] * values[2] + w[3] * values[3];
}

struct NodeValues {
  double cp, h, s, rho, drho, dcp, d2rho;
};

// Properties of node j alone, before blending. cp and density are evaluated from the raw data; the
// integrals and derivatives need the coefficients that LM_LCMM_Glycol_prepare left in the family
// area.
NodeValues nodeValues(LiquidConcentrationModel* model, int j, double T) {
  const double* data = glycolOf(model)->data;
  const double* area = nodeArea(model, j);
  const double T0 = data[0], t = T - T0;
  NodeValues v;
  v.cp = Korvella_Math_Equation_polynomial_5(data + CP + kBlock * j, T, T0);
  v.h = Korvella_Math_Equation_polynomial_int_precalc_5(area + H, T, T0, 0);
  // The last argument is the stored constant that puts the entropy's zero at T0; the enthalpy
  // above is given 0 as its constant.
  v.s = Korvella_Math_Equation_polynomial_intDivXBase_precalc_5(area + S, T, T0, area[S + kBlock]);
  v.rho = Korvella_Math_Equation_polynomial_5(data + RHO + kBlock * j, T, T0);
  v.drho = Korvella_Math_Equation_polynomial_der1_precalc_5(area + DRHO, T, T0);
  v.dcp = Korvella_Math_Equation_polynomial_der1_precalc_5(area + DCP, T, T0);
  v.d2rho = Korvella_Math_Equation_polynomial_der2_precalc_5(area + D2RHO, T, T0);
  (void)t;
  return v;
}

// The node's kinematic viscosity in m2/s and the slope of its exponent.
double nodeViscosity(GlycolFamily family, const double* data, int j, double T, double* exponentSlope) {
  const double* c = data + VISCOSITY + kBlock * j;
  if (family == GLYCOL_ETHYLENE) {
    // The exponent is a polynomial in u = 1/T here, so its slope in T carries the inner derivative
    // du/dT = -u * u.
    const double u = 1 / T;
    const double P = c[0] + u * (c[1] + u * (c[2] + u * (c[3] + u * c[4])));
    *exponentSlope = -u * u * (c[1] + u * (2 * c[2] + u * (3 * c[3] + u * 4 * c[4])));
    return std::exp(P);
  }
  // Here the exponent runs in T - T0 and its exponential is in mm2/s, which 1e-6 turns into m2/s.
  // A constant factor does not alter the slope of the exponent, so the returned slope fits the
  // scaled value too.
  const double t = T - data[0];
  const double P = c[0] + t * (c[1] + t * (c[2] + t * (c[3] + t * c[4])));
  *exponentSlope = c[1] + t * (2 * c[2] + t * (3 * c[3] + t * 4 * c[4]));
  return 1e-6 * std::exp(P);
}

double fractionOf(LiquidConcentrationCache* cache) { return cache->base.xi[0]; }

}  // namespace

// The weights depend on x alone and add up to 1, apart from rounding. A fraction outside 0.3 to
// 0.6 is not rejected: both branches then extrapolate.
void LM_LCMM_Glycol_weights(GlycolFamily family, double x, double w[4]) {
  if (family == GLYCOL_ETHYLENE) {
    // At a node the rounding of the products could shift its own value.
    for (int j = 0; j < kNodes; ++j)
      if (x == kNode[j]) {
        w[0] = w[1] = w[2] = w[3] = 0;
        w[j] = 1;
        return;
      }
    // Each divisor is the product above it taken at the weight's own node, for example
    // (-0.1)(-0.2)(-0.3) = -0.006 at 0.3. At x = 0.45 the weights are -0.0625, 0.5625, 0.5625 and
    // -0.0625, so outer nodes can count negatively.
    w[0] = (x - 0.4) * (x - 0.5) * (x - 0.6) / -0.006;
    w[1] = (x - 0.3) * (x - 0.5) * (x - 0.6) / 0.002;
    w[2] = (x - 0.3) * (x - 0.4) * (x - 0.6) / -0.002;
    w[3] = (x - 0.3) * (x - 0.4) * (x - 0.5) / 0.006;
    return;
  }
  w[0] = w[1] = w[2] = w[3] = 0;
  const int lower = x < 0.4 ? 0 : x < 0.5 ? 1 : 2;
  // The nodes are 0.1 apart, hence the factor 10. At x = 0.37 the lower node is 0.3, d = 0.3, and
  // the weights are 0.3 for that node and 0.7 for the node 0.4. At x = 0.6 the interval is the
  // last one and d = 0.
  const double d = (kNode[lower + 1] - x) * 10;
  w[lower] = d;
  w[lower + 1] = 1 - d;
}

// Returns 0 and leaves model->extension as it was when the allocation fails. A second call on the
// same model needs LM_LCMM_Glycol_destroyExtension first, because the pointer to the earlier block
// is overwritten.
int LM_LCMM_Glycol_prepare(LiquidConcentrationModel* model, GlycolFamily family, const double* data) {
  auto* glycol = static_cast<Glycol*>(std::calloc(1, sizeof(Glycol)));
  if (!glycol) return 0;
  model->extension = glycol;
  glycol->family = family;
  glycol->data = data;
  const double T0 = data[0];
  for (int j = 0; j < kNodes; ++j) {
    double* area = model->familyArea + j * NODE_AREA;
    const double* cp = data + CP + kBlock * j;
    const double* rho = data + RHO + kBlock * j;
    // The coefficients are derived once per node so that property calls only evaluate polynomials.
    // The S coefficients must be written before the constant, which is computed from them.
    Korvella_Math_Equation_polynomial_int_getCoefficients(cp, area + H, kBlock);
    Korvella_Math_Equation_polynomial_intDivXBase_getCoefficients(cp, area + S, kBlock, T0);
    // The constant that makes s(T0) = 0.
    area[S + kBlock] = -Korvella_Math_Equation_polynomial_intDivXBase_precalc_5(area + S, T0, T0, 0);
    Korvella_Math_Equation_polynomial_der_getCoefficients(cp, area + DCP, kBlock, 1);
    Korvella_Math_Equation_polynomial_der_getCoefficients(rho, area + DRHO, kBlock, 1);
    Korvella_Math_Equation_polynomial_der_getCoefficients(rho, area + D2RHO, kBlock, 2);
  }
  const Tables& t = tablesOf(family);
  // Each direction gets its own spline. The inverse of a cubic spline is not itself one, so
  // converting there and back need not return exactly the starting value.
  NR_spline(t.volume, t.mass, t.pairs, 1e30, 1e30, glycol->volumeToMass2);
  NR_spline(t.mass, t.volume, t.pairs, 1e30, 1e30, glycol->massToVolume2);
  return 1;
}

int LM_LCMM_Glysantin_construct(Korvella_CMediumMixtureInformation* /*info*/, CallbackFunctions* context,
                                LiquidConcentrationModel* model) {
  // The maker's data of this coolant are not public: the family recognises
  // its names and converts its fractions, but builds no model.
  KORVELLA_FATAL(context, "LM_LCMM_Glysantin_construct", -2,
                 "The glycol mixture %s is not available.\nThe maker's data of this coolant are not public.\n",
                 model->mediumName ? model->mediumName : "");
  // The 0 reports that no model was built; model->extension has not been touched.
  return 0;
}

int LM_LCMM_PropyleneGlycol_construct(Korvella_CMediumMixtureInformation* /*info*/,
                                      CallbackFunctions* /*context*/, LiquidConcentrationModel* model) {
  return LM_LCMM_Glycol_prepare(model, GLYCOL_PROPYLENE, propylenGlycol_data);
}

void LM_LCMM_Glycol_destroyExtension(LiquidConcentrationModel* model) {
  // free accepts a null pointer, and clearing the field afterwards makes a repeated call harmless.
  std::free(model->extension);
  model->extension = nullptr;
}

// The temperature comes from the argument, but the fraction comes from the cache, so xi[0] must be
// set before the call. All four nodes are evaluated, even those of zero weight.
void LM_LCMM_Glycol_enthalpy(LiquidConcentrationCache* cache, LiquidConcentrationModel* model, double T,
                             double* h, double* cp) {
  double w[4];
  LM_LCMM_Glycol_weights(glycolOf(model)->family, fractionOf(cache), w);
  double hs[4], cps[4];
  for (int j = 0; j < kNodes; ++j) {
    const NodeValues v = nodeValues(model, j, T);
    hs[j] = v.h;
    cps[j] = v.cp;
  }
  *h = lagrange(w, hs);
  *cp = lagrange(w, cps);
}

int LM_LCMM_Glycol_evaluate(LiquidConcentrationCache* cache, LiquidConcentrationModel* model, double Tc,
                            LiquidConcentrationPoint* p) {
  double w[4];
  LM_LCMM_Glycol_weights(glycolOf(model)->family, fractionOf(cache), w);
  *p = LiquidConcentrationPoint{};
  // The temperature derivatives are blended with the same weights as the properties themselves.
  // That is exact because the weights do not depend on temperature.
  for (int j = 0; j < kNodes; ++j) {
    // Saves the polynomials of nodes that add nothing: propylene glycol uses at most two nodes,
    // and an ethylene glycol fraction exactly on a node uses one.
    if (w[j] == 0) continue;
    const NodeValues v = nodeValues(model, j, Tc);
    p->cp += w[j] * v.cp;
    p->h += w[j] * v.h;
    p->s += w[j] * v.s;
    p->d += w[j] * v.rho;
    p->drhodT += w[j] * v.drho;
    p->dcpdT += w[j] * v.dcp;
    p->d2rhodT2 += w[j] * v.d2rho;
  }
  return 1;
}

// Reads the density, and for the derivatives also drhodT, from the cache, so both must already
// belong to Tc and the current fraction.
int LM_LCMM_Glycol_transport(LiquidConcentrationCache* cache, LiquidConcentrationModel* model, double Tc,
                             bool inside) {
  const Glycol* glycol = glycolOf(model);
  double w[4];
  LM_LCMM_Glycol_weights(glycol->family, fractionOf(cache), w);
  LiquidBasePropertyCache& base = cache->base;
  double nu = 0, nuSlope = 0, lambda = 0, lambdaSlope = 0;
  const double T0 = glycol->data[0];
  for (int j = 0; j < kNodes; ++j) {
    if (w[j] == 0) continue;
    double exponentSlope = 0;
    const double nuj = nodeViscosity(glycol->family, glycol->data, j, Tc, &exponentSlope);
    // The kinematic viscosities themselves are blended, not their logarithms. The slope of each is
    // the viscosity times the slope of its exponent, by the chain rule.
    nu += w[j] * nuj;
    nuSlope += w[j] * nuj * exponentSlope;
    const double* c = glycol->data + CONDUCTIVITY + kBlock * j;
    lambda += w[j] * Korvella_Math_Equation_polynomial_5(c, Tc, T0);
    lambdaSlope += w[j] * Korvella_Math_Equation_polynomial_der1_5(c, Tc, T0);
  }
  base.eta = nu * base.d;
  base.lambda = lambda;
  if (base.computeDerivatives) {
    // Product rule for eta = nu * d. When inside is false the slopes are set to zero, while the
    // values are still computed at Tc.
    base.detadT = inside ? base.d * nuSlope + nu * base.drhodT : 0;
    base.dlambdadT = inside ? lambdaSlope : 0;
  }
  return 1;
}

int LM_LCMM_Glycol_limits(LiquidConcentrationCache* cache, LiquidConcentrationModel* model, double* Tmin,
                          double* Tmax) {
  const Tables& t = tablesOf(glycolOf(model)->family);
  // The choice of weights matters for propylene glycol: at 0.45 the cubic gives 249.45 K, where
  // its linear weights would give 248.75 K. The upper limit does not depend on the fraction.
  double w[4];
  // The lower limit goes through the four nodes in both families.
  LM_LCMM_Glycol_weights(GLYCOL_ETHYLENE, fractionOf(cache), w);
  *Tmin = lagrange(w, t.TminNode);
  *Tmax = t.Tmax;
  return 1;
}

// The fraction to test is the caller's xi[0], unless xi is null or the cache holds a single
// fraction; then the cached one is taken. The comparison is left to the caller, and store is not
// changed.
int LM_LCMM_Glycol_bounds(LiquidConcentrationCache* cache, LiquidConcentrationModel* /*model*/,
                          const double* xi, double* tested, double* cmin, double* cmax, bool* /*store*/) {
  *tested = cache->base.nXi == 1 || !xi ? cache->base.xi[0] : xi[0];
  *cmin = kMinFraction;
  *cmax = kMaxFraction;
  return 1;
}

namespace {
int volumeToMass(GlycolFamily family, LiquidConcentrationModel* model, double* massFraction,
                 double volumeFraction) {
  const Tables& t = tablesOf(family);
  const Glycol* glycol = model ? glycolOf(model) : nullptr;
  double y2[17];
  // Without a model, or with one whose extension is still null, the spline is solved into the
  // local buffer for this call only.
  if (!glycol) NR_spline(t.volume, t.mass, t.pairs, 1e30, 1e30, y2);
  *massFraction = spline(t.volume, t.mass, glycol ? glycol->volumeToMass2 : y2, t.pairs, volumeFraction);
  return 1;
}

// The mass limits are the nodes' range and the volume limits follow from the table. For ethylene
// glycol 0.3 lies between the masses 0.270 and 0.322, which gives a volume fraction of about 0.28;
// 0.6 gives about 0.58.
int limits(GlycolFamily family, double* minMass, double* maxMass, double* minVolume, double* maxVolume) {
  *minMass = kMinFraction;
  *maxMass = kMaxFraction;
  *minVolume = massToVolume(family, kMinFraction);
  *maxVolume = massToVolume(family, kMaxFraction);
  return 1;
}

LiquidInfoStruct* info(LiquidInfoStruct* d, const char* name, const char* description, const char* source,
                       double Tmin, double Tmax, double TminData, double TmaxData) {
  // A null destination is handed back untouched. Otherwise the structure is cleared first, so
  // fields not set below keep what LiquidInfoStruct_clear gives them.
  if (!d) return d;
  LiquidInfoStruct_clear(d);
  LiquidInfoStruct_setText(d->name, sizeof d->name, name);
  LiquidInfoStruct_setText(d->library, sizeof d->library, "Korvella");
  LiquidInfoStruct_setText(d->literature, sizeof d->literature, "unpublished");
  LiquidInfoStruct_setText(d->description, sizeof d->description, description);
  LiquidInfoStruct_setText(d->source, sizeof d->source, source);
  d->T_min = Tmin;
  d->T_max = Tmax;
  d->T_min_data = TminData;
  d->T_max_data = TmaxData;
  d->xi_min = kMinFraction;
  d->xi_max = kMaxFraction;
  return d;
}
}  // namespace

// A model may be missing where only the table is needed (the name's default
// composition is converted before the family is set up).
int LM_LCMM_Glysantin_volumeToMassFraction(LiquidConcentrationModel* model, double* massFraction,
                                           double volumeFraction) {
  return volumeToMass(GLYCOL_ETHYLENE, model, massFraction, volumeFraction);
}

int LM_LCMM_PropyleneGlycol_volumeToMassFraction(LiquidConcentrationModel* model, double* massFraction,
                                                 double volumeFraction) {
  return volumeToMass(GLYCOL_PROPYLENE, model, massFraction, volumeFraction);
}

int LM_LCMM_PropyleneGlycol_massToVolumeFraction(LiquidConcentrationModel* model, double* volumeFraction,
                                                 double massFraction) {
  // Unlike the volume-to-mass direction, this one has no fallback spline and needs a prepared
  // model.
  const Glycol* glycol = glycolOf(model);
  const Tables& t = tablesOf(GLYCOL_PROPYLENE);
  *volumeFraction = spline(t.mass, t.volume, glycol->massToVolume2, t.pairs, massFraction);
  return 1;
}

int LM_LCMM_Glysantin_getConcentrationLimits(int, double* minMass, double* maxMass, double* minVolume,
                                             double* maxVolume) {
  return limits(GLYCOL_ETHYLENE, minMass, maxMass, minVolume, maxVolume);
}

int LM_LCMM_PropyleneGlycol_getConcentrationLimits(int, double* minMass, double* maxMass, double* minVolume,
                                                   double* maxVolume) {
  return limits(GLYCOL_PROPYLENE, minMass, maxMass, minVolume, maxVolume);
}

LiquidInfoStruct* LM_LCMM_Glysantin_getInfoStruct(LiquidInfoStruct* destination, LiquidBaseModel* /*model*/) {
  return info(destination, "Glysantin", "BASF Glysantin G 48", "Data provided by BASF, fit by Nuv", 233.15,
              393.15, 233.15, 393.15);
}

LiquidInfoStruct* LM_LCMM_PropyleneGlycol_getInfoStruct(LiquidInfoStruct* destination,
                                                        LiquidBaseModel* /*model*/) {
  return info(destination, "PropyleneGlycol", "Propylene glycol",
              "Fit by Nuv at the mass fraction 0.3; at 0.4, 0.5 and 0.6 the propylene glycol-water "
              "correlations of the 2010 secondary-working-fluid handbook, collapsed at the node (kinematic "
              "viscosity refitted). Between 0.3 and 0.4 the properties pass linearly from one source to "
              "the other.",
              223.15, 373.1499, -1, -1);
}
