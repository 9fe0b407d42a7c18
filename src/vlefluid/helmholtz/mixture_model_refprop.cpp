// The mixture model on the outside property library: its medium objects,
// the component data and critical line computed with it at set-up, the
// tabulation hooks and the library's limits.
#include <algorithm>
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

// Set-up runs in one direction: InitializeRefprop creates the plain library object, reads each
// component's constants in SI units and attaches the object to the equation, then
// computeCriticalLine fills the spline columns that criticalPoint_xi interpolates. Tabulation
// creates a second object with saturation splines, and from then on bubblePoint_pxi and Tsat_pn
// answer from it. Outside the library mode, or before that second object exists, both hand over to
// the base model's own iteration. The two objects belong to the model and are released on a failed
// construction or in the destructor.
const char* const kFunction = "HelmholtzMixtureModel";

// The critical line is sampled on cosine-spaced mass fractions, dense at
// both pure ends.
constexpr int kCriticalLinePoints = 100;
constexpr double kPi = 3.14159265;

// Every id other than 1 selects the hydrogen pair. The order of the names fixes which component
// has index 0 in M_i, TCritical_ and the mass fractions.
const char* refpropMediumOf(int id, bool saturationSplines) {
  if (id == 1)
    return saturationSplines ? "Refprop.Water|Refprop.Ammonia(REFPROPSATSPLINE=TRUE)" : "Refprop.Water|Refprop.Ammonia";
  return saturationSplines ? "Refprop.PARAHYD.FLD|Refprop.ORTHOHYD.FLD(REFPROPSATSPLINE=TRUE)"
                           : "Refprop.PARAHYD.FLD|Refprop.ORTHOHYD.FLD";
}

// Writes the terminator at index kErrorLength, so the buffer must hold kErrorLength + 1
// characters; the library is told only kErrorLength.
std::string errorText(char* herr) {
  herr[Refprop::kErrorLength] = '\0';
  return herr;
}

}  // namespace

// The search in NR_splint needs w in rising order, which the sampling in computeCriticalLine
// provides. With fewer than two rows there is no interval, and the result is NaN.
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
  return createRefpropMediumObject(name, 6, xi, instanceName, context);
}

void HelmholtzMixtureModel::releaseRefpropObject(VLEFluidMixtureCache*& object, CallbackFunctions* context) {
  releaseRefpropMediumObject(object, context);
}

void HelmholtzMixtureModel::failRefpropConstruction(CallbackFunctions* context) {
  markConstructionFailed();
  releaseRefpropObject(saturationSplineObject_, context);
  releaseRefpropObject(refpropObject_, context);
}

// On failure the object stays in refpropObject_, where failRefpropConstruction or the destructor
// finds it.
bool HelmholtzMixtureModel::InitializeRefprop(int id, CallbackFunctions* context) {
  refpropObject_ = createRefpropObject(refpropMediumOf(id, false), "HelmholtzMixtureModel-RefpropObject", context);
  if (!refpropObject_) return false;
  auto* bridge = dynamic_cast<RefpropModel*>(refpropObject_->vleFluidModel);
  double criticalDensity[2] = {0, 0};
  {
    // The enclosing block ends this session before computeCriticalLine opens its own, so the two
    // do not overlap.
    RefpropSession session(bridge, refpropObject_, context);
    if (!session.ready()) {
      KORVELLA_FATAL(context, kFunction, -2, "The outside property library could not be set up for %s.\n",
                     refpropMediumOf(id, false));
      return false;
    }
    Refprop::Routines& r = session.routines();
    for (int i = 0; i < 2; ++i) {
      // The library counts components from 1 and takes its arguments by address.
      int icomp = i + 1;
      double M = 0, Ttrp = 0, Tnbp = 0, Tc = 0, pc = 0, Dc = 0, Zc = 0, acentric = 0, dipole = 0, R = 0;
      r.INFOdll(&icomp, &M, &Ttrp, &Tnbp, &Tc, &pc, &Dc, &Zc, &acentric, &dipole, &R);
      // The library works in g/mol, kPa and mol/l. Density times molar mass is then already in
      // kg/m3: for water about 17.87 mol/l * 18.015 g/mol = 322 kg/m3.
      M_i[i] = M / 1000;
      TTriple_[i] = Ttrp;
      TCritical_[i] = Tc;
      pCritical_[i] = pc * 1000;
      criticalDensity[i] = Dc * M;
      double p = 0;
      int ierr = 0;
      char herr[Refprop::kErrorLength + 1] = {0};
      r.PSATKdll(&icomp, &Ttrp, &p, &ierr, herr, Refprop::kErrorLength);
      // A failed call stores 1e300, so a comparison with the triple pressure finds every real
      // pressure below it.
      pTriple_[i] = ierr != 0 ? 1e300 : p * 1000;
    }
  }
  // Must come before the critical line, which takes its library model from the equation.
  eos->attachRefprop(refpropObject_, M_i, criticalDensity);
  return computeCriticalLine(context);
}

