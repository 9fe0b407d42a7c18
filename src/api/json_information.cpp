// Facts about a VLE medium that no single property call gives, as JSON text
// of typed members: the triple point and cricondenbar of any medium, and the
// configuration and fitted tables of the interpolation models.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "api/json_values.h"
#include "foundation/callback_functions.h"
#include "foundation/message.h"
#include "korvella/library.h"
#include "korvella/vlefluid.h"
#include "vlefluid/interface/object_call.h"
#include "vlefluid/interpolation/linear_interpolation_model.h"
#include "vlefluid/interpolation/spline_interpolation_model.h"
#include "vlefluid/interpolation/spline_interpolation_model_rt.h"

using Korvella_conversion::data2b64JSONObject;

namespace {

constexpr size_t kPoolChunk = 64 * 1024;

// Hands the text to the caller in a heap buffer of exactly its length plus
// one, which Korvella_jsonString_freeMemory releases.
char* heapText(const char* text, size_t length) {
  char* out = static_cast<char*>(std::calloc(length + 1, 1));
  if (out) std::memcpy(out, text, length);
  return out;
}

// Builds the root object with fill (unless there is no object) and writes it
// compactly. Whatever goes wrong leaves the client an empty object.
template <class Fill>
void exportJson(void* object, const char* functionName, char** json, Fill fill) {
  if (!json) return;
  *json = nullptr;
  try {
    rapidjson::MemoryPoolAllocator<> pool(kPoolChunk);
    rapidjson::Document document(rapidjson::kObjectType, &pool);
    if (object) {
      if (VLEFluidMixtureCache* cache = korvella::vle::liveObject(object, functionName))
        fill(cache, document);
    }
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    *json = heapText(buffer.GetString(), buffer.GetSize());
  } catch (const std::exception& e) {
    korvella::StackContext context;
    KORVELLA_ERROR(context.get(), functionName, -2, "The JSON text could not be made: %s\n",
                   e.what());
  } catch (...) {
    korvella::StackContext context;
    KORVELLA_ERROR(context.get(), functionName, -2, "The JSON text could not be made.\n");
  }
  if (!*json) *json = heapText("{}", 2);
}

// The composition the object was made with. A vector of zeros would describe
// the last component of a mixture alone; a pure fluid reads none of it.
void compositionOf(const VLEFluidMixtureCache* cache, double (&xi)[20]) {
  const Korvella::VLEFluidModel* model = cache->vleFluidModel;
  if (!model || !model->xiDefault) return;
  for (int k = 0; k + 1 < model->nc && k < 20; ++k) xi[k] = model->xiDefault[k];
}

void fluidInformation(VLEFluidMixtureCache* cache, rapidjson::Document& d) {
  void* o = cache;
  double xi[20] = {};
  compositionOf(cache, xi);
  rapidjson::Value& root = d;
  double pT = Korvella_VLEFluid_Cached_triplePressure_n(0, o);
  data2b64JSONObject(root, "p_T", &pT, d);
  double TT = Korvella_VLEFluid_Cached_tripleTemperature_n(0, o);
  data2b64JSONObject(root, "T_T", &TT, d);
  double pccb = Korvella_VLEFluidObjectFunctions_cricondenbarPressure_xi(xi, o);
  data2b64JSONObject(root, "p_ccb", &pccb, d);
  double Tccb = Korvella_VLEFluidObjectFunctions_cricondenbarTemperature_xi(xi, o);
  data2b64JSONObject(root, "T_ccb", &Tccb, d);
  double hccb = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(pccb + 1, xi, o);
  data2b64JSONObject(root, "h_ccb", &hccb, d);
  // A medium whose data hold no triple point has no line there either.
  const bool triple = pT > 0.0;
  double hTb = triple ? Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(pT + 1, xi, o)
                      : -1.0;
  data2b64JSONObject(root, "h_triple_bubble", &hTb, d);
  double hTd =
      triple ? Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(pT + 1, xi, o) : -1.0;
  data2b64JSONObject(root, "h_triple_dew", &hTd, d);
  // -40 degC as clients compute it: one unit in the last place below 233.15.
  // A triple temperature that could not be had (-1) says nothing about the
  // liquid reaching down there.
  const double T = 273.15 - 40.0;
  if (TT > 0.0 && TT < 233.15 && Tccb > 233.15) {
    double p = Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(T, xi, o);
    data2b64JSONObject(root, "p(T=233.15)", &p, d);
  }
}

// The texts of a table's origin and its requested grid, alike in both kinds.
template <class Model>
void originAndGrid(Model& m, double pMin, int pSteps, double pMax, double hMin, int hSteps,
                   double hMax, rapidjson::Document& d) {
  rapidjson::Value& root = d;
  data2b64JSONObject(root, "createDateTime", m.createDateTime.c_str(), d);
  data2b64JSONObject(root, "originalMediumName", m.originalMediumName.c_str(), d);
  data2b64JSONObject(root, "originalInterpolationParameters",
                     m.originalInterpolationParameters.c_str(), d);
  data2b64JSONObject(root, "createVersion", m.createVersion.c_str(), d);
  data2b64JSONObject(root, "createRevision", m.createRevision.c_str(), d);
  data2b64JSONObject(root, "p_min", &pMin, d);
  data2b64JSONObject(root, "p_steps", &pSteps, d);
  data2b64JSONObject(root, "p_max", &pMax, d);
  data2b64JSONObject(root, "h_min", &hMin, d);
  data2b64JSONObject(root, "h_steps", &hSteps, d);
  data2b64JSONObject(root, "h_max", &hMax, d);
}

// The texts of a compiled-in table, which has no file of origin.
struct NoOrigin {
  std::string createDateTime, originalMediumName, originalInterpolationParameters, createVersion,
      createRevision;
};

template <class Origin>
void splineConfiguration(Origin& m, SplineInterpolConfigStructure& c, int version, double pc,
                         rapidjson::Document& d) {
  rapidjson::Value& root = d;
  originAndGrid(m, c.p_min, c.nStepp, c.p_max, c.h_min, c.nSteph, c.h_max, d);
  data2b64JSONObject(root, "h_min_actualBounds", &c.h_min_actualBounds, d);
  data2b64JSONObject(root, "h_max_actualBounds", &c.h_max_actualBounds, d);
  data2b64JSONObject(root, "p_min_actualBounds", &c.p_min_actualBounds, d);
  data2b64JSONObject(root, "p_max_actualBounds", &c.p_max_actualBounds, d);
  // The extrapolation bounds are the second and the last but one knot.
  double knot = c.nSteph >= 2 ? c.Knotsh[1] : -1;
  data2b64JSONObject(root, "h_min_extrapolation", &knot, d);
  knot = c.nSteph >= 2 ? c.Knotsh[c.nSteph - 2] : -1;
  data2b64JSONObject(root, "h_max_extrapolation", &knot, d);
  knot = c.nStepp >= 2 && c.Knotsp ? c.Knotsp[1] : -1;
  data2b64JSONObject(root, "p_min_extrapolation", &knot, d);
  knot = c.nStepp >= 2 && c.Knotsp ? c.Knotsp[c.nStepp - 2] : -1;
  data2b64JSONObject(root, "p_max_extrapolation", &knot, d);
  data2b64JSONObject(root, "twoPhaseRegionFix", c.twoPhaseRegionFix == 1, d);
  data2b64JSONObject(root, "twoPhaseRegionFix_nStep", &c.nSteph2p, d);
  data2b64JSONObject(root, "s(p,h) Fundamental Equation", &c.sphFundamental, d);
  data2b64JSONObject(root, "version", &version, d);
  data2b64JSONObject(root, "molar_mass", &c.molar_mass, d);
  data2b64JSONObject(root, "critical_pressure", &pc, d);
  data2b64JSONObject(root, "critical_pressure_index", &c._pcIndex, d);
  data2b64JSONObject(root, "critical_enthalpy_index", &c.critical_enthalpy_index, d);
  data2b64JSONObject(root, "h_stepsize", &c.h_stepsize, d);
  data2b64JSONObject(root, "fileType", "Spline", d);
  data2b64JSONObject(root, "sat_steps", &c.nStepSat, d);
}

void linearConfiguration(Korvella::LinearInterpolationModel& m, rapidjson::Document& d) {
  rapidjson::Value& root = d;
  originAndGrid(m, m.p_min, m.p_steps, m.p_max, m.h_min, m.h_steps, m.h_max, d);
  // A linear grid has no margin: its actual bounds are the requested ones.
  data2b64JSONObject(root, "h_min_actualBounds", &m.h_min, d);
  data2b64JSONObject(root, "h_max_actualBounds", &m.h_max, d);
  data2b64JSONObject(root, "p_min_actualBounds", &m.p_min, d);
  data2b64JSONObject(root, "p_max_actualBounds", &m.p_max, d);
  int version = 1;
  data2b64JSONObject(root, "version", &version, d);
  data2b64JSONObject(root, "fileType", "Linear", d);
}

void fitConfiguration(VLEFluidMixtureCache* cache, rapidjson::Document& d) {
  Korvella::VLEFluidModel* model = cache->vleFluidModel;
  if (auto* spline = dynamic_cast<Korvella::SplineInterpolationModel*>(model);
      spline && spline->config.Knotsh)
    splineConfiguration(*spline, spline->config, spline->fileVersion, spline->pc, d);
  // A compiled-in spline table: the same grid, without a file of origin.
  if (auto* compiled = dynamic_cast<Korvella::SplineInterpolationModel_RT*>(model);
      compiled && compiled->evaluator && SplineInterpolation_table(compiled->evaluator) &&
      SplineInterpolation_table(compiled->evaluator)->Knotsh) {
    SplineInterpolConfigStructure& c = *SplineInterpolation_table(compiled->evaluator);
    NoOrigin none;
    splineConfiguration(none, c, -1, c.Knotsp[c._pcIndex + 1], d);
  }
  if (auto* linear = dynamic_cast<Korvella::LinearInterpolationModel*>(model); linear && linear->TR)
    linearConfiguration(*linear, d);
}

// The first coefficient of the first cell; -1 where the table or that cell
// is absent.
double firstCoefficient(double**** table) {
  return table && table[0] && table[0][0] && table[0][0][0] ? table[0][0][0][0] : -1.0;
}

void fitData(VLEFluidMixtureCache* cache, rapidjson::Document& d) {
  auto* m = dynamic_cast<Korvella::SplineInterpolationModel*>(cache->vleFluidModel);
  // A spline model without tables has nothing to give.
  if (!m || !m->config.Knotsh) return;
  SplineInterpolConfigStructure& c = m->config;
  rapidjson::Document::AllocatorType& allocator = d.GetAllocator();
  rapidjson::Value data(rapidjson::kObjectType);
  // "dewEntahlpy" is the key clients read.
  data2b64JSONObject(data, "dewEntahlpy", &c.dewEnthalpy, c.nStepSat, d);
  data2b64JSONObject(data, "dewEnthalpy_2", &c.dewEnthalpy_2, c.nStepSat, d);
  data2b64JSONObject(data, "bubbleEnthalpy", &c.bubbleEnthalpy, c.nStepSat, d);
  data2b64JSONObject(data, "bubbleEnthalpy_2", &c.bubbleEnthalpy_2, c.nStepSat, d);
  data2b64JSONObject(data, "data.KnotspSat", &c.KnotspSat, c.nStepSat, d);
  data2b64JSONObject(data, "data.KnotsTSat", &c.KnotsTSat, c.nStepSat, d);
  data2b64JSONObject(data, "data.Knotsp", &c.Knotsp, c.nStepp, d);
  data2b64JSONObject(data, "data.Knotsh", &c.Knotsh, c.nSteph, d);
  data2b64JSONObject(data, "bubblePressure", &c.bubblePressure, c.nStepSat, d);
  data2b64JSONObject(data, "dewPressure", &c.dewPressure, c.nStepSat, d);
  data2b64JSONObject(data, "sigmaBubble", &c.sigmaBubble, c.nStepSat, d);
  rapidjson::Value indices(rapidjson::kObjectType);
  data2b64JSONObject(indices, "iBubble", &c.iBubble, c.nStepp, d);
  data2b64JSONObject(indices, "iDew", &c.iDew, c.nStepp, d);
  rapidjson::Value matrices(rapidjson::kObjectType);
  const struct {
    const char* key;
    double**** table;
  } tables[] = {{"TCMatrix", c.TCMatrix},         {"vCMatrix", c.vCMatrix},
                {"sCMatrix", c.sCMatrix},         {"cpCMatrix", c.cpinvCMatrix},
                {"betaCMatrix", c.betainvoffsetCMatrix}, {"kappaCMatrix", c.kappainvCMatrix},
                {"wCMatrix", c.wCMatrix},         {"etaCMatrix", c.etaCMatrix},
                {"lambdaCMatrix", c.lambdainvCMatrix}, {"qq2pCMatrix", c.qq2pCMatrix},
                {"qT2pCMatrix", c.qT2pCMatrix},   {"qv2pCMatrix", c.qv2pCMatrix}};
  const int count = c.twoPhaseRegionFix != 0 ? 12 : 9;
  for (int k = 0; k < count; ++k) {
    double value = firstCoefficient(tables[k].table);
    data2b64JSONObject(matrices, tables[k].key, &value, d);
  }
  d.AddMember("data", data, allocator);
  d.AddMember("data_int", indices, allocator);
  d.AddMember("data_matrix", matrices, allocator);
}

// The by-name forms work on a temporary object of the medium.
template <class Pointer>
void byName(const char* mediumName, char** json, Pointer pointerFunction) {
  void* object = mediumName ? Korvella_VLEFluid_createExternalObject_errorInterface(
                                  mediumName, 7, nullptr, 1, "PythonInterface2", nullptr, nullptr,
                                  nullptr, nullptr)
                            : nullptr;
  pointerFunction(object, json);
  if (object) Korvella_VLEFluid_destroyExternalObject(object);
}

}  // namespace

KORVELLA_API void Korvella_getFluidInformation_pointer(void* object, char** json) {
  exportJson(object, "Korvella_getFluidInformation_pointer", json, fluidInformation);
}

KORVELLA_API void Korvella_getFluidInformation(const char* mediumName, char** json) {
  byName(mediumName, json, Korvella_getFluidInformation_pointer);
}

KORVELLA_API void Korvella_getFitConfig_pointer(void* object, char** json) {
  exportJson(object, "Korvella_getFitConfig_pointer", json, fitConfiguration);
}

KORVELLA_API void Korvella_getFitConfig(const char* mediumName, char** json) {
  byName(mediumName, json, Korvella_getFitConfig_pointer);
}

KORVELLA_API void Korvella_getFitData_pointer(void* object, char** json) {
  exportJson(object, "Korvella_getFitData_pointer", json, fitData);
}

KORVELLA_API void Korvella_getFitData(const char* mediumName, char** json) {
  byName(mediumName, json, Korvella_getFitData_pointer);
}

KORVELLA_API void Korvella_jsonString_freeMemory(char* json) { std::free(json); }
