// Base of the two-component mixture models: the vapour-liquid equilibrium of
// a binary held as cubic-spline tables over pressure levels (uniform in ln p)
// and, on each level, over a temperature normalised between the two pure
// saturation temperatures. Flashes, bubble and dew temperatures and pressures
// come from the tables, so no equation-of-state call is made once they exist.
//
// Compositions are mass fractions of component 0; the second entry of every
// two-entry composition is one minus the first.
#pragma once

#include <string>

#include "numerics/brent.h"
#include "vlefluid/core/vlefluid_model.h"

namespace Korvella {

class SplineMixtureModel : public VLEFluidModel {
 public:
  SplineMixtureModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);
  ~SplineMixtureModel() override;

  // Table range: pressure levels, the temperatures the pure saturation curves
  // span over them, compositions 0 to 1. All -1 while no table exists.
  virtual void getOuterBounds(double* pMin, double* pMax, double* TMin, double* TMax,
                              double* xiMin, double* xiMax);
  virtual void criticalPoint_xi(double*, double*, double*, double*, VLEFluidMixtureCache*);
  // The exact bubble point at p and liquid composition xiL; T is start value
  // (-1e300: none) and result. The base does nothing.
  virtual void bubblePoint_pxi(double p, double* xiL, double* xiV, double* dL, double* hL,
                               double* sL, double* dV, double* hV, double* sV, double* T,
                               VLEFluidMixtureCache* cache);
  // Range of liquid compositions with a bubble point at p; the base gives 0..1.
  virtual void xiBubbleMinMax_p(double p, double* xiMin, double* xiMax, VLEFluidMixtureCache* cache);
  // Saturation temperature of pure component n at p. The base does nothing.
  virtual void Tsat_pn(double p, int n, double* T, VLEFluidMixtureCache* cache);

  // Tabulates with the derived model's Tsat_pn and bubblePoint_pxi. type 1:
  // component 0 has the upper saturation curve, type 2: component 1, other:
  // as set before. False (reported) for counts too small to tabulate.
  bool calcSplineData(double pMin, double pMax, int nLevels, int nSatNodes, int nCompNodes,
                      int type, VLEFluidMixtureCache* cache);
  // A name without a path separator is placed in the data folder. The file
  // appears only complete; false (reported) when it could not be written,
  // the tables in memory stay usable.
  bool saveData(std::string fileName, VLEFluidMixtureCache* cache);
  // False when the file is missing (silent) or refused (reported); the model
  // is then unchanged. antoineEnds gives the saturation splines end slopes
  // from Antoine equations through the three end nodes.
  bool loadData(std::string fileName, VLEFluidMixtureCache* cache, bool antoineEnds);
  // The file a table name resolves to.
  static std::string resolveTableFile(const std::string& fileName);

  double TSatMax_p(double p);
  double TSatMin_p(double p);

  // Two-phase state at (p, T, xi). The seven trailing pointers are not written.
  void TernowscherFlash(double p, double T, const double* xi, double* q, double* xiL, double* xiV,
                        double* dL, double* dV, double* hL, double* hV, double* sL, double* sV,
                        double* drhodp_hxi, double* drhodh_pxi, double* drhodxi_ph,
                        double* = nullptr, double* = nullptr, double* = nullptr,
                        double* = nullptr, double* = nullptr, double* = nullptr,
                        double* = nullptr);
  // The quality and both phases' specific enthalpies (or entropies) of the
  // flash at (p, T): what a search for the temperature of a given h or s
  // needs, at a fraction of the full flash's cost. Every output -1 without
  // tables.
  void TernowscherFlashMixing(double p, double T, const double* xi, bool entropy, double* q, double* yL,
                              double* yV);
  double TernowscherTBubble_pxi(double p, const double* xi, double* dL, double* dV, double* xiV,
                                VLEFluidMixtureCache* cache);
  double TernowscherTDew_pxi(double p, const double* xi, double* dL, double* dV, double* xiL,
                             VLEFluidMixtureCache* cache);
  // -1 with every output -1 when no pressure of the table range fits.
  double TernowscherpBubble_Txi(double T, const double* xi, double* dL, double* dV, double* xiV,
                                VLEFluidMixtureCache* cache);
  double TernowscherpDew_Txi(double T, const double* xi, double* dL, double* dV, double* xiL,
                             VLEFluidMixtureCache* cache);

  double ResidualBubbleTemperature(void* record, double p);
  double ResidualDewTemperature(void* record, double p);

  bool hasTables() const { return pressureLevels != nullptr; }

  // Tables.
  double* pressureLevels = nullptr;
  int nPressureLevels = 0;
  int nCompositionNodes = 0;
  int nSaturationNodes = 0;
  double* satMaxP = nullptr;
  double* satMaxT = nullptr;
  double* satMaxT2 = nullptr;
  double* satMinP = nullptr;
  double* satMinT = nullptr;
  double* satMinT2 = nullptr;
  int iTSatMin = 1;
  int iTSatMax = 0;
  CBrent<SplineMixtureModel>* brentBubbleTemperature = nullptr;
  CBrent<SplineMixtureModel>* brentDewTemperature = nullptr;
#define KORVELLA_SPLINE_MIXTURE_MATRICES(X) \
  X(TnBubble) X(TnBubble2) X(TnDew) X(TnDew2) \
  X(xiL) X(xiL1) X(xiL2) X(xiV) X(xiV1) X(xiV2) \
  X(dL) X(dL1) X(dL2) X(dV) X(dV1) X(dV2) \
  X(hL) X(hL1) X(hL2) X(hV) X(hV1) X(hV2) \
  X(sL) X(sL2) X(sV) X(sV2)
#define KORVELLA_X(name) double** name = nullptr;
  KORVELLA_SPLINE_MIXTURE_MATRICES(KORVELLA_X)
#undef KORVELLA_X
  int* nNodes = nullptr;

 private:
  void freeTables();
  // Saturation splines from the stored nodes; derivative matrices per level.
  void completeTables(bool antoineEnds);
  bool allocateTables(int L, int S, int C);
  double lineTemperature(bool bubble, double p, const double* xi, double* dLout, double* dVout,
                         double* otherOut, VLEFluidMixtureCache* cache);
};

}  // namespace Korvella
