// The mixture model on the outside property library: its medium objects,
// the component data and critical line computed with it at set-up, the
// tabulation hooks and the library's limits.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "korvella/vlefluid.h"
#include "numerics/splines.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/helmholtz/mixture_model.h"
#include "vlefluid/helmholtz/mixture_refprop_session.h"

namespace Korvella::HelmholtzMixture {

namespace {

const char* const kFunction = "HelmholtzMixtureModel";

// The critical line is sampled on cosine-spaced mass fractions, dense at
// both pure ends.
constexpr int kCriticalLinePoints = 100;
constexpr double kPi = 3.14159265;

const char* refpropMediumOf(int id, bool saturationSplines) {
  if (id == 1)
    return saturationSplines ? "Refprop.Water|Refprop.Ammonia(REFPROPSATSPLINE=TRUE)" : "Refprop.Water|Refprop.Ammonia";
  return saturationSplines ? "Refprop.PARAHYD.FLD|Refprop.ORTHOHYD.FLD(REFPROPSATSPLINE=TRUE)"
                           : "Refprop.PARAHYD.FLD|Refprop.ORTHOHYD.FLD";
}

std::string errorText(char* herr) {
  herr[Refprop::kErrorLength] = '\0';
  return herr;
}

}  // namespace

double CriticalLineTable::at(Column c, double w0) const {
  const int n = rows();
  if (n < 2) return NAN;
  double value = NAN;
  NR_splint(w.data(), column[c].data(), second[c].data(), n, &value, w0);
  return value;
}

HelmholtzMixtureModel::~HelmholtzMixtureModel() {
  releaseRefpropObject(saturationSplineObject_, nullptr);
  releaseRefpropObject(refpropObject_, nullptr);
}

VLEFluidMixtureCache* HelmholtzMixtureModel::createRefpropObject(const char* name, const char* instanceName,
                                                                 CallbackFunctions* context) {
  const double xi[2] = {defaultComposition(), 1 - defaultComposition()};
  auto* object = static_cast<VLEFluidMixtureCache*>(
      Korvella_VLEFluid_createExternalObject_callbackFunctions(name, 6, xi, 2, context));
  if (!object) {
    KORVELLA_FATAL(context, kFunction, -2, "The medium \"%s\" of the outside property library could not be created.\n",
                   name);
    return nullptr;
  }
  // The object outlives the constructor's context: it gets a copy of its
  // message functions under its own instance name.
  CallbackFunctions* own = CallbackFunctions_construct();
  if (!own) {
    Korvella_VLEFluid_destroyExternalObject_callbackFunctions(object, context);
    return nullptr;
  }
  CallbackFunctions_copyAllButLocks(context, own);
  own->setName(own, instanceName);
  VLEFluidMixtureCache* helpers[] = {object, object->auxCache1, object->auxCache2};
  for (VLEFluidMixtureCache* c : helpers)
    if (c && c->callbackFunctions == context) c->callbackFunctions = own;
  for (int i = 0; i < object->nSubCaches; ++i)
    if (object->subCaches[i] && object->subCaches[i]->callbackFunctions == context)
      object->subCaches[i]->callbackFunctions = own;
  object->ownsCallbackFunctions = 1;
  return object;
}

void HelmholtzMixtureModel::releaseRefpropObject(VLEFluidMixtureCache*& object, CallbackFunctions* context) {
  VLEFluidMixtureCache* o = object;
  object = nullptr;
  if (!o) return;
  if (!ModelMap::holdsModel(o->vleFluidModel)) {
    // Freeing all memory deleted the bridge model first: only the object's
    // memory is left.
    o->destroy(o);
    return;
  }
  if (!context) {
    Korvella_VLEFluid_destroyExternalObject(o);
    return;
  }
  // Inside the constructor: its context counts this thread's locks.
  CallbackFunctions* own = o->ownsCallbackFunctions ? o->callbackFunctions : nullptr;
  o->ownsCallbackFunctions = 0;
  Korvella_VLEFluid_destroyExternalObject_callbackFunctions(o, context);
  if (own) own->destroy(own);
}

void HelmholtzMixtureModel::failRefpropConstruction(CallbackFunctions* context) {
  markConstructionFailed();
  releaseRefpropObject(saturationSplineObject_, context);
  releaseRefpropObject(refpropObject_, context);
}

bool HelmholtzMixtureModel::InitializeRefprop(int id, CallbackFunctions* context) {
  refpropObject_ = createRefpropObject(refpropMediumOf(id, false), "HelmholtzMixtureModel-RefpropObject", context);
  if (!refpropObject_) return false;
  auto* bridge = dynamic_cast<RefpropModel*>(refpropObject_->vleFluidModel);
  double criticalDensity[2] = {0, 0};
  {
    RefpropSession session(bridge, refpropObject_, context);
    if (!session.ready()) {
      KORVELLA_FATAL(context, kFunction, -2, "The outside property library could not be set up for %s.\n",
                     refpropMediumOf(id, false));
      return false;
    }
    Refprop::Routines& r = session.routines();
    for (int i = 0; i < 2; ++i) {
      int icomp = i + 1;
      double M = 0, Ttrp = 0, Tnbp = 0, Tc = 0, pc = 0, Dc = 0, Zc = 0, acentric = 0, dipole = 0, R = 0;
      r.INFOdll(&icomp, &M, &Ttrp, &Tnbp, &Tc, &pc, &Dc, &Zc, &acentric, &dipole, &R);
      M_i[i] = M / 1000;
      TTriple_[i] = Ttrp;
      TCritical_[i] = Tc;
      pCritical_[i] = pc * 1000;
      criticalDensity[i] = Dc * M;
      double p = 0;
      int ierr = 0;
      char herr[Refprop::kErrorLength + 1] = {0};
      r.PSATKdll(&icomp, &Ttrp, &p, &ierr, herr, Refprop::kErrorLength);
      pTriple_[i] = ierr != 0 ? 1e300 : p * 1000;
    }
  }
  eos->attachRefprop(refpropObject_, M_i, criticalDensity);
  return computeCriticalLine(context);
}

bool HelmholtzMixtureModel::computeCriticalLine(CallbackFunctions* context) {
  CriticalLineTable& t = criticalLine_;
  t = CriticalLineTable();
  const bool listing = mixtureId == 2;
  if (listing) std::printf("Nr. xMolar[0] xMolar[1] pct Tct Dct pcb Tcb Dcb pcc Tcc Dcc \n");
  {
    RefpropSession session(eos->refpropModel(), refpropObject_, context);
    if (!session.ready()) return false;
    Refprop::Routines& r = session.routines();
    for (int i = 0; i < kCriticalLinePoints; ++i) {
      // Two points of water + ammonia's line fall where the library's
      // critical-point search is not reliable.
      if (mixtureId == 1 && (i == 86 || i == 93)) continue;
      const double w = 1 - (0.5 * std::cos(kPi * i / (kCriticalLinePoints - 1)) + 0.5);
      double wk[Refprop::kMaxComponents] = {w, 1 - w}, x[Refprop::kMaxComponents] = {0}, M = 0;
      r.XMOLEdll(wk, x, &M);
      double points[3][3] = {};  // cricondentherm, cricondenbar, critical point: T, p, D
      int errors[4] = {0, 0, 0, 0};
      char herr[4][Refprop::kErrorLength + 1] = {};
      r.SATSPLNdll(x, &errors[0], herr[0], Refprop::kErrorLength);
      r.MAXTdll(x, &points[0][0], &points[0][1], &points[0][2], &errors[1], herr[1], Refprop::kErrorLength);
      r.MAXPdll(x, &points[1][0], &points[1][1], &points[1][2], &errors[2], herr[2], Refprop::kErrorLength);
      r.CRITPdll(x, &points[2][0], &points[2][1], &points[2][2], &errors[3], herr[3], Refprop::kErrorLength);
      if (listing) {
        for (int k = 0; k < 4; ++k)
          if (errors[k] != 0) std::printf("%s\n", errorText(herr[k]).c_str());
        std::printf("%d %g %g", i, x[0], x[1]);
        for (auto& point : points) std::printf(" %g %g %g", point[1] / 100, point[0], point[2]);
        for (int k = 0; k < 10; ++k) {
          double p = 100 + k * (points[1][1] - 100) / 9, T[2] = {0, 0}, Dl, Dv, xl[Refprop::kMaxComponents],
                 xv[Refprop::kMaxComponents];
          for (int kph = 1; kph <= 2; ++kph) {
            int phase = kph, ierr = 0;
            char error[Refprop::kErrorLength + 1] = {0};
            r.SATPdll(&p, x, &phase, &T[kph - 1], &Dl, &Dv, xl, xv, &ierr, error, Refprop::kErrorLength);
          }
          std::printf(" %g %g", T[0], T[1]);
        }
        std::printf("\n");
      }
      if (std::abs(errors[0]) + std::abs(errors[1]) + std::abs(errors[2]) + std::abs(errors[3]) != 0) continue;
      t.w.push_back(w);
      t.x0.push_back(x[0]);
      t.x1.push_back(x[1]);
      t.M.push_back(M / 1000);
      for (int k = 0; k < 3; ++k) {
        t.column[3 * k].push_back(points[k][0]);
        t.column[3 * k + 1].push_back(points[k][1] * 1000);
        t.column[3 * k + 2].push_back(points[k][2] * M);
      }
    }
  }
  if (listing) std::fflush(stdout);
  const int n = t.rows();
  if (n < 2) {
    KORVELLA_FATAL(context, kFunction, -2, "The critical line could not be computed (%d points).\n", n);
    return false;
  }
  for (int c = 0; c < CriticalLineTable::COLUMNS; ++c) {
    t.second[c].assign(static_cast<size_t>(n), 0.0);
    NR_spline(t.w.data(), t.column[c].data(), n, 1e30, 1e30, t.second[c].data());
  }
  return true;
}

void HelmholtzMixtureModel::criticalPoint_xi(double* xi, double* d, double* T, double* p, VLEFluidMixtureCache*) {
  if (!refpropMode || criticalLine_.rows() < 2) return;
  *T = criticalLine_.at(CriticalLineTable::TCB, xi[0]);
  *p = criticalLine_.at(CriticalLineTable::PCB, xi[0]);
  *d = criticalLine_.at(CriticalLineTable::DCB, xi[0]);
}

bool HelmholtzMixtureModel::tabulateWithRefprop(CallbackFunctions* context) {
  saturationSplineObject_ = createRefpropObject(refpropMediumOf(mixtureId, true), "SatSpline-RefpropObject", context);
  if (!saturationSplineObject_) return false;
  Korvella_CMediumMixtureInformation* info = mediumInformation;
  auto number = [&](const char* name, double fallback) {
    return info->getDoubleParameterValue(info, KORVELLA_PARAMETER_AT_ONE_COMPONENT, name, fallback, context);
  };
  const double pMin = number("PMIN", 5e4);
  // The hydrogen pair's table ends well below its critical pressures.
  const double pMax = mixtureId == 2 ? 3e6 : number("PMAX", 1e7);
  const int levels = static_cast<int>(number("STEPSP", 50));
  const int saturationNodes = static_cast<int>(number("STEPSPSAT", 50));
  const int compositionNodes = static_cast<int>(number("STEPSTREL", 50));
  if (!calcSplineData(pMin, pMax, levels, saturationNodes, compositionNodes, mixtureId, mixtureCache)) return false;
  return saveData(tableFile, mixtureCache);
}

void HelmholtzMixtureModel::bubblePoint_pxi(double p, double* xiL, double* xiV, double* dL, double* hL, double* sL,
                                            double* dV, double* hV, double* sV, double* T,
                                            VLEFluidMixtureCache* cache) {
  VLEFluidMixtureCache* object = saturationSplineObject_;
  if (!refpropMode || !object) {
    WaterAmmoniaModel::bubblePoint_pxi(p, xiL, xiV, dL, hL, sL, dV, hV, sV, T, cache);
    return;
  }
  const double xi[2] = {xiL[0], 1 - xiL[0]};
  double dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv;
  Korvella_VLEFluid_saturationProperties_pxi(p, xi, object, &dl, &hl, &pl, &sl, &Tl, &dv, &hv, &pv, &sv, &Tv);
  *dL = dl;
  *hL = hl;
  *sL = sl;
  *T = Tl;
  *dV = object->d_vbubble;
  *hV = Korvella_VLEFluidObjectFunctions_vapourSpecificEnthalpy_pTxi(p, Tl, xi, object);
  *sV = Korvella_VLEFluidObjectFunctions_vapourSpecificEntropy_pTxi(p, Tl, xi, object);
  xiV[0] = object->xi_vbubble ? object->xi_vbubble[0] : -1;
  xiV[1] = 1 - xiV[0];
}

void HelmholtzMixtureModel::Tsat_pn(double p, int n, double* T, VLEFluidMixtureCache* cache) {
  if (!refpropMode || !saturationSplineObject_) {
    WaterAmmoniaModel::Tsat_pn(p, n, T, cache);
    return;
  }
  double xiL[2] = {n == 0 ? 1.0 : 0.0, n == 0 ? 0.0 : 1.0}, xiV[2], dL, hL, sL, dV, hV, sV;
  bubblePoint_pxi(p, xiL, xiV, &dL, &hL, &sL, &dV, &hV, &sV, T, cache);
}

bool HelmholtzMixtureModel::getLimitsOfRefpropEoS(const double* xi, double* Tmin, double* Tmax, double* dmax,
                                                  double* pmax) {
  return refpropMode && eos && eos->refpropLimits(xi, Tmin, Tmax, dmax, pmax);
}

}  // namespace Korvella::HelmholtzMixture
