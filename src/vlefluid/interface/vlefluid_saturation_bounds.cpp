// Saturation states and table bounds of two-component mixture models, and
// the test for sorption pairs. The values come from the model; nothing is
// computed here.
#include <cmath>

#include "korvella/vlefluid.h"
#include "vlefluid/core/spline_mixture_model.h"
#include "vlefluid/interface/object_call.h"
#include "vlefluid/solutions/adsorption_model.h"

using namespace korvella::vle;
using Korvella::AdsorptionModel;
using Korvella::SplineMixtureModel;

namespace {

// Gives nullptr when the object's model is of another kind; the bounds functions then fail their
// outputs without running anything on the object.
SplineMixtureModel* mixtureModelOf(VLEFluidMixtureCache* cache) {
  return dynamic_cast<SplineMixtureModel*>(cache->vleFluidModel);
}

}  // namespace

extern "C" {

// Lets the model fill the bubble and dew states for p and T, then copies them out: the first six
// outputs belong to the bubble side, the last six to the dew side. Objects with other than two
// components fail every output, since one incipient mass fraction per side describes only a pair.
KORVELLA_API void Korvella_VLEFluid_saturationProperties_pT(
    double p, double T, void* object, double* dl, double* hl, double* pl, double* sl, double* Tl,
    double* xiVapourAtBubble, double* dv, double* hv, double* pv, double* sv, double* Tv,
    double* xiLiquidAtDew) {
  const char* name = "Korvella_VLEFluid_saturationProperties_pT";
  const std::initializer_list<double*> outputs = {dl, hl, pl, sl, Tl, xiVapourAtBubble,
                                                  dv, hv, pv, sv, Tv, xiLiquidAtDew};
  VLEFluidMixtureCache* c = liveObject(object, name);
  if (!c || c->nc != 2 ||
      !runOnObject(c, name, [&] {
        // No composition is passed or checked; p and T are the only inputs of this state.
        if (!usable(c, name, "pT", {p, T}, nullptr, false)) return false;
        {
          ModelBracket bracket(c);
          c->vleFluidModel->setSaturationProperties_pT(p, T, c);
        }
        const KorvellaFullState &l = c->state_l_bubble, &v = c->state_v_dew;
        // Without a saturated state the arrays of incipient compositions hold
        // another state's, or nothing.
        const bool saturated = l.T > 0 || v.T > 0;
        put(dl, l.d);
        put(hl, l.h);
        put(pl, l.p);
        put(sl, l.s);
        put(Tl, l.T);
        put(xiVapourAtBubble, saturated && c->xi_vbubble ? c->xi_vbubble[0] : kFailed);
        put(dv, v.d);
        put(hv, v.h);
        put(pv, v.p);
        put(sv, v.s);
        put(Tv, v.T);
        put(xiLiquidAtDew, saturated && c->xi_ldew ? c->xi_ldew[0] : kFailed);
        return true;
      }))
    fail(outputs);
}

KORVELLA_API void Korvella_VLEFluid_outerSaturationPropertyBounds(void* object, double* xiMin,
                                                                  double* xiMax, double* pMin,
                                                                  double* pMax, double* TMin,
                                                                  double* TMax) {
  const char* name = "Korvella_VLEFluid_outerSaturationPropertyBounds";
  const std::initializer_list<double*> outputs = {xiMin, xiMax, pMin, pMax, TMin, TMax};
  VLEFluidMixtureCache* c = liveObject(object, name);
  SplineMixtureModel* model = c ? mixtureModelOf(c) : nullptr;
  if (!model || !runOnObject(c, name, [&] {
        double b[6];
        {
          ModelBracket bracket(c);
          // The model returns pressures, temperatures and then mass fractions, while the exported
          // signature begins with the fractions. All six entries must be set by this call, as b
          // has no starting values.
          model->getOuterBounds(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
        }
        put(pMin, b[0]);
        put(pMax, b[1]);
        put(TMin, b[2]);
        put(TMax, b[3]);
        put(xiMin, b[4]);
        put(xiMax, b[5]);
        return true;
      }))
    fail(outputs);
}

KORVELLA_API void Korvella_VLEFluid_saturationPropertyBounds_xi(const double* xi, void* object,
                                                                double* pMin, double* pMax,
                                                                double* TMin, double* TMax) {
  const char* name = "Korvella_VLEFluid_saturationPropertyBounds_xi";
  const std::initializer_list<double*> outputs = {pMin, pMax, TMin, TMax};
  VLEFluidMixtureCache* c = liveObject(object, name);
  SplineMixtureModel* model = c ? mixtureModelOf(c) : nullptr;
  if (!model || !runOnObject(c, name, [&] {
        // A model that is neither a sorption pair nor equipped with tables leaves these values in
        // place, and the call still ends normally.
        double b[4] = {kFailed, kFailed, kFailed, kFailed};
        if (auto* sorption = dynamic_cast<AdsorptionModel*>(model)) {
          // The empty letters leave only the composition to be checked. This must come before
          // xi[0] is read; the table branch does not use xi at all.
          if (!usable(c, name, "", {}, xi)) return false;
          ModelBracket bracket(c);
          sorption->pT_minmax_xi(xi[0], &b[0], &b[1], &b[2], &b[3], c);
        } else if (model->hasTables()) {
          ModelBracket bracket(c);
          // The first and last pressure levels serve as minimum and maximum, so the levels must be
          // in ascending order.
          b[0] = model->pressureLevels[0];
          b[1] = model->pressureLevels[model->nPressureLevels - 1];
          // Takes the inner range: the higher of the two temperatures at the lowest pressure and
          // the lower one at the highest. With 250 and 270 at the bottom and 350 and 390 at the
          // top, the bounds are 270 and 350.
          b[2] = std::fmax(model->TSatMin_p(b[0]), model->TSatMax_p(b[0]));
          b[3] = std::fmin(model->TSatMin_p(b[1]), model->TSatMax_p(b[1]));
        }
        put(pMin, b[0]);
        put(pMax, b[1]);
        put(TMin, b[2]);
        put(TMax, b[3]);
        return true;
      }))
    fail(outputs);
}

// Temperature range at one pressure, from the sorption model if there is one and otherwise from
// the tables. With neither, both outputs get kFailed.
KORVELLA_API void Korvella_VLEFluid_saturationPropertyBounds_p(double p, void* object,
                                                               double* TMin, double* TMax) {
  const char* name = "Korvella_VLEFluid_saturationPropertyBounds_p";
  VLEFluidMixtureCache* c = liveObject(object, name);
  SplineMixtureModel* model = c ? mixtureModelOf(c) : nullptr;
  if (!model || !runOnObject(c, name, [&] {
        if (!usable(c, name, "p", {p}, nullptr, false)) return false;
        double lo = kFailed, hi = kFailed;
        if (auto* sorption = dynamic_cast<AdsorptionModel*>(model)) {
          ModelBracket bracket(c);
          sorption->TminTmax_pxi(p, c, &lo, &hi);
        } else if (model->hasTables()) {
          ModelBracket bracket(c);
          const double a = model->TSatMin_p(p), b = model->TSatMax_p(p);
          // Sorting makes lo the smaller value whichever curve lies higher at p: 300 and 280 give
          // lo = 280 and hi = 300.
          lo = std::fmin(a, b);
          hi = std::fmax(a, b);
        }
        put(TMin, lo);
        put(TMax, hi);
        return true;
      }))
    fail({TMin, TMax});
}

KORVELLA_API int Korvella_VLEFluid_isValidAdsorptionMedium(void* object) {
  VLEFluidMixtureCache* c = liveObject(object, "Korvella_VLEFluid_isValidAdsorptionMedium");
  // The cast is tried only on a live object, so a refused pointer gives 0, the same answer as a
  // medium of another kind.
  return c && dynamic_cast<AdsorptionModel*>(c->vleFluidModel) ? 1 : 0;
}

}  // extern "C"
