// CO2's thermal conductivity by the 2016 correlation: its two coefficient
// blocks are merged into the library's CO2 coefficient record, read back with
// the library's coefficient-file reader and evaluated by its transport code.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// clang-format off
#include "foundation/rapidjson_checked.h"
#include <rapidjson/writer.h>
// clang-format on

#include "curve_array_generator.h"
#include "generated/co2_conductivity_data.h"
#include "vlefluid/helmholtz/helmholtz_eos.h"
#include "vlefluid/helmholtz/helmholtz_json.h"
#include "vlefluid/helmholtz/transport.h"

namespace curvearrays {

using Korvella::Helmholtz::HelmholtzEquationOfState;
using Korvella::Helmholtz::TransportPropertiesCData;

// The transport code is built from *eos. Being declared after it, it is also destroyed first, so
// keep this order.
struct Co2Conductivity::Impl {
  std::unique_ptr<HelmholtzEquationOfState> eos;
  std::unique_ptr<TransportPropertiesCData> transport;
};

namespace {

// The library's CO2 record with the two blocks in place, as file text.
bool mergedRecord(_CallbackFunctions* context, std::string& text) {
  // The route is library record, JSON text, editable document, and text again. The output string
  // is assigned only at the very end, so a false return leaves it as it was.
  HelmholtzEquationOfState base("CO2", "", false, 150, context);
  if (!base.isInitialized()) return false;
  std::string record;
  if (!Korvella::Helmholtz::coefficientsToJSONText(base.coefficients, record, nullptr)) return false;
  rapidjson::Document document, blocks;
  try {
  document.Parse(record.c_str());
  blocks.Parse(kCo2ConductivityBlocks);
  if (document.HasParseError() || blocks.HasParseError() || !document.IsObject()) return false;
  auto& allocator = document.GetAllocator();
  if (!document.HasMember("TransportProperties"))
    document.AddMember("TransportProperties", rapidjson::Value(rapidjson::kObjectType), allocator);
  rapidjson::Value& transport = document["TransportProperties"];
  for (const char* key : {"ThermalConductivity", "CriticalEnhancement"}) {
    // A deep copy into the document's own allocator: the merged tree must not depend on memory
    // owned by blocks. Assigning or adding a rapidjson value moves it, so a fresh copy is made for
    // each key.
    rapidjson::Value copy(blocks[key], allocator);
    if (transport.HasMember(key))
      transport[key] = copy;
    else
      transport.AddMember(rapidjson::Value(key, allocator), copy, allocator);
  }
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  document.Accept(writer);
  text.assign(buffer.GetString(), buffer.GetSize());
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace

// The coefficient reader takes a file name, so the merged text goes through a temporary file. Each
// failure on the way returns early or skips a step and leaves transport null, which ready()
// reports; nothing is thrown for it here.
Co2Conductivity::Co2Conductivity(_CallbackFunctions* context) : impl(std::make_unique<Impl>()) {
  std::string text;
  if (!mergedRecord(context, text)) return;
  // mkstemp overwrites the X characters in place, so this has to be a writable array, not a
  // pointer to a literal.
  char path[] = "/tmp/korvella_co2_conductivity_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return;
  FILE* file = fdopen(fd, "w");
  if (!file) {
    // Without a stream the descriptor is still ours to close. Once fdopen succeeds, fclose closes
    // both.
    close(fd);
    std::remove(path);
    return;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  std::fclose(file);
  // A short write would leave a truncated record, so it is not parsed.
  if (written) {
    const std::string name = std::string("FILENAME=") + path;
    impl->eos = std::make_unique<HelmholtzEquationOfState>(name.c_str(), "", false, 150, context);
    if (impl->eos->isInitialized())
      impl->transport = std::make_unique<TransportPropertiesCData>(*impl->eos, context);
  }
  // Runs whether or not the record could be read, so no file is left behind.
  std::remove(path);
}

// Defined here because unique_ptr needs the complete Impl to delete it.
Co2Conductivity::~Co2Conductivity() = default;

bool Co2Conductivity::ready() const { return impl->transport != nullptr; }

// Uses the caller's own heat capacities and derivatives; only cp0_R, which the caller does not
// pass, is taken from the equation of state. Returns -1 when not ready.
double Co2Conductivity::lambda(double d, double T, double cp, double cv, double beta,
                               double kappa) const {
  if (!ready()) return -1;
  double cp0_R = 0;
  impl->eos->getState(d, T, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, &cp0_R, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  double eta = -1, lambda = -1;
  // The argument order differs from this method's: cv comes after kappa here, before beta there.
  // All are doubles, so a mix-up would still compile.
  impl->transport->TransportProperties(d, T, cp, beta, kappa, cv, cp0_R, &eta, &lambda);
  return lambda;
}

// Takes every input from the merged equation of state at d and T, so the result needs no other
// source.
double Co2Conductivity::lambda(double d, double T) const {
  if (!ready()) return -1;
  double p, h, s, cp, beta, kappa, muJT, drhodh, drhodp, cv, cp0_R;
  impl->eos->getState(d, T, &p, &h, &s, &cp, &beta, &kappa, &muJT, &drhodh, &drhodp, &cv, &cp0_R,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  double eta = -1, lambda = -1;
  impl->transport->TransportProperties(d, T, cp, beta, kappa, cv, cp0_R, &eta, &lambda);
  return lambda;
}

}  // namespace curvearrays
