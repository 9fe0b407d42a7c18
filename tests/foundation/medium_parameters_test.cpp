// Medium-name parameters that no model of the named family reads: reported
// once per medium name at error level, the object still made and the call
// still answered, and new values of such a parameter build no new model.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/medium_parameters.h"
#include "korvella/korvella.h"
#include "support/recording_context.h"
#include "vlefluid/core/vlefluid_mixture_cache.h"

using namespace korvella::test;

namespace {

int countContaining(const std::vector<std::string>& texts, const std::string& part) {
  int n = 0;
  for (const std::string& t : texts) n += t.find(part) != std::string::npos;
  return n;
}

TEST(MediumParameters, FamilyTables) {
  struct Case {
    KorvellaMediumFamily family;
    const char* name;
    bool read;
  };
  const Case cases[] = {
      {KorvellaMediumFamily::vleFluid, "COMPUTETRANSPORTPROPERTIES", true},
      {KorvellaMediumFamily::vleFluid, "ComputeTransportProperties", true},
      {KorvellaMediumFamily::vleFluid, "COMPUTETRANSPORTPROPERTIE", false},
      {KorvellaMediumFamily::vleFluid, "OPTIMIZE_CP", true},   // a family of names
      {KorvellaMediumFamily::vleFluid, "OPTIMIZE_", false},
      {KorvellaMediumFamily::vleFluid, "REFERENCESTATE", true},  // cubic components are pure gases
      {KorvellaMediumFamily::vleFluid, "CP_SG", true},           // and liquids
      {KorvellaMediumFamily::gas, "TABULATE", false},
      {KorvellaMediumFamily::gas, "X_CO", true},
      {KorvellaMediumFamily::liquid, "RHO_MAN", true},
      {KorvellaMediumFamily::liquid, "EOS", false},
      {KorvellaMediumFamily::realMixture, "VERBOSELEVEL", false},
      {KorvellaMediumFamily::none, "ANYTHING", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Korvella_mediumParameterIsRead(c.family, c.name, std::strlen(c.name)), c.read)
        << static_cast<int>(c.family) << " " << c.name;
  EXPECT_EQ(Korvella_mediumFamilyOfPrefix("Gas"), KorvellaMediumFamily::gas);
  EXPECT_EQ(Korvella_mediumFamilyOfPrefix("NTU"), KorvellaMediumFamily::none);
}

TEST(MediumParameters, UnknownVLEParameterReportedOnceAndSharesTheModel) {
  RecordingContext context;
  auto create = [](const char* name) {
    return static_cast<VLEFluidMixtureCache*>(Korvella_VLEFluid_createExternalObject_errorInterface(
        name, 0, nullptr, 1, "p", recordFormatMessage, recordFormatError, nullptr, nullptr));
  };
  VLEFluidMixtureCache* a = create("Korvella.R134a(FOO=3)");
  ASSERT_NE(a, nullptr);
  std::vector<std::string> texts = context.take();
  EXPECT_EQ(countContaining(texts, "no VLE fluid model reads: FOO"), 1) << (texts.empty() ? "" : texts[0]);
  EXPECT_TRUE(textsContain(texts, "Korvella-Error("));
  // Another value of the same unknown parameter: reported for the new name,
  // answered by the model already made.
  VLEFluidMixtureCache* b = create("Korvella.R134a(FOO=4)");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->vleFluidModel, a->vleFluidModel);
  EXPECT_EQ(countContaining(context.take(), "FOO"), 1);
  VLEFluidMixtureCache* again = create("Korvella.R134a(FOO=4)");
  EXPECT_EQ(countContaining(context.take(), "FOO"), 0);
  // A typo next to a parameter that is read: only the typo is reported, the
  // option still acts, and the object answers.
  VLEFluidMixtureCache* typo = create("Korvella.R134a(COMPUTETRANSPORTPROPERTIE,REF=IIR)");
  ASSERT_NE(typo, nullptr);
  texts = context.take();
  EXPECT_TRUE(textsContain(texts, "reads: COMPUTETRANSPORTPROPERTIE."));
  EXPECT_GT(Korvella_VLEFluidObjectFunctions_density_pTxi(1e5, 300, nullptr, typo), 4);
  // Names whose parameters are all read say nothing.
  VLEFluidMixtureCache* valid = create("Korvella.R134a(COMPUTETRANSPORTPROPERTIES,REF=IIR)");
  EXPECT_TRUE(context.take().empty());
  for (VLEFluidMixtureCache* object : {a, b, again, typo, valid}) Korvella_VLEFluid_destroyExternalObject(object);
  Korvella_freeAllMemory();
}

TEST(MediumParameters, UnknownParametersOfGasLiquidAndRealMixtureNames) {
  RecordingContext context;
  Korvella_redirectModelicaFormatMessage(recordFormatMessage);
  // Ideal nitrogen: rho = p M / (R T) with the NASA molar mass.
  const double rho = 1e5 * 28.0134e-3 / (8.31446261815324 * 300);
  EXPECT_NEAR(Korvella_GasFunctions_density_pTxi(1e5, 300, nullptr, "NASA.N2(DENSITYMODEL=2)", 1, 0), rho,
              1e-4 * rho);
  EXPECT_NEAR(Korvella_GasFunctions_density_pTxi(1e5, 300, nullptr, "NASA.N2(DENSITYMODEL=2)", 1, 0), rho,
              1e-4 * rho);
  EXPECT_EQ(countContaining(context.take(), "no gas model reads: DENSITYMODEL"), 1);

  void* liquid = Korvella_Liquid_createExternalObject("Korvella.SimpleOil(RHO_MAN=900,EOS=1)", 0, nullptr, 1, "l");
  EXPECT_NE(liquid, nullptr);
  std::vector<std::string> texts = context.take();
  EXPECT_EQ(countContaining(texts, "no liquid model reads: EOS."), 1) << (texts.empty() ? "" : texts[0]);
  Korvella_Liquid_destroyExternalObject(liquid);

  const double xi[2] = {0.01, 0.99};
  void* air = Korvella_RealMixture_createExternalObject("REALMOISTAIR.Water(TABULATE)|REALMOISTAIR.Air", 2, 0, xi,
                                                        1, "r", 1);
  EXPECT_NE(air, nullptr);
  EXPECT_EQ(countContaining(context.take(), "no real-mixture model reads: TABULATE"), 1);
  Korvella_RealMixture_destroyExternalObject(air);
  Korvella_freeAllMemory();
}

}  // namespace
