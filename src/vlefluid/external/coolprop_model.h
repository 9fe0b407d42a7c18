// The VLE fluid model of media of the library "COOLPROP": every property
// comes from the CoolProp shared library, loaded once per process from the
// model's folder. Each model owns one CoolProp state on which all of its
// computations run; lock_coolprop serialises the object calls.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "vlefluid/core/vlefluid_model.h"
#include "vlefluid/external/coolprop_internal.h"
#include "vlefluid/external/coolprop_routines.h"

struct Korvella_CMediumMixtureInformation;

namespace Korvella {

// The object of a CoolProp medium. A one-phase state costs one CoolProp
// update, so the object remembers what its main state came from: the host's
// inputs of the state step (a repeat is answered from them) and the update
// itself (a step that reads more of the state later, such as transport,
// brings the model's CoolProp state back to it when another object moved it).
struct CoolPropCache : VLEFluidMixtureCache {
  // The update of the main state: CoolProp pair number (-1: none) and values.
  long sourcePair;
  double source1;
  double source2;
  // The main state answers a repeat of this state step (a failed-step id)
  // with these host inputs.
  bool stepValid;
  int stepId;
  double stepInput1;
  double stepInput2;
  // Transport values and the surface tension of the main state are read.
  bool transportDone;
  bool sigmaDone;
  // The host asks for the saturation itself, not a state for its phase.
  bool saturationRequested;
};

class CoolPropModel : public VLEFluidModel {
 public:
  CoolPropModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);
  ~CoolPropModel() override;