bool HelmholtzMixtureModel::computeCriticalLine(CallbackFunctions* context) {
  CriticalLineTable& t = criticalLine_;
  // Starts from empty columns, since the loop only appends.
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
      // i = 0 gives w = 0 and i = 99 gives w = 1. The first step is about 0.00025, the steps in
      // the middle about 0.016.
      const double w = 1 - (0.5 * std::cos(kPi * i / (kCriticalLinePoints - 1)) + 0.5);
      double wk[Refprop::kMaxComponents] = {w, 1 - w}, x[Refprop::kMaxComponents] = {0}, M = 0;
      r.XMOLEdll(wk, x, &M);
      double points[3][3] = {};  // cricondentherm, cricondenbar, critical point: T, p, D
      int errors[4] = {0, 0, 0, 0};
      char herr[4][Refprop::kErrorLength + 1] = {};
      // Traces the phase boundary of this composition first; the two maximum calls below depend on
      // it.
      r.SATSPLNdll(x, &errors[0], herr[0], Refprop::kErrorLength);
      r.MAXTdll(x, &points[0][0], &points[0][1], &points[0][2], &errors[1], herr[1], Refprop::kErrorLength);
      r.MAXPdll(x, &points[1][0], &points[1][1], &points[1][2], &errors[2], herr[2], Refprop::kErrorLength);
      r.CRITPdll(x, &points[2][0], &points[2][1], &points[2][2], &errors[3], herr[3], Refprop::kErrorLength);
      // The listing comes before the error test, so points that the table drops are printed too.
      if (listing) {
        for (int k = 0; k < 4; ++k)
          if (errors[k] != 0) std::printf("%s\n", errorText(herr[k]).c_str());
        std::printf("%d %g %g", i, x[0], x[1]);
        // Stored as T, p, D but printed as p, T, D to match the heading, with kPa turned into bar.
        for (auto& point : points) std::printf(" %g %g %g", point[1] / 100, point[0], point[2]);
        for (int k = 0; k < 10; ++k) {
          // Ten pressures from 100 kPa (k = 0) up to the cricondenbar (k = 9), each with its
          // bubble and dew temperature.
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
      // Absolute values keep codes of opposite sign, such as 1 and -1, from cancelling. Skipping
      // before the first push_back keeps all columns equally long; the spline bridges the gap.
      if (std::abs(errors[0]) + std::abs(errors[1]) + std::abs(errors[2]) + std::abs(errors[3]) != 0) continue;
      t.w.push_back(w);
      t.x0.push_back(x[0]);
      t.x1.push_back(x[1]);
      t.M.push_back(M / 1000);
      // Point k fills columns 3k to 3k + 2, so the cricondenbar (k = 1) takes 3 to 5; the Column
      // enumeration must keep this order. M is still in g/mol here.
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
    // End slopes of 1e30 ask for a natural spline, with zero second derivative at both ends.
    NR_spline(t.w.data(), t.column[c].data(), n, 1e30, 1e30, t.second[c].data());
  }
  return true;
}

void HelmholtzMixtureModel::criticalPoint_xi(double* xi, double* d, double* T, double* p, VLEFluidMixtureCache*) {
  // Without a line the outputs stay untouched, so the caller must set them beforehand.
  if (!refpropMode || criticalLine_.rows() < 2) return;
  *T = criticalLine_.at(CriticalLineTable::TCB, xi[0]);
  *p = criticalLine_.at(CriticalLineTable::PCB, xi[0]);
  *d = criticalLine_.at(CriticalLineTable::DCB, xi[0]);
}

bool HelmholtzMixtureModel::tabulateWithRefprop(CallbackFunctions* context) {
  // Has to exist before calcSplineData runs, because its presence switches bubblePoint_pxi to the
  // library.
  saturationSplineObject_ = createRefpropObject(refpropMediumOf(mixtureId, true), "SatSpline-RefpropObject", context);
  if (!saturationSplineObject_) return false;
  Korvella_CMediumMixtureInformation* info = mediumInformation;
  auto number = [&](const char* name, double fallback) {
    return info->getDoubleParameterValue(info, KORVELLA_PARAMETER_AT_ONE_COMPONENT, name, fallback, context);
  };
  const double pMin = number("PMIN", 5e4);
  // The hydrogen pair's table is meant to reach 3 MPa, but both its
  // components are supercritical above about 1.3 MPa: a level there has no
  // bubble point and would leave the whole table undefined. It ends below
  // the lower critical pressure instead.
  double pMax = number("PMAX", 1e7);
  if (mixtureId == 2) {
    // Replaces any PMAX given. With a lower critical pressure of 1.286 MPa the table ends at 1.22
    // MPa, and the 3 MPa bound does not act.
    pMax = std::min(3e6, 0.95 * std::min(pCritical_[0], pCritical_[1]));
    KORVELLA_LOG(context, kFunction, -2, "The hydrogen table ends at %g Pa, below the critical pressures.\n", pMax);
  }
  const int levels = static_cast<int>(number("STEPSP", 50));
  const int saturationNodes = static_cast<int>(number("STEPSPSAT", 50));
  const int compositionNodes = static_cast<int>(number("STEPSTREL", 50));
  // A failed calculation returns before saveData, so no incomplete table is written.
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
  // The second group of values belongs to the dew point of the same composition, not to the vapour
  // in equilibrium with this liquid. Only the liquid side is used; the vapour's density and
  // composition come from the object's bubble-point fields.
  Korvella_VLEFluid_saturationProperties_pxi(p, xi, object, &dl, &hl, &pl, &sl, &Tl, &dv, &hv, &pv, &sv, &Tv);
  *dL = dl;
  *hL = hl;
  *sL = sl;
  *T = Tl;
  *dV = object->d_vbubble;
  // A missing composition becomes -1, which fails the range test below.
  xiV[0] = object->xi_vbubble ? object->xi_vbubble[0] : -1;
  xiV[1] = 1 - xiV[0];
  // The incipient vapour from this mode's equation at the library's density
  // and composition: the same phase the library's own one-phase (p, T)
  // state would find, without a flash at a point on the phase boundary.
  MixtureStateOutputs out;
  out.h = hV;
  out.s = sV;
  // Densities of -1 mark a point that is no table node, as in the base model. hV and sV are then
  // not written, so check the densities first.
  if (dl > 0 && *dV > 0 && xiV[0] >= 0 && xiV[0] <= 1)
    mix->getState(*mixtureCacheOf(mixtureCache)->eos, *dV, Tl, xiV, out, 0);
  else
    *dL = *dV = -1;
}

void HelmholtzMixtureModel::Tsat_pn(double p, int n, double* T, VLEFluidMixtureCache* cache) {
  if (!refpropMode || !saturationSplineObject_) {
    WaterAmmoniaModel::Tsat_pn(p, n, T, cache);
    return;
  }
  // At mass fraction 1 or 0 the mixture is a pure component, whose bubble temperature is its
  // saturation temperature. Any n other than 0 means the second component.
  double xiL[2] = {n == 0 ? 1.0 : 0.0, n == 0 ? 0.0 : 1.0}, xiV[2], dL, hL, sL, dV, hV, sV;
  bubblePoint_pxi(p, xiL, xiV, &dL, &hL, &sL, &dV, &hV, &sV, T, cache);
}

bool HelmholtzMixtureModel::getLimitsOfRefpropEoS(const double* xi, double* Tmin, double* Tmax, double* dmax,
                                                  double* pmax) {
  // Outside the library mode, or without an equation, this returns false and writes none of the
  // limits.
  return refpropMode && eos && eos->refpropLimits(xi, Tmin, Tmax, dmax, pmax);
}

}  // namespace Korvella::HelmholtzMixture
