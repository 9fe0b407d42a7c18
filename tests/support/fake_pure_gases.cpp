/*
 * Replaces the NASA family in the pure-gas factory with four species computed from NASA data and
 * keeps the other families as the factory lists them. test recognises a medium and stores the
 * family identifier and the species row in its custom info; construct reads that row back, so it
 * relies on test having accepted the same medium. The model's property functions find their data
 * through dataIndex, where entry 0 is the thermodynamic record and entry 1 the transport record.
 */
#include "support/fake_pure_gases.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "gas/nasa_data.h"
#include "gas/pure_gas_factory.h"
#include "gas/pure_gas_model.h"

namespace korvella::test {

namespace {

struct Species {
  const char* medium;
  const char* nasaKey;
  const char* transport;  // NASA transport species, or nullptr
};

// The position in this table is the species number that test stores and construct uses as an
// index. The loop in test runs to a literal 4, which has to follow the table's length.
const Species kSpecies[] = {
    {"NITROGEN", "N2", "N2"}, {"OXYGEN", "O2", "O2"}, {"WATER", "H2O", "H2O"}, {"ARGON", "AR", nullptr}};

// The offset shifts the enthalpy only; cp and its derivative are not affected by it.
double h(PureGasModel* m, double T) { return NASA_specificEnthalpy(m->dataIndex[0], T) + m->h_offset; }
double cp(PureGasModel* m, double T) { return NASA_isobaricSpecificHeatCapacity(m->dataIndex[0], T); }
double dcp(PureGasModel* m, double T) { return NASA_disobaricSpecificHeatCapacitydT(m->dataIndex[0], T); }
void tdp(double* hh, double* cc, PureGasModel* m, double T) {
  *hh = h(m, T);
  *cc = cp(m, T);
}
void dtdp(double* d, PureGasModel* m, double T) { *d = dcp(m, T); }
double eta(PureGasModel* m, double T) {
  // A negative index marks a gas without a transport record, here ARGON. It gets a constant
  // viscosity, and a constant conductivity below, so both temperature derivatives return zero for
  // it.
  return m->dataIndex[1] >= 0 ? NASA_dynViscosity(m->dataIndex[1], T) : 2.27e-5;
}
double lambda(PureGasModel* m, double T) {
  return m->dataIndex[1] >= 0 ? NASA_thermalConductivity(m->dataIndex[1], T) : 0.0177;
}

int test(Korvella_CMediumInformation* c, CallbackFunctions*) {
  if (std::strcmp(c->library, "FAKE") != 0) return 0;
  for (int i = 0; i < 4; ++i) {
    if (std::strcmp(c->medium, kSpecies[i].medium) == 0) {
      c->customModelInfo->setDouble(c->customModelInfo, PGM_IDENTIFIER_KEY, PGM_ID_NASA);
      c->customModelInfo->setDouble(c->customModelInfo, "FakeSpecies", i);
      return 1;
    }
  }
  return 0;
}

PureGasModel* construct(Korvella_CMediumInformation* c, CallbackFunctions*) {
  const Species& s = kSpecies[static_cast<int>(c->customModelInfo->getDouble(c->customModelInfo, "FakeSpecies", 0))];
  PureGasModel* m = PureGasModel_construct();
  m->name = s.medium;
  m->dataIndex[0] = NASA_mediumID(s.nasaKey);
  m->dataIndex[1] = s.transport ? NASA_mediumIDTransp(s.transport) : -1;
  // The division turns g/mol into kg/mol, for example 28 into 0.028, which makes the gas constant
  // below one per kilogram.
  m->molarMass = NASA_molarMass(m->dataIndex[0]) / 1000.0;
  m->specificGasConstant = PGM_UNIVERSAL_GAS_CONSTANT / m->molarMass;
  m->T_min = 200.0;
  m->T_max = 1000.0;
  m->componentKind = PGM_KIND_IDEAL_GAS;
  m->specificEnthalpy = h;
  m->isobaricSpecificHeatCapacity = cp;
  m->der_isobaricSpecificHeatCapacity = dcp;
  m->temperatureDependentProperties_T = tdp;
  m->der_temperatureDependentProperties_T = dtdp;
  // The pressure term vanishes at p = 1e5 and lowers the entropy by R ln 2 at 2e5. The two
  // derivatives that follow, cp / T and -R / p, belong to this expression and must change with it.
  m->specificEntropy = [](PureGasModel* g, double p, double T) {
    return NASA_specificEntropy(g->dataIndex[0], T) - g->specificGasConstant * std::log(p / 1e5);
  };
  m->dspecificEntropydT_p = [](PureGasModel* g, double, double T) { return cp(g, T) / T; };
  m->dspecificEntropydp_T = [](PureGasModel* g, double p, double) { return -g->specificGasConstant / p; };
  m->dynamicViscosity = eta;
  m->thermalConductivity = lambda;
  m->dDynamicViscositydT = [](PureGasModel* g, double T) {
    return g->dataIndex[1] >= 0 ? NASA_dDynViscositydT(g->dataIndex[1], T) : 0.0;
  };
  m->dThermalConductivitydT = [](PureGasModel* g, double T) {
    return g->dataIndex[1] >= 0 ? NASA_dThermalConductivitydT(g->dataIndex[1], T) : 0.0;
  };
  return m;
}

// The factory is given a pointer to these elements, so the vector is static and outlives the
// guard's constructor.
std::vector<PureGasFamily>& table() {
  static std::vector<PureGasFamily> families;
  return families;
}

}  // namespace

FakeNasaGases::FakeNasaGases() {
  int count = 0;
  const PureGasFamily* real = PureGasModelFactory_families(&count);
  table().assign(real, real + count);
  // The entry is replaced in place under the same identifier, so the order and the number of
  // families stay as they were.
  for (PureGasFamily& f : table())
    if (f.identifier == PGM_ID_NASA) f = {PGM_ID_NASA, "fake NASA-named gases", test, construct};
  PureGasModelFactory_overrideFamilies(table().data(), count);
}

FakeNasaGases::~FakeNasaGases() { PureGasModelFactory_overrideFamilies(nullptr, 0); }

}  // namespace korvella::test
