// Block calls: one set step on the object, then several fields of its cache
// in a fixed order, so a host that needs many values of one state pays for one
// state computation. A refused object or input gives -1 in every scalar
// output and leaves composition arrays as they were.
#include <cmath>
#include <initializer_list>
#include <utility>

#include "korvella/vlefluid.h"
#include "numerics/correlations.h"
#include "vlefluid/interface/object_call.h"
#include "vlefluid/interface/vlefluid_blocks.h"
#include "vlefluid/interpolation/spline_interpolation_model.h"

using namespace korvella::vle;
using Korvella::SplineInterpolationModel;

namespace {

// Body returns a bool: false for a refused input or a search that found nothing, true once it has
// written its outputs. Each non-null pointer in the list must have been written when body returns
// true, since the closing loop reads it back; one left unset would hand the caller's old memory to
// hostValue. A scalar left out of the list gets neither the -1 on refusal nor the conversion on
// success. Composition rows cannot be in the list, as each entry stands for a single double, so
// bodies convert or fail their rows themselves.
template <class Body>
void runBlock(void* object, const char* name, std::initializer_list<double*> outputs, Body body) {
  VLEFluidMixtureCache* cache = liveObject(object, name);
  // The order of the two tests matters: a null cache ends the condition before runOnObject or body
  // could use it. Body is wrapped in a lambda so that it receives the cache found here, and its
  // bool travels out as the result. A dead object and a refused input thus end in the same branch.
  if (!cache || !runOnObject(cache, name, [&] { return body(cache); })) {
    // Returning right after this keeps the loop below from running hostValue with a cache that may
    // be null.
    fail(outputs);
    return;
  }
  // No never-computed marker reaches the host.
  for (double* out : outputs)
    if (out) *out = hostValue(*out, cache, name);
}

// As runBlock for a body that hands out each value through putHost: the
// outputs are written once, not written and read back.
template <class Body>
void runHostBlock(void* object, const char* name, std::initializer_list<double*> outputs,
                  Body body) {
  // The template has no conversion loop, so body carries the whole duty on success: every value
  // must go through putHost or be converted in some other way before it is stored. A plain put or
  // putRecord in such a body would hand raw markers to the host.
  VLEFluidMixtureCache* cache = liveObject(object, name);
  // The output list serves the refused case alone here. An output that body writes but the list
  // omits would still look right on success, yet keep its old content after a refusal.
  if (!cache || !runOnObject(cache, name, [&] { return body(cache); })) fail(outputs);
}

// The value is converted before it is stored, so the host's memory does not hold a marker even for
// a moment. That is the difference from put inside runBlock, where the raw value is stored first
// and replaced by the loop at the end.
inline void putHost(double* target, double value, VLEFluidMixtureCache* c, const char* name) {
  if (target) *target = hostValue(value, c, name);
}

// Composition rows carry one entry fewer than there are components: three components give 2
// entries, a pure fluid gives 0. With 0 the row loops do not run, so for a pure fluid the host's
// composition arrays are neither read nor written. Every row passed to this block's helpers must
// have room for this many doubles.
inline int rowLength(const VLEFluidMixtureCache* cache) { return cache->nc - 1; }

// n entries of a composition or of its derivatives, each handed out as a
// scalar output is.
void putHostRow(double* target, const double* source, int n, VLEFluidMixtureCache* c,
                const char* name) {
  // A null source leaves the target as it was; it does not become -1. A caller that needs -1 for a
  // row that was not computed has to call failRows itself.
  if (!target || !source) return;
  for (int i = 0; i < n; ++i) target[i] = hostValue(source[i], c, name);
}

// -1 in each entry of composition rows a step did not compute.
void failRows(std::initializer_list<double*> rows, int n) {
  // One length applies to all rows of the call. The null test sits in the inner loop's condition,
  // so a row the host did not ask for is skipped and the next one is still filled.
  for (double* row : rows)
    for (int i = 0; row && i < n; ++i) row[i] = KORVELLA_INVALID;
}

// A saturation step without incipient phases of its own (failed, or beyond
// the bound): -1 for their densities and compositions.
void failIncipient(double* dBubble, double* xiBubble, double* dDew, double* xiDew, int n) {
  // The callers return true after this step. The bubble and dew records they have already put
  // therefore stay in the outputs, whereas returning false would turn every scalar of the block to
  // -1.
  for (double* d : {dBubble, dDew})
    if (d) *d = KORVELLA_INVALID;
  // The rows must be filled here because they are not in runBlock's output list; without this the
  // host would keep compositions from an earlier call beside densities of -1.
  failRows({xiBubble, xiDew}, n);
}

// Copies the fields raw, markers included, so it belongs in a runBlock body whose output list
// names the same five pointers; the loop there converts them. The pointers all have one type, so a
// swapped argument compiles without complaint: keep the order d, h, p, s, T at every call.
void putRecord(const KorvellaFullState& r, double* d, double* h, double* p, double* s, double* T) {
  put(d, r.d);
  put(h, r.h);
  put(p, r.p);
  put(s, r.s);
  put(T, r.T);
}

// Differs from putRecord in that each field passes VLEFluidMixtureCache_dewValue on its way out,
// which needs the cache and the name of the call. The result is still stored with put, so
// runBlock's final conversion applies to it as well.
void putDewRecord(VLEFluidMixtureCache* c, const char* name, double* d, double* h, double* p,
                  double* s, double* T) {
  const KorvellaFullState& r = c->state_v_dew;
  // The first element is spelled out as std::pair because it alone fixes the element type of the
  // list; the bare braces after it cannot be deduced and are converted to that type. Each pair
  // holds the output pointer and a copy of the field, so all five values are taken from the record
  // before the first one is checked or written.
  for (auto [out, value] : {std::pair{d, r.d}, {h, r.h}, {p, r.p}, {s, r.s}, {T, r.T}})
    put(out, VLEFluidMixtureCache_dewValue(c, value, name));
}

// The counterpart of putDewRecord for a step that sets the coexisting phases: it reads state_vap
// instead of state_v_dew and uses the vapour check. The two records are separate fields of the
// cache, so a saturation block must use the dew form and a VLE block this one, or it would hand
// out values its own step did not set.
void putVapourRecord(VLEFluidMixtureCache* c, const char* name, double* d, double* h, double* p,
                     double* s, double* T) {
  const KorvellaFullState& r = c->state_vap;
  for (auto [out, value] : {std::pair{d, r.d}, {h, r.h}, {p, r.p}, {s, r.s}, {T, r.T}})
    put(out, VLEFluidMixtureCache_vapourValue(c, value, name));
}

// Binds the incipient vapour's lack code and leaves the three parameters that putLackingRow
// expects of its function pointer. The same function can therefore treat the scalar d_vbubble and
// each entry of xi_vbubble, which keeps the density and the composition of that phase under one
// rule.
double incipientVapourValue(VLEFluidMixtureCache* c, double value, const char* name) {
  return VLEFluidMixtureCache_markedValue(c, KORVELLA_LACK_INCIPIENT_VAPOUR, value, name);
}

// Applied to beta and kappa of the liquid in the VLE additional properties. The liquid's cp does
// not pass through here and is put directly, so a missing expansion value is not mixed up with a
// missing heat capacity.
double liquidExpansionValue(VLEFluidMixtureCache* c, double value, const char* name) {
  return VLEFluidMixtureCache_markedValue(c, KORVELLA_LACK_LIQUID_EXPANSION, value, name);
}

// A composition row of the vapour phase (or of the incipient liquid at the
// dew point) as a host may read it.
void putLackingRow(double* target, const double* source, int n, VLEFluidMixtureCache* c,
                   const char* name, double (*value)(VLEFluidMixtureCache*, double, const char*)) {
  // As in putHostRow, a null source leaves the host's array untouched, and value is then not
  // called at all.
  if (!target || !source) return;
  // The check runs on the cache's raw entry and its result goes to the target, so the cache keeps
  // its own values and a later call still sees them unchanged.
  for (int i = 0; i < n; ++i) target[i] = value(c, source[i], name);
  // Source and target are the same array here. That works because putHostRow reads entry i and
  // writes entry i without touching any other. The second pass is needed since runBlock converts
  // only its listed scalars: a marker that value lets through would otherwise reach the host.
  putHostRow(target, target, n, c, name);
}

// Values of the cricondentherm the model did not compute come from the
// cricondenbar: for a pure fluid the two coincide.
double cricondenthermValue(double cct, double ccb) { return isMarker(cct) ? ccb : cct; }

// Prandtl numbers a host can integrate: no negative, huge or invalid value.
// A phase whose viscosity or conductivity is not computed has no Prandtl
// number either: two equal markers would cancel to the phase's cp.
double phasePrandtl(const KorvellaFullState& phase) {
  // The result is itself a marker, not a number, so it can go through the same conversion as a
  // field that was never computed. The test has to come before the division, because afterwards
  // nothing in the quotient shows that an operand was missing.
  if (anyMarker({phase.eta, phase.cp, phase.lambda})) return KORVELLA_NOT_COMPUTED;
  // With eta = 0.001, cp = 4200 and lambda = 0.6 this gives 4.2 / 0.6 = 7. A lambda of zero is not
  // caught here: with a positive numerator the quotient is infinite, which boundedPrandtl turns
  // into 1e20 in the block that asks for bounds.
  return phase.eta * phase.cp / phase.lambda;
}

// A Prandtl number of 7 passes unchanged, and so does 0, as the lower test is strict; -3 and 1e25
// both become 1e20. A NaN fails both comparisons, so only the Korvella_isInvalid test could catch
// it. Of the transport blocks below, the dTxi form asks for this bound, while phxi and psxi hand
// out the plain quotient.
double boundedPrandtl(double Pr) {
  return (Pr > 1e20 || Pr < 0 || Korvella_isInvalid(Pr)) ? 1e20 : Pr;
}

// Both kinds of critical point share the checks and the output list, and the flag picks the model
// step and the record that is read. The name is passed in rather than built here, because several
// exported functions lead to this one and messages must carry the name the host called.
void criticalBlock(bool cricondentherm, const double* xi, void* object, const char* name,
                   double* d, double* h, double* p, double* s, double* T) {
  runBlock(object, name, {d, h, p, s, T}, [&](VLEFluidMixtureCache* c) {
    // There are no scalar inputs to check, hence the empty letters and the empty list; only the
    // composition is tested. Returning false at this point means the model is not called, and
    // runBlock sets all five outputs to -1.
    if (!usable(c, name, "", {}, xi)) return false;
    {
      // The inner braces limit the bracket to the model call: it is destroyed before any record is
      // read or any output written. Moving the puts inside would stretch it over work that does
      // not involve the model.
      ModelBracket bracket(c);
      if (cricondentherm)
        c->vleFluidModel->setCricondentherm_xi(xi, c);
      else
        c->vleFluidModel->setCricondenbar_xi(xi, c);
    }
    // This case ends early because state_ccb needs no substitute: its five fields go out as they
    // are, and runBlock converts any marker among them.
    if (!cricondentherm) {
      putRecord(c->state_ccb, d, h, p, s, T);
      return true;
    }
    // Both records are read after the cricondentherm step, since state_ccb serves as the fallback.
    // They are references into the cache, so no further model step may be placed between this line
    // and the puts below.
    const KorvellaFullState &cct = c->state_cct, &ccb = c->state_ccb;
    putRecord(cct, d, h, p, s, T);
    // These three puts must follow putRecord, which has just written the same outputs; in the
    // reverse order it would put the markers back. If cct.d is a marker and ccb.d is 500, d ends
    // as 500; if cct.d is 480, it stays 480. The choice is made for each field alone, so one
    // record may mix both sources. p and T are not replaced and come from state_cct alone.
    put(d, cricondenthermValue(cct.d, ccb.d));
    put(h, cricondenthermValue(cct.h, ccb.h));
    put(s, cricondenthermValue(cct.s, ccb.s));
    return true;
  });
}

}  // namespace

