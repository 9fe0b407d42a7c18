// A spline model that takes over a synthetic table as if it had loaded it,
// so that the writers, getters and exports of the model class can be driven
// without a source medium.
#pragma once

#include <memory>
#include <string>

#include "support/synthetic_spline_table.h"
#include "vlefluid/interpolation/spline_interpolation_model.h"

namespace korvella::test {

// The parsed medium name, made before the model that copies it.
struct ParsedName {
  ParsedName(const char* name, CallbackFunctions* context);
  ~ParsedName();
  Korvella_CMediumMixtureInformation* information;
};

class TableModel : private ParsedName, public Korvella::SplineInterpolationModel {
 public:
  // A model of the medium name (INTERPOLATION.LOADSPLINE unless given) with
  // a copy of the table.
  explicit TableModel(const SyntheticTable& table, CallbackFunctions* context = nullptr,
                      const char* mediumName = "INTERPOLATION.LOADSPLINE");
  VLEFluidMixtureCache* own() const { return mixtureCache; }
};

// A spline model of the medium name built outside the registry, so that a
// test can read its fields after a failed construction.
std::unique_ptr<Korvella::SplineInterpolationModel> splineModel(const std::string& name,
                                                                CallbackFunctions* context);

}  // namespace korvella::test
