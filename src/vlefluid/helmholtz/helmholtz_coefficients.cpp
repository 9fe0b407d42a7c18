/*
 * Prepares, releases and compares the coefficient records of a fluid. The conversion reads the
 * fields as given and writes their SI twins for the selected equation of state, the ancillaries
 * and the transport records; the cached arrays are built separately for each equation. The code
 * that frees or compares fields is generated from field lists by macros. The cached blocks are
 * reached through EOSArray, so they must be freed before freeDynamicMemoryOfHelmholtzCoefficients
 * empties it.
 */
#include "vlefluid/helmholtz/helmholtz_coefficients.h"

#include <cmath>
#include <cstring>

#include "foundation/message.h"

namespace Korvella::Helmholtz {

// The copy belongs to the receiver and is released with delete[]. The old destination is
// overwritten without being freed, so it must not own memory.
void copyString(const char*& destination, const char* source) {
  if (source == nullptr) {
    destination = nullptr;
    return;
  }
  size_t n = std::strlen(source);
  char* copy = new char[n + 1];
  std::memcpy(copy, source, n + 1);
  destination = copy;
}

namespace {

// Molar-to-mass conversions skip a source that is not positive, so a value
// meaning "not given" keeps its twin at zero.
inline void setIfPositive(double& twin, double source, double factor) {
  // A NaN source also fails this test and leaves the twin as it was.
  if (source > 0) twin = source * factor;
}

// A reducing density that stands for 1 kg/m3 may miss 1 slightly after the conversion: 0.0555093 *
// 18.015 = 1.00000004, which is set to exactly 1.
inline void snapToOne(double& x) {
  if (std::fabs(x - 1.0) < 1e-6) x = 1.0;
}

}  // namespace

// Needs selectedEquationOfState to be set; without it nothing is converted. The factors turn kPa
// into Pa (1e3), g/mol into kg/mol (1e-3) and mol/L into kg/m3 (M). Results go to separate fields,
// so a second call with the same input gives the same values.
void convertHelmholtzCoefficientsToSIUnits(HelmholtzCoefficients& c, CallbackFunctions* callbackFunctions) {
  EOSCoefficients* s = c.selectedEquationOfState;
  if (s == nullptr) return;
  const double M = c.MolarMass;
  if (c.CriticalTemperatureCalc > 0)
    c.CriticalTemperatureCalc_SI = c.CriticalTemperatureCalc + s->RealPart.CriticalTemperatureCalcBugfixOffset;
  setIfPositive(c.MolarMass_SI, M, 1e-3);
  setIfPositive(c.CriticalPressureCalc_SI, c.CriticalPressureCalc, 1e3);
  setIfPositive(c.p_reference_SI, c.p_reference, 1e3);
  // Reference values may be negative, so the test is for nonzero instead of positive, and NaN is
  // carried over. For h_reference = 1801.5 J/mol and M = 18.015 g/mol the result is 1801.5 /
  // 0.018015 = 100000 J/kg.
  if (c.h_reference != 0 || std::isnan(c.h_reference)) c.h_reference_SI = c.h_reference / (0.001 * M);
  if (c.s_reference != 0 || std::isnan(c.s_reference)) c.s_reference_SI = c.s_reference / (0.001 * M);
  setIfPositive(c.CriticalDensityCalc_SI, c.CriticalDensityCalc, M);
  setIfPositive(c.HeatingValue_SI, c.HeatingValue, M);

  IdealPartCoefficients& ip = s->IdealPart;
  setIfPositive(ip.PressureMax_SI, ip.PressureMax, 1e3);
  setIfPositive(ip.DensityMax_SI, ip.DensityMax, M);
  RealPartCoefficients& rp = s->RealPart;
  setIfPositive(rp.PressureMax_SI, rp.PressureMax, 1e3);
  setIfPositive(rp.DensityMax_SI, rp.DensityMax, M);
  setIfPositive(rp.MolarMass_SI, rp.MolarMass, 1e-3);
  setIfPositive(rp.CriticalDensity_SI, rp.CriticalDensity, M);
  setIfPositive(rp.CriticalPressure_SI, rp.CriticalPressure, 1e3);
  setIfPositive(rp.TripleDensity_SI, rp.TripleDensity, M);
  setIfPositive(rp.TriplePressure_SI, rp.TriplePressure, 1e3);
  setIfPositive(rp.ReducingParameterForDensity_SI, rp.ReducingParameterForDensity, M);

  if (c.Ancillaries != nullptr) {
    for (int i = 0; i < kNumberOfAncillaries; ++i) {
      AncillaryCoefficients* a = *ancillarySlot(*c.Ancillaries, i);
      if (a == nullptr) continue;
      // -1 ("not given") deliberately becomes -1000 and -M: readers test the sign.
      a->PressureMax_SI = a->PressureMax * 1e3;
      a->DensityMax_SI = a->DensityMax * M;
      setIfPositive(a->ReducingParameterForDensity_SI, a->ReducingParameterForDensity, M);
      setIfPositive(a->ReducingParameterForPressure_SI, a->ReducingParameterForPressure, 1e3);
    }
  }

  TransportCoefficientsSet* t = c.TransportProperties;
  if (t == nullptr) {
    KORVELLA_ERROR(callbackFunctions, "convertHelmholtzCoefficientsToSIUnits", -2,
                   "Transport properties are not available for %s.\n",
                   c.fluidName != nullptr ? c.fluidName : "");
  } else {
    // Unlike the setIfPositive fields, the products for the transport records are stored whatever
    // their sign, so a negative marker stays negative.
    if (ViscosityCoefficients* v = t->Viscosity) {
      v->PressureMax_SI = v->PressureMax * 1e3;
      v->DensityMax_SI = v->DensityMax * M;
      v->BackgroundReducingParameterForDensity_SI = v->BackgroundReducingParameterForDensity * M;
      snapToOne(v->BackgroundReducingParameterForDensity_SI);
    }
    if (ThermalConductivityCoefficients* k = t->ThermalConductivity) {
      k->PressureMax_SI = k->PressureMax * 1e3;
      k->DensityMax_SI = k->DensityMax * M;
      k->BackgroundReducingParameterForDensity_SI = k->BackgroundReducingParameterForDensity * M;
      snapToOne(k->BackgroundReducingParameterForDensity_SI);
    }
    if (CriticalEnhancementCoefficients* e = t->CriticalEnhancement) {
      e->PressureMax_SI = e->PressureMax * 1e3;
      e->DensityMax_SI = e->DensityMax * M;
      e->ReducingParameterForDensity_SI = e->ReducingParameterForDensity * M;
      snapToOne(e->ReducingParameterForDensity_SI);
    }
    if (SurfaceTensionCoefficients* st = t->SurfaceTension) {
      st->PressureMax_SI = st->PressureMax * 1e3;
      st->DensityMax_SI = st->DensityMax * M;
    }
    if (ECSCoefficients* ecs = t->ExtendedCorrespondingStates) {
      ecs->PressureMax_SI = ecs->PressureMax * 1e3;
      ecs->DensityMax_SI = ecs->DensityMax * M;
    }
  }
  // J/(mol K) divided by kg/mol gives J/(kg K): 8.314 / 0.018 is about 462. MolarMass_SI has to be
  // converted before this.
  c.specificGasConstant = rp.GasConstant / c.MolarMass_SI;
}

// The six arrays share one zeroed block that cachedValues owns; the other pointers only point into
// it. With n2 = 3 and n3 = 2 it has 14 doubles: cached_d starts at 0, cached_e at 3,
// cached_critical_d at 6, cached_XA at 8, cached_XB at 10 and cached_D at 12.
void getEquationOfStateCachedValues(EOSCoefficients& eos) {
  // Allows a repeated call, provided cachedValues is null or a block from an earlier one.
  delete[] eos.cachedValues;
  const int n2 = positivePart(eos.RealPart.N2);
  const int n3 = positivePart(eos.CriticalPart.N3);
  double* block = new double[2 * n2 + 4 * n3]();
  eos.cachedValues = block;
  eos.cached_d = block;
  eos.cached_e = block + n2;
  eos.cached_critical_d = block + 2 * n2;
  eos.cached_XA = block + 2 * n2 + n3;
  eos.cached_XB = block + 2 * n2 + 2 * n3;
  eos.cached_D = block + 2 * n2 + 3 * n3;
  for (int i = 0; i < n2; ++i) {
    eos.cached_d[i] = eos.RealPart.d[i];
    eos.cached_e[i] = eos.RealPart.e[i];
  }
  const CriticalPartCoefficients& cp = eos.CriticalPart;
  for (int j = 0; j < n3; ++j) {
    eos.cached_critical_d[j] = cp.d[j];
    eos.cached_XA[j] = cp.XA[j];
    // XB is an int array; a bell-shaped term with a non-integer tau exponent
    // (one published equation has tau^1.7) keeps it in its otherwise unused
    // a entry.
    eos.cached_XB[j] = (j < cp.N1 && cp.a[j] != 0) ? cp.a[j] : cp.XB[j];
    eos.cached_D[j] = cp.D[j];
  }
}

void getHelmholtzCoefficientsCachedValues(HelmholtzCoefficients& c) {
  for (uint64_t i = 0; i < c.numberOfEOS; ++i)
    if (c.EOSArray[i] != nullptr) getEquationOfStateCachedValues(*c.EOSArray[i]);
}

// Only the block is deleted. Clearing the pointers into it keeps them from dangling and makes
// another call harmless.
void freeHelmholtzCoefficientsCachedValues(HelmholtzCoefficients& c) {
  for (uint64_t i = 0; i < c.numberOfEOS; ++i) {
    EOSCoefficients* e = c.EOSArray[i];
    if (e == nullptr) continue;
    delete[] e->cachedValues;
    e->cachedValues = e->cached_d = e->cached_e = nullptr;
    e->cached_critical_d = e->cached_XA = e->cached_XB = e->cached_D = nullptr;
  }
}

// ---- releasing what a file record owns -------------------------------------

#define KORVELLA_FREE_TEXT(name) delete[] r.name;
#define KORVELLA_FREE_TEXTE(name) delete[] r.name;
#define KORVELLA_FREE_DARR(name) delete[] r.name;
#define KORVELLA_FREE_DARRO(name) delete[] r.name;
#define KORVELLA_FREE_IARR(name) delete[] r.name;
#define KORVELLA_FREE_NUM(name)
#define KORVELLA_FREE_NUMO(name)
#define KORVELLA_FREE_NUMP(name)
#define KORVELLA_FREE_INT(name)
#define KORVELLA_FREE_INTD(name)
#define KORVELLA_FREE_CODE(name)
#define KORVELLA_FREE_REFSTATE(name)
// Picks the macro by pasting the kind onto its name, so a new kind in the lists needs its own
// macro here.
#define KORVELLA_FREE_FIELD(kind, name, extra) KORVELLA_FREE_##kind(name)

namespace {

template <class T>
void freeFields(T& r);

// Turns a field list into one release statement per owning field. The pointers are left dangling,
// so the record must be deleted or reset straight after.
#define KORVELLA_DEFINE_FREE(Type, LIST) \
  template <>                            \
  void freeFields<Type>(Type & r) {      \
    LIST(KORVELLA_FREE_FIELD)            \
  }
KORVELLA_DEFINE_FREE(IdealPartCoefficients, KORVELLA_IDEAL_PART_FIELDS)
KORVELLA_DEFINE_FREE(RealPartCoefficients, KORVELLA_REAL_PART_FIELDS)
KORVELLA_DEFINE_FREE(CriticalPartCoefficients, KORVELLA_CRITICAL_PART_FIELDS)
KORVELLA_DEFINE_FREE(AncillaryCoefficients, KORVELLA_ANCILLARY_FIELDS)
KORVELLA_DEFINE_FREE(ViscosityCoefficients, KORVELLA_VISCOSITY_FIELDS)
KORVELLA_DEFINE_FREE(ThermalConductivityCoefficients, KORVELLA_CONDUCTIVITY_FIELDS)
KORVELLA_DEFINE_FREE(ReducedCrossSectionCoefficients, KORVELLA_CROSS_SECTION_FIELDS)
KORVELLA_DEFINE_FREE(CriticalEnhancementCoefficients, KORVELLA_CRITICAL_ENHANCEMENT_FIELDS)
KORVELLA_DEFINE_FREE(ECSCoefficients, KORVELLA_ECS_FIELDS)
KORVELLA_DEFINE_FREE(SurfaceTensionCoefficients, KORVELLA_SURFACE_TENSION_FIELDS)
KORVELLA_DEFINE_FREE(HelmholtzCoefficients, KORVELLA_FLUID_FIELDS)

template <class T>
void freeRecord(T*& p) {
  // The pointer comes in by reference so that it can be nulled, which makes a second call a no-op.
  if (p == nullptr) return;
  freeFields(*p);
  delete p;
  p = nullptr;
}

}  // namespace

void freeAncillaryCoefficients(AncillaryCoefficients*& ancillary) { freeRecord(ancillary); }

// Frees what the record owns, but not the record itself, which is reset to its default values and
// can be filled again. Members go before their holders, because freeFields needs the holder to
// reach them.
void freeDynamicMemoryOfHelmholtzCoefficients(HelmholtzCoefficients* c) {
  if (c == nullptr) return;
  HelmholtzCoefficients& r = *c;
  for (uint64_t i = 0; i < r.numberOfEOS; ++i) {
    EOSCoefficients* e = r.EOSArray[i];
    if (e == nullptr) continue;
    freeFields(e->IdealPart);
    freeFields(e->RealPart);
    freeFields(e->CriticalPart);
    delete e->SaftAssociating;
    delete e;
  }
  delete[] r.EOSArray;
  r.EOSArray = nullptr;
  r.numberOfEOS = 0;
  // Points to one of the equations deleted above, so it is cleared, not deleted.
  r.selectedEquationOfState = nullptr;
  if (r.Ancillaries != nullptr) {
    for (int i = 0; i < kNumberOfAncillaries; ++i) freeRecord(*ancillarySlot(*r.Ancillaries, i));
    delete r.Ancillaries;
    r.Ancillaries = nullptr;
  }
  if (TransportCoefficientsSet* t = r.TransportProperties) {
    freeRecord(t->Viscosity);
    freeRecord(t->ThermalConductivity);
    freeRecord(t->ViscosityReducedCrossSection);
    freeRecord(t->CriticalEnhancement);
    freeRecord(t->ExtendedCorrespondingStates);
    freeRecord(t->SurfaceTension);
    delete t;
    r.TransportProperties = nullptr;
  }
  freeFields(r);
  delete[] r.SelectedEOS;
  r = HelmholtzCoefficients{};
}

// ---- comparing records -----------------------------------------------------

namespace {

// Compares bit patterns: two NaNs with the same bits are equal, while 0.0 and -0.0 differ. An
// ordinary == would decide both cases the other way.
bool sameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameText(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return std::strcmp(a, b) == 0;
}
template <class V>
bool sameArray(const V* a, const V* b, int n) {
  // With no entries the pointers do not matter, so null and an allocated empty array are equal.
  if (n <= 0) return true;
  if (a == nullptr || b == nullptr) return a == b;
  for (int i = 0; i < n; ++i) {
    if constexpr (sizeof(V) == sizeof(double)) {
      if (!sameDouble(a[i], b[i])) return false;
    } else if (a[i] != b[i]) {
      return false;
    }
  }
  return true;
}

#define KORVELLA_EQ_TEXT(name, extra) sameText(x.name, y.name)
#define KORVELLA_EQ_TEXTE(name, extra) sameText(x.name, y.name)
#define KORVELLA_EQ_NUM(name, extra) sameDouble(x.name, y.name)
#define KORVELLA_EQ_NUMO(name, extra) sameDouble(x.name, y.name)
#define KORVELLA_EQ_NUMP(name, extra) sameDouble(x.name, y.name)
#define KORVELLA_EQ_INT(name, extra) (x.name == y.name)
#define KORVELLA_EQ_INTD(name, extra) (x.name == y.name)
#define KORVELLA_EQ_CODE(name, extra) (x.name == y.name)
#define KORVELLA_EQ_REFSTATE(name, extra) (x.name == y.name)
// extra is the length expression, evaluated with r bound to x. The same length is applied to y,
// whose array must hold at least as many entries.
#define KORVELLA_EQ_DARR(name, extra) sameArray(x.name, y.name, [&](const auto& r) { return extra; }(x))
// Stricter than DARR: one null and one non-null array differ even when the length is 0.
#define KORVELLA_EQ_DARRO(name, extra) \
  ((x.name == nullptr) == (y.name == nullptr) && sameArray(x.name, y.name, [&](const auto& r) { return extra; }(x)))
#define KORVELLA_EQ_IARR(name, extra) sameArray(x.name, y.name, [&](const auto& r) { return extra; }(x))
// Starts with && so that the fields chain after the leading true and the comparison stops at the
// first difference.
#define KORVELLA_EQ_FIELD(kind, name, extra) &&KORVELLA_EQ_##kind(name, extra)

template <class T>
bool sameFields(const T& x, const T& y);

#define KORVELLA_DEFINE_EQ(Type, LIST)                    \
  template <>                                             \
  bool sameFields<Type>(const Type& x, const Type& y) {   \
    return true LIST(KORVELLA_EQ_FIELD);                  \
  }
KORVELLA_DEFINE_EQ(IdealPartCoefficients, KORVELLA_IDEAL_PART_FIELDS)
KORVELLA_DEFINE_EQ(RealPartCoefficients, KORVELLA_REAL_PART_FIELDS)
KORVELLA_DEFINE_EQ(CriticalPartCoefficients, KORVELLA_CRITICAL_PART_FIELDS)
KORVELLA_DEFINE_EQ(SaftAssociatingCoefficients, KORVELLA_SAFT_FIELDS)
KORVELLA_DEFINE_EQ(AncillaryCoefficients, KORVELLA_ANCILLARY_FIELDS)
KORVELLA_DEFINE_EQ(ViscosityCoefficients, KORVELLA_VISCOSITY_FIELDS)
KORVELLA_DEFINE_EQ(ThermalConductivityCoefficients, KORVELLA_CONDUCTIVITY_FIELDS)
KORVELLA_DEFINE_EQ(ReducedCrossSectionCoefficients, KORVELLA_CROSS_SECTION_FIELDS)
KORVELLA_DEFINE_EQ(CriticalEnhancementCoefficients, KORVELLA_CRITICAL_ENHANCEMENT_FIELDS)
KORVELLA_DEFINE_EQ(ECSCoefficients, KORVELLA_ECS_FIELDS)
KORVELLA_DEFINE_EQ(SurfaceTensionCoefficients, KORVELLA_SURFACE_TENSION_FIELDS)
KORVELLA_DEFINE_EQ(HelmholtzCoefficients, KORVELLA_FLUID_FIELDS)

// An absent sub-record and a zero-filled one say the same: nothing given.
template <class T>
bool sameRecord(const T* a, const T* b) {
  static const T empty{};
  return sameFields(a != nullptr ? *a : empty, b != nullptr ? *b : empty);
}

}  // namespace

// Compares contents, not addresses. Equations are matched by index, so the same equations in
// another order count as different, and the entries of EOSArray must not be null.
bool coefficientsAreEqual(const HelmholtzCoefficients& a, const HelmholtzCoefficients& b) {
  if (!sameFields(a, b) || a.numberOfEOS != b.numberOfEOS) return false;
  if (a.numberOfSatTablePoints != b.numberOfSatTablePoints || a.PseudoPureFluid != b.PseudoPureFluid ||
      !(a.satTableStartLiquidDensity == b.satTableStartLiquidDensity) ||
      !(a.satTableStartVapourDensity == b.satTableStartVapourDensity))
    return false;
  for (uint64_t i = 0; i < a.numberOfEOS; ++i) {
    const EOSCoefficients* x = a.EOSArray[i];
    const EOSCoefficients* y = b.EOSArray[i];
    if (!sameFields(x->IdealPart, y->IdealPart) || !sameFields(x->RealPart, y->RealPart) ||
        !sameFields(x->CriticalPart, y->CriticalPart))
      return false;
    if ((x->SaftAssociating == nullptr) != (y->SaftAssociating == nullptr)) return false;
    if (x->SaftAssociating != nullptr && !sameFields(*x->SaftAssociating, *y->SaftAssociating)) return false;
    // The addresses differ between two records, so what has to match is the index of the selected
    // equation.
    if ((a.selectedEquationOfState == x) != (b.selectedEquationOfState == y)) return false;
  }
  static const AncillaryCoefficientsSet noAncillaries{};
  // Shallow copies: the slots point to the same records, which stay owned by a and b.
  AncillaryCoefficientsSet ancA = a.Ancillaries != nullptr ? *a.Ancillaries : noAncillaries;
  AncillaryCoefficientsSet ancB = b.Ancillaries != nullptr ? *b.Ancillaries : noAncillaries;
  for (int i = 0; i < kNumberOfAncillaries; ++i)
    if (!sameRecord(*ancillarySlot(ancA, i), *ancillarySlot(ancB, i))) return false;
  // A missing set acts like one with empty slots, and sameRecord in turn treats an empty slot as a
  // default record.
  static const TransportCoefficientsSet noTransport{};
  const TransportCoefficientsSet& ta = a.TransportProperties != nullptr ? *a.TransportProperties : noTransport;
  const TransportCoefficientsSet& tb = b.TransportProperties != nullptr ? *b.TransportProperties : noTransport;
  return sameRecord(ta.Viscosity, tb.Viscosity) && sameRecord(ta.ThermalConductivity, tb.ThermalConductivity) &&
         sameRecord(ta.ViscosityReducedCrossSection, tb.ViscosityReducedCrossSection) &&
         sameRecord(ta.CriticalEnhancement, tb.CriticalEnhancement) &&
         sameRecord(ta.ExtendedCorrespondingStates, tb.ExtendedCorrespondingStates) &&
         sameRecord(ta.SurfaceTension, tb.SurfaceTension);
}

}  // namespace Korvella::Helmholtz