extern "C" {

KORVELLA_API void Korvella_VLEFluid_cricondenbar_xi(const double* xi, void* object, double* d,
                                                    double* h, double* p, double* s, double* T) {
  criticalBlock(false, xi, object, "Korvella_VLEFluid_cricondenbar_xi", d, h, p, s, T);
}
// Takes the same path as Korvella_VLEFluid_cricondenbar_xi and reads the same record, so both
// return the same values for the same object and composition. Only the name handed on differs, and
// a change to the cricondenbar case affects both.
KORVELLA_API void Korvella_VLEFluid_criticalDataRecord_xi(const double* xi, void* object,
                                                          double* d, double* h, double* p,
                                                          double* s, double* T) {
  criticalBlock(false, xi, object, "Korvella_VLEFluid_criticalDataRecord_xi", d, h, p, s, T);
}
// The one entry point that passes true, and so the one whose d, h and s may come from the
// cricondenbar record.
KORVELLA_API void Korvella_VLEFluid_cricondentherm_xi(const double* xi, void* object, double* d,
                                                      double* h, double* p, double* s,
                                                      double* T) {
  criticalBlock(true, xi, object, "Korvella_VLEFluid_cricondentherm_xi", d, h, p, s, T);
}

// The three of d, h, p, s, T that are not inputs, in that order.
#define KORVELLA_PROPERTIES_BLOCK(pair, o1, o2, o3)                                            \
  KORVELLA_API void Korvella_VLEFluid_properties_##pair(double a, double b, const double* xi,   \
                                                        void* object, double* o1, double* o2,  \
                                                        double* o3) {                          \
    const char* name = "Korvella_VLEFluid_properties_" #pair;                                  \
    runHostBlock(object, name, {o1, o2, o3}, [&](VLEFluidMixtureCache* c) {                    \
      if (!usable(c, name, #pair, {a, b}, xi)) return false;                                          \
      {                                                                                        \
        ModelBracket bracket(c);                                                               \
        VLEFluidRecordOnly recordOnly(c, true);                                                \
        c->vleFluidModel->setState_##pair(a, b, xi, c);                                        \
      }                                                                                        \
      putHost(o1, c->state.o1, c, name);                                                       \
      putHost(o2, c->state.o2, c, name);                                                       \
      putHost(o3, c->state.o3, c, name);                                                       \
      return true;                                                                             \
    });                                                                                        \
  }
// Expands the macro above for the list of pairs the header keeps. The pair is pasted into the
// exported name and into setState_, and passed as text to usable, so a new pair needs a model
// method of exactly that name. Each o names both an output pointer and the field of c->state it
// receives, so it must be a field of that record and must not clash with a, b, xi, object, name or
// c. recordOnly is created after the bracket and so ends before it, and both have ended when the
// outputs are read.
KORVELLA_VLE_PROPERTIES_BLOCKS(KORVELLA_PROPERTIES_BLOCK)
#undef KORVELLA_PROPERTIES_BLOCK

#define KORVELLA_ADDITIONAL_BLOCK(pair, writesRow)                                               \
  KORVELLA_API void Korvella_VLEFluid_additionalProperties_##pair(                               \
      double a, double b, const double* xi, void* object, double* q, double* cp, double* cv,     \
      double* beta, double* kappa, double* drhodp_hxi, double* drhodh_pxi, double* drhodxi_ph,   \
      double* w, double* gamma) {                                                                \
    const char* name = "Korvella_VLEFluid_additionalProperties_" #pair;                          \
    runBlock(object, name, {q, cp, cv, beta, kappa, drhodp_hxi, drhodh_pxi, w, gamma},           \
             [&](VLEFluidMixtureCache* c) {                                                      \
               if (!usable(c, name, #pair, {a, b}, xi)) return false;                                   \
               {                                                                                 \
                 ModelBracket bracket(c);                                                        \
                 c->vleFluidModel->setState_##pair(a, b, xi, c);                                 \
               }                                                                                 \
               const KorvellaFullState& st = c->state;                                           \
               put(q, c->q);                                                                     \
               put(cp, st.cp);                                                                   \
               put(cv, st.cv);                                                                   \
               put(beta, st.beta);                                                               \
               put(kappa, st.kappa);                                                             \
               put(drhodp_hxi, st.drhodp_hxi);                                                   \
               put(drhodh_pxi, st.drhodh_pxi);                                                   \
               /* Some models fill the row anyway: an object made without it answers -1, */      \
               /* as its message says.                                                   */      \
               if (writesRow && !c->computeDrhodxi) {                                            \
                 failRows({drhodxi_ph}, rowLength(c));                                           \
                 if (drhodxi_ph && rowLength(c) > 0)                                             \
                   VLEFluidMixtureCache_reportLack(c, KORVELLA_LACK_DRHODXI, name);              \
               } else if (writesRow) {                                                           \
                 putHostRow(drhodxi_ph, st.drhodxi_ph, rowLength(c), c, name);                   \
               }                                                                                 \
               auto sound = [&](double v) {                                                      \
                 return VLEFluidMixtureCache_markedValue(c, KORVELLA_LACK_SPEED_OF_SOUND, v, name);\
               };                                                                                \
               put(w, sound(st.w));                                                              \
               put(gamma, sound(st.gamma));                                                      \
               return true;                                                                      \
             });                                                                                 \
  }
KORVELLA_VLE_ADDITIONAL_BLOCKS(KORVELLA_ADDITIONAL_BLOCK)
#undef KORVELLA_ADDITIONAL_BLOCK

#define KORVELLA_SAT_AT_PRESSURE_pxi true
#define KORVELLA_SAT_AT_PRESSURE_Txi false
#define KORVELLA_SATURATION_BLOCK(in)                                                            \
  KORVELLA_API void Korvella_VLEFluid_saturationProperties_##in(                                 \
      double v, const double* xi, void* object, double* dl, double* hl, double* pl, double* sl,  \
      double* Tl, double* dv, double* hv, double* pv, double* sv, double* Tv) {                  \
    const char* name = "Korvella_VLEFluid_saturationProperties_" #in;                            \
    runBlock(object, name, {dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv}, [&](VLEFluidMixtureCache* c) { \
      if (!usable(c, name, #in, {v}, xi)) return false;                                          \
      {                                                                                          \
        ModelBracket bracket(c);                                                                 \
        c->vleFluidModel->setSaturationProperties_##in(v, xi, c);                                \
      }                                                                                          \
      putRecord(c->state_l_bubble, dl, hl, pl, sl, Tl);                                          \
      putDewRecord(c, name, dv, hv, pv, sv, Tv);                                                 \
      return true;                                                                               \
    });                                                                                          \
  }                                                                                              \
  KORVELLA_API void _Korvella_VLEFluid_saturationProperties_##in(                                \
      double v, const double* xi, void* object, double* dl, double* d_vbubble,                   \
      double* xi_vbubble, double* hl, double* pl, double* sl, double* Tl, double* dv,            \
      double* d_ldew, double* xi_ldew, double* hv, double* pv, double* sv, double* Tv) {         \
    const char* name = "_Korvella_VLEFluid_saturationProperties_" #in;                           \
    runBlock(object, name, {dl, d_vbubble, hl, pl, sl, Tl, dv, d_ldew, hv, pv, sv, Tv},          \
             [&](VLEFluidMixtureCache* c) {                                                      \
               if (!usable(c, name, #in, {v}, xi)) return false;                                 \
               {                                                                                 \
                 ModelBracket bracket(c);                                                        \
                 c->vleFluidModel->setSaturationProperties_##in(v, xi, c);                       \
               }                                                                                 \
               putRecord(c->state_l_bubble, dl, hl, pl, sl, Tl);                                 \
               putDewRecord(c, name, dv, hv, pv, sv, Tv);                                        \
               /* The incipient phases outlive a failed step and one beyond the bound. */        \
               if (!VLEFluidMixtureCache_incipientPhasesHeld(c, KORVELLA_SAT_AT_PRESSURE_##in, v)) { \
                 failIncipient(d_vbubble, xi_vbubble, d_ldew, xi_ldew, rowLength(c));            \
                 return true;                                                                    \
               }                                                                                 \
               if (d_vbubble) put(d_vbubble, incipientVapourValue(c, c->d_vbubble, name));       \
               putLackingRow(xi_vbubble, c->xi_vbubble, rowLength(c), c, name,                   \
                             incipientVapourValue);                                              \
               put(d_ldew, VLEFluidMixtureCache_dewValue(c, c->d_ldew, name));                   \
               putLackingRow(xi_ldew, c->xi_ldew, rowLength(c), c, name,                         \
                             VLEFluidMixtureCache_dewValue);                                     \
               return true;                                                                      \
             });                                                                                 \
  }
KORVELLA_SATURATION_BLOCK(pxi)
KORVELLA_SATURATION_BLOCK(Txi)
#undef KORVELLA_SATURATION_BLOCK
#undef KORVELLA_SAT_AT_PRESSURE_pxi
#undef KORVELLA_SAT_AT_PRESSURE_Txi

KORVELLA_API void Korvella_VLEFluid_saturationProperties_dxi(double v, const double* xi,
                                                             void* object, double* dl, double* hl,
                                                             double* pl, double* sl, double* Tl,
                                                             double* dv, double* hv, double* pv,
                                                             double* sv, double* Tv) {
  // Written out instead of taken from the saturation macro, whose expansions pass their whole
  // suffix to usable; here the suffix is dxi but usable gets "d". There is also no underscore
  // form, so this input has no way to return the incipient phases.
  const char* name = "Korvella_VLEFluid_saturationProperties_dxi";
  runBlock(object, name, {dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv}, [&](VLEFluidMixtureCache* c) {
    // The letters tell usable which quantity v is, so they must match the scalar list: one letter
    // for one value. The check comes first so that a refused input does not start a model step.
    if (!usable(c, name, "d", {v}, xi)) return false;
    {
      ModelBracket bracket(c);
      // Returns nothing here; the results are left in the cache, where the two puts below pick
      // them up. They must therefore follow this step directly, before another step on the same
      // object can replace them.
      c->vleFluidModel->setSaturationProperties_dxi(v, xi, c);
    }
    // The liquid side is put raw and relies on runBlock's closing loop alone, while the dew side
    // on the next line is checked as dew values first. Using putRecord for both would skip that
    // check.
    putRecord(c->state_l_bubble, dl, hl, pl, sl, Tl);
    putDewRecord(c, name, dv, hv, pv, sv, Tv);
    // True says that the outputs have been written, not that the model step succeeded. A value the
    // step failed to compute is dealt with field by field, so one missing value does not turn the
    // other nine to -1.
    return true;
  });
}

// The saturation state whose bubble liquid has the given h or s, searched
// between two bounds. Every value comes from the bubble and dew records of
// this search.
#define KORVELLA_SATURATION_SEARCH_BLOCK(suffix, search, startField)                               \
  KORVELLA_API void Korvella_VLEFluid_saturationProperties_##suffix(                               \
      double v, double lower, double upper, const double* xi, void* object, double* dl,            \
      double* hl, double* pl, double* sl, double* Tl, double* xil, double* dv, double* hv,         \
      double* pv, double* sv, double* Tv, double* xiv) {                                           \
    const char* name = "Korvella_VLEFluid_saturationProperties_" #suffix;                          \
    runBlock(object, name, {dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv}, [&](VLEFluidMixtureCache* c) { \
      const char letters[] = {#suffix[0], #suffix[1], #suffix[1], '\0'};                         \
      if (!usable(c, name, letters, {v, lower, upper}, xi)) return false;                          \
      double found = c->state_liq.startField;                                                      \
      int ok;                                                                                      \
      {                                                                                            \
        ModelBracket bracket(c);                                                                   \
        ok = c->vleFluidModel->search(v, lower, upper, xi, c, &found);                             \
      }                                                                                            \
      if (!ok) return false;                                                                       \
      putRecord(c->state_l_bubble, dl, hl, pl, sl, Tl);                                            \
      putHostRow(xil, c->state_l_bubble.xi, rowLength(c), c, name);                                \
      putDewRecord(c, name, dv, hv, pv, sv, Tv);                                                   \
      putHostRow(xiv, c->state_v_dew.xi, rowLength(c), c, name);                                   \
      return true;                                                                                 \
    });                                                                                            \
  }
// For hpxi the letters become "hpp": v is an h, and both bounds are a p. The sTxi form gives "sTT"
// and starts from T. The start value is state_liq's field as the previous step on this object left
// it, read before the search overwrites the cache. The search receives the address of found, but
// the outputs do not use it. A result of 0 returns false before anything is put, so all ten
// scalars become -1 and xil and xiv keep their content. The third argument must therefore name the
// quantity of the bounds, not that of v.
KORVELLA_SATURATION_SEARCH_BLOCK(hpxi, computeSaturationValues_hp, p)
KORVELLA_SATURATION_SEARCH_BLOCK(spxi, computeSaturationValues_sp, p)
KORVELLA_SATURATION_SEARCH_BLOCK(sTxi, computeSaturationValues_sT, T)
#undef KORVELLA_SATURATION_SEARCH_BLOCK

#define KORVELLA_VLE_BLOCK(pair)                                                                   \
  KORVELLA_API void Korvella_VLEFluid_VLEProperties_##pair(                                        \
      double a, double b, const double* xi, void* object, double* dl, double* hl, double* pl,      \
      double* sl, double* Tl, double* xil, double* dv, double* hv, double* pv, double* sv,         \
      double* Tv, double* xiv) {                                                                   \
    const char* name = "Korvella_VLEFluid_VLEProperties_" #pair;                                   \
    runBlock(object, name, {dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv}, [&](VLEFluidMixtureCache* c) { \
      if (!usable(c, name, #pair, {a, b}, xi)) return false;                                              \
      {                                                                                            \
        ModelBracket bracket(c);                                                                   \
        c->vleFluidModel->setVLE_##pair(a, b, xi, c);                                              \
      }                                                                                            \
      putRecord(c->state_liq, dl, hl, pl, sl, Tl);                                                 \
      putVapourRecord(c, name, dv, hv, pv, sv, Tv);                                               \
      /* The phases' compositions outlive a failure (a model's critical step */                   \
      /* writes them): a failed step's are told from the step. */                                 \
      if (VLEFluidMixtureCache_stepFailed(c)) {                                                    \
        failRows({xil, xiv}, rowLength(c));                                                        \
        return true;                                                                               \
      }                                                                                            \
      putHostRow(xil, c->state_liq.xi, rowLength(c), c, name);                                     \
      putLackingRow(xiv, c->state_vap.xi, rowLength(c), c, name, VLEFluidMixtureCache_vapourValue); \
      return true;                                                                                 \
    });                                                                                            \
  }                                                                                                \
  KORVELLA_API void Korvella_VLEFluid_VLEAdditionalProperties_##pair(                              \
      double a, double b, const double* xi, void* object, double* cpl, double* betal,              \
      double* kappal, double* cpv, double* betav, double* kappav) {                                \
    const char* name = "Korvella_VLEFluid_VLEAdditionalProperties_" #pair;                         \
    runBlock(object, name, {cpl, betal, kappal, cpv, betav, kappav}, [&](VLEFluidMixtureCache* c) { \
      if (!usable(c, name, #pair, {a, b}, xi)) return false;                                              \
      VLEFluidMixtureCache_requestVLEAdditionalProperties(c);                                      \
      {                                                                                            \
        ModelBracket bracket(c);                                                                   \
        c->vleFluidModel->setVLE_##pair(a, b, xi, c);                                              \
      }                                                                                            \
      put(cpl, c->state_liq.cp);                                                                   \
      put(betal, liquidExpansionValue(c, c->state_liq.beta, name));                                \
      put(kappal, liquidExpansionValue(c, c->state_liq.kappa, name));                              \
      put(cpv, VLEFluidMixtureCache_vapourValue(c, c->state_vap.cp, name));                        \
      put(betav, VLEFluidMixtureCache_vapourValue(c, c->state_vap.beta, name));                    \
      put(kappav, VLEFluidMixtureCache_vapourValue(c, c->state_vap.kappa, name));                  \
      return true;                                                                                 \
    });                                                                                            \
  }                                                                                                \
  KORVELLA_API void Korvella_VLEFluid_transportProperties_##pair(                                  \
      double a, double b, const double* xi, void* object, double* Pr, double* lambda,              \
      double* eta, double* sigma) {                                                                \
    const char* name = "Korvella_VLEFluid_transportProperties_" #pair;                             \
    runBlock(object, name, {Pr, lambda, eta, sigma}, [&](VLEFluidMixtureCache* c) {                \
      if (!usable(c, name, #pair, {a, b}, xi)) return false;                                              \
      VLEFluidMixtureCache_requestTransportProperties(c);                                          \
      {                                                                                            \
        ModelBracket bracket(c);                                                                   \
        c->vleFluidModel->setState_##pair(a, b, xi, c);                                            \
      }                                                                                            \
      put(Pr, c->Pr);                                                                              \
      put(lambda, c->state.lambda);                                                                \
      put(eta, c->state.eta);                                                                      \
      put(sigma, c->sigma);                                                                        \
      return true;                                                                                 \
    });                                                                                            \
  }
KORVELLA_VLE_BLOCK(dTxi)
KORVELLA_VLE_BLOCK(phxi)
KORVELLA_VLE_BLOCK(psxi)
KORVELLA_VLE_BLOCK(pTxi)
#undef KORVELLA_VLE_BLOCK

// Liquid and vapour transport values. Pure fluids take them from the
// coexisting phases of a VLE step; mixtures (and the psxi form) from the
// state computation, which fills the phases of a two-phase state itself.
#define KORVELLA_VLE_TRANSPORT_BLOCK(pair, vleForPure, bounded)                                     \
  KORVELLA_API void Korvella_VLEFluid_VLETransportProperties_##pair(                               \
      double a, double b, const double* xi, void* object, double* Prl, double* Prv,                \
      double* lambdal, double* lambdav, double* etal, double* etav) {                              \
    const char* name = "Korvella_VLEFluid_VLETransportProperties_" #pair;                          \
    runBlock(object, name, {Prl, Prv, lambdal, lambdav, etal, etav}, [&](VLEFluidMixtureCache* c) { \
      if (!usable(c, name, #pair, {a, b}, xi)) return false;                                              \
      VLEFluidMixtureCache_requestVLETransportProperties(c);                                       \
      {                                                                                            \
        ModelBracket bracket(c);                                                                   \
        if (vleForPure && c->nc == 1)                                                              \
          c->vleFluidModel->setVLE_##pair(a, b, xi, c);                                            \
        else                                                                                       \
          c->vleFluidModel->setState_##pair(a, b, xi, c);                                          \
      }                                                                                            \
      const KorvellaFullState &l = c->state_liq, &v = c->state_vap;                                \
      const double pl = phasePrandtl(l), pv = phasePrandtl(v);                                     \
      put(Prl, bounded ? boundedPrandtl(pl) : pl);                                                 \
      put(Prv, VLEFluidMixtureCache_vapourValue(c, bounded ? boundedPrandtl(pv) : pv, name));      \
      put(lambdal, l.lambda);                                                                      \
      put(lambdav, VLEFluidMixtureCache_vapourValue(c, v.lambda, name));                           \
      put(etal, l.eta);                                                                            \
      put(etav, VLEFluidMixtureCache_vapourValue(c, v.eta, name));                                 \
      return true;                                                                                 \
    });                                                                                            \
  }
KORVELLA_VLE_TRANSPORT_BLOCK(dTxi, true, true)
KORVELLA_VLE_TRANSPORT_BLOCK(phxi, true, false)
KORVELLA_VLE_TRANSPORT_BLOCK(psxi, false, false)
#undef KORVELLA_VLE_TRANSPORT_BLOCK

}  // extern "C"