  static bool ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                         CallbackFunctions* context);
  // The process-wide library handle, loaded from folder when none is loaded
  // yet (NULL when it cannot be), with its routines and numbers resolved.
  // NULL too when folder holds another library than the loaded one: other
  // then says which two.
  static void* loadLibrary(const std::string& folder, std::string* other = nullptr);
  static const CoolProp::Routines& libraryRoutines();
  static const CoolProp::Numbers& numbers();
  // The catalogue's name of a fluid of CoolProp's fluid list: "CoolProp."
  // and the fluid, a parenthesised suffix joined to it ("R1234ze(E)" is
  // listed as CoolProp.R1234zeE), since parentheses in a medium name hold
  // its options.
  static std::string catalogueName(const char* fluid);

  VLEFluidInfoStruct getVLEFluidInfoStruct(CallbackFunctions* context) override;
  VLEFluidMixtureCache* ConstructProperties(int instanceId, int nc, CallbackFunctions* context,
                                            bool copy) override;
  void prepareProperties(VLEFluidMixtureCache* cache) override;

  // State steps of the pairs CoolProp takes directly: one update decides the
  // phase, and the saturation lines are computed only when a two-phase state,
  // the surface tension or a VLE step of the object needs them.
  void setState_dTxi(double d, double T, const double* xi, VLEFluidMixtureCache* cache) override;
  void setState_phxi(double p, double h, const double* xi, VLEFluidMixtureCache* cache) override;
  void setState_psxi(double p, double s, const double* xi, VLEFluidMixtureCache* cache) override;
  void setState_pTxi(double p, double T, const double* xi, VLEFluidMixtureCache* cache) override;
  void setState_pdxi(double p, double d, const double* xi, VLEFluidMixtureCache* cache) override;
  // A mixture's two-phase state of a vapour mass fraction is its (p, h)
  // state: a mix of the bubble and the dew point is none of its states.
  void setState_pqxi(double p, double q, const double* xi, VLEFluidMixtureCache* cache) override;
  // The critical point of a mixture is a search that takes CoolProp a
  // second or more: it is found when a step first needs it, once per model.
  void setCricondenbar_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  void setCricondentherm_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  void computeCricondenbar_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  void computeCricondentherm_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  double M_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  // A mixture is one component here, with phases of other compositions than
  // the whole's: its two-phase states at T are CoolProp's (p, T) states.
  bool twoPhaseFlash() const override { return mixture; }

  // CoolProp extrapolates the saturation below the triple point (CO2 at
  // 100 K: 2.9e8 Pa): a host asking for the line there is told there is none.
  void setSaturationProperties_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  void setSaturationProperties_Txi(double T, const double* xi, VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_pxi(double p, const double* xi,
                                       VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_Txi(double T, const double* xi,
                                       VLEFluidMixtureCache* cache) override;
  void computeProperties_dTxi(double d, double T, const double* xi,
                              VLEFluidMixtureCache* cache) override;
  void computeProperties_phxi(double p, double h, const double* xi,
                              VLEFluidMixtureCache* cache) override;
  void computeProperties_psxi(double p, double s, const double* xi,
                              VLEFluidMixtureCache* cache) override;
  void computeProperties_pdxi(double p, double d, const double* xi,
                              VLEFluidMixtureCache* cache) override;
  void computeProperties_pTxi(double p, double T, const double* xi,
                              VLEFluidMixtureCache* cache) override;
  void compute1PProperties_pTxi(double p, double T, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  // The base steps of T,h and T,s (an inversion over p,T, or the mixing of
  // the coexisting phases).
  void computeProperties_Thxi(double T, double h, const double* xi,
                              VLEFluidMixtureCache* cache) override;
  void computeProperties_Tsxi(double T, double s, const double* xi,
                              VLEFluidMixtureCache* cache) override;
  // One-phase states at T by the base inversion, except a state on the
  // saturation line, which is the saturated phase itself.
  void compute1PProperties_Thxi(double T, double h, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  void compute1PProperties_Tsxi(double T, double s, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  // Viscosity, thermal conductivity and Prandtl number of the main state,
  // and its surface tension when the object asks for it.
  void computeTransportProperties(VLEFluidMixtureCache* cache) override;
  void enterModel(CallbackFunctions* context) override;
  void leaveModel(CallbackFunctions* context) override;
  // Reads every property of the main state from the model's current
  // CoolProp state; false when a read failed (reported).
  virtual bool postStateChange(VLEFluidMixtureCache* cache);

  void loadLibraryFunctions();

  long stateHandle = -1;
  bool enableTTSE = false;
  bool enableExtTP = false;
  double twoPhaseDerivSmoothingXEnd = 0;
  double rhoSmoothingXEnd = 0;
  long fluidType = 5;
  std::string fluidString;
  bool conductivityAvailable = true;
  bool viscosityAvailable = true;
  bool surfaceTensionAvailable = true;
  // The fluid string names a mixture (more than one mole fraction).
  bool mixture = false;
  // One of CoolProp's incompressible fluids, which tell no phase: a liquid.
  bool incompressible = false;
  // A tabular backend (BICUBIC, TTSE), whose (p, T) states next to the
  // saturation line may be the other side's.
  bool tabular = false;
  // A cubic backend (PR, SRK), which has no (p, h) and (p, s) flash below
  // the critical pressure and fails some above it.
  bool cubic = false;
  // The missing two-phase derivatives of a mixture were reported; objects on
  // several threads share the model.
  std::atomic<bool> twoPhaseDerivativesSaid{false};
  // A value the backend does not compute was reported.
  std::atomic<bool> notComputedSaid{false};
  // The input pairs (bits of their failed-step ids) whose missing flash was
  // reported.
  std::atomic<unsigned> missingFlashSaid{0};
  CoolProp::Routines routines;
  CoolProp::Numbers cpNumbers;

  // The temperatures and the highest pressure of the fluid's equation as
  // CoolProp states them; -1 where it states none.
  double temperatureMin = -1;
  double temperatureMax = -1;
  double pressureMax = -1;
  // The critical point of the medium and the state there, found once.
  struct CriticalPoint {
    enum Status { notYet, found, failed } status = notYet;
    double T = -1, p = -1, d = -1, h = -1, s = -1, cp = -1, eta = -1, lambda = -1, sigma = -1;
  };
  CriticalPoint critical;

  struct InputPair;

 private:
  // The update of one state of a pair and the reads of its result; false
  // (reported, the cache marked failed) when CoolProp gives no state.
  bool computeState(const InputPair& pair, double a, double b, VLEFluidMixtureCache* cache,
                    bool quickStep);
  // postStateChange, leaving out the quantities that are inputs of the pair
  // and, when the update read them, p, T, d, h, s, cp and cv.
  bool readState(VLEFluidMixtureCache* cache, const InputPair* inputs, bool firstFiveRead);
  void stateStep(const InputPair& pair, double a, double b, const double* xi,
                 VLEFluidMixtureCache* cache);
  // The saturation records and coexisting phases at the saturation value k
  // of the main state (its pressure, or its temperature for d,T), computed
  // unless they are current; false (reported) when CoolProp has none.
  bool saturationForState(bool atPressure, double k, VLEFluidMixtureCache* cache);
  // A mixture's state of density d at the temperature (atPressure false) or
  // the pressure k inside the dome: the (p, T) pair of the two-phase state
  // of that density, between the dew and the bubble point. 1 with the pair,
  // 0 where the state is no two-phase one, -1 (reported) on a failure.
  int twoPhaseOfDensity(bool atPressure, double k, double d, VLEFluidMixtureCache* cache, double* p,
                        double* T);
  // CoolProp's density at (p, T); false where it has none.
  bool densityAt(double p, double T, double* d);
  void surfaceTensionForState(VLEFluidMixtureCache* cache);
  // The saturation records belong to the main state of the quick step (at
  // its saturation value kSat, bounded by the critical point).
  bool saturationOfState(VLEFluidMixtureCache* cache, double* kSat);
  // The validity level after a state step of this model: the full level
  // when the saturation records belong to the state, else at most 1.
  void settleLevel(VLEFluidMixtureCache* cache);
  // The transport step of a quick state step, unless done or deferred.
  void finishTransport(VLEFluidMixtureCache* cache);
  // CoolProp's (h, p) and (p, s) flashes of a mixture inside the dome take
  // it a quarter of a second or more, its (p, Q) flash a millisecond: the
  // current two-phase state is brought back by the latter when the
  // saturation or another object moved the model's state.
  void sourceByQuality(VLEFluidMixtureCache* cache);
  // The main state no longer comes from a CoolProp update of the model.
  void forgetSource(VLEFluidMixtureCache* cache);
  void saturation(bool atPressure, double value, VLEFluidMixtureCache* cache);
  // The saturated phase at T whose h (or s) is y, as the one-phase state
  // of that side; false where y lies on neither line or no records are held.
  bool saturatedStateAt(double KorvellaFullState::*member, double T, double y,
                        VLEFluidMixtureCache* cache);
  // The saturated liquid or vapour at T as the one-phase state of its
  // density; false (quietly) where the backend gives none.
  bool saturatedPhaseByDensity(bool vapour, double T, VLEFluidMixtureCache* cache);
  // A read of a value the library's backend does not compute (IF97 has no
  // compressibility, no saturation derivatives): the value is -1 and the
  // read no failure, said once for the medium. Other failures stand.
  void notComputed(CoolProp::ErrorTriple& e, double& target, VLEFluidMixtureCache* cache, const char* operation);
  // A state outside the equation's temperatures or pressures that CoolProp
  // does not reach by (p, h) is refused as that pair refuses it (reported).
  bool reachedByEnthalpyFlash(const InputPair& pair, VLEFluidMixtureCache* cache);
  // The mass fraction of vapour of the current two-phase state of molar
  // quality molar: CoolProp's quality of a mixture counts moles, and its
  // phases differ in molar mass. False (e set) where CoolProp has none.
  bool massQuality(double molar, double* q, CoolProp::ErrorTriple& e);
  // The enthalpy of a mixture's two-phase state at p whose vapour is the
  // mass fraction q of it, and its molar quality; false (reported) where
  // none is found.
  bool enthalpyOfMassQuality(double p, double q, VLEFluidMixtureCache* cache, double* h, double* molar);
  // The (p, h) state that a (p, q) step of a mixture is setting, with the
  // molar quality CoolProp gives it.
  struct KnownQuality {
    bool set = false;
    double p = 0, h = 0, molar = 0;
  };
  KnownQuality knownQuality;
  // The vapour mass fraction of the two-phase state at p of molar quality
  // molar; NaN where CoolProp has none.
  double massQualityAt(double p, double molar);
  // One CoolProp update of the model's state; false with CoolProp's message.
  bool update(long pair, double value1, double value2, long* code, char* message);
  // A (p, T) state that CoolProp refused for lying on the saturation line,
  // set as the phase of its side; false where it lies elsewhere.
  bool updateBesideSaturation(double p, double T);
  // A mixture's (d, T) state that holds the density d; false with a message
  // where CoolProp gives none.
  bool mixtureStateOfDensity(double d, double T, long* code, char* message);
  // A mixture's (p, T) state that CoolProp names liquid, above the bubble
  // pressure the liquid root where CoolProp's flash answered another one;
  // false with a message where the state is lost.
  bool mixtureLiquidRoot(double p, double T, long* code, char* message);
  // A tabular backend's (p, T) update of a pure fluid: the table's own state
  // where it lies on the side of the saturation line that p is on, else the
  // state of the table's (p, h) flash at T on that side; false with a
  // message where neither is had.
  bool tabularUpdate(double p, double T, long* code, char* message);
  // The one-phase temperature at p whose h or s (param) is y, found over
  // CoolProp's (p, T) states, where its flash of the pair misses the state;
  // false where y lies between the bubble and the dew point's or no such
  // temperature holds it.
  bool onePhaseTemperature(long param, double p, double y, double* T);
  // CoolProp's value param at (p, T), of the phase named as CoolProp names
  // them when phase is given; NaN where it has none.
  double propertyAt(long param, double p, double T, const char* phase);
  // The model's CoolProp state holds the cache's main state again.
  bool restoreState(VLEFluidMixtureCache* cache, const char* operation);
  void findCritical(CallbackFunctions* context, int id);
  void copyCritical(VLEFluidMixtureCache* cache);
  void ensureCritical(VLEFluidMixtureCache* cache);
  // A viscosity or conductivity read; -1 when not available (a missing model
  // is said once and switches the value off for the medium).
  double transportValue(bool& available, long param, const char* missingText,
                        const char* report, CallbackFunctions* context, int id,
                        const char* operation, bool reportOther = true);
  // Both transport values of the current CoolProp state into a record;
  // reportOther: say why a value is missing also when the model exists.
  void readTransport(KorvellaFullState& record, CallbackFunctions* context, int id,
                     const char* operation, bool reportOther = true);
  std::vector<double> fractions;
  // What the model's CoolProp state holds now: the main state of this cache
  // from this update, or (owner NULL) something else.
  const VLEFluidMixtureCache* handleOwner = nullptr;
  long handlePair = -1;
  double handleValue1 = 0;
  double handleValue2 = 0;
};

}  // namespace Korvella
