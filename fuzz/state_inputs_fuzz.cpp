// Feeds arbitrary numbers to the calls whose inputs are numbers only: the
// heat-exchanger computation (inlet states, mass flows, the target, the
// profile length, the geometry and correlation set-ups) on objects of three
// pairs of media, and the real-mixture state call (input kinds, property ids,
// composition, pressure and temperature). The first byte chooses the call;
// the rest is read as the doubles and integers it takes, NaN, infinities and
// denormals included. The objects live for the whole run, so each call starts
// from what the previous ones left in their caches.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"

namespace {

// The input bytes as numbers; past the end everything reads as 0.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  double number() {
    double x = 0;
    take(&x, sizeof x);
    return x;
  }
  int integer() {
    int32_t i = 0;
    take(&i, sizeof i);
    return i;
  }
  uint8_t byte() {
    uint8_t b = 0;
    take(&b, 1);
    return b;
  }

 private:
  void take(void* out, size_t n) {
    const size_t available = position_ < size_ ? size_ - position_ : 0;
    std::memcpy(out, data_ + position_, n < available ? n : available);
    position_ += n;
  }
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

struct Pair {
  const char *type0, *name0;
  int nc0, condensing0, gasFlags0;
  const char *type1, *name1;
  int nc1, condensing1, gasFlags1;
};

// An evaporator, a water-to-water exchanger and a moist-air cooler; each pair
// once for every target the computation takes.
constexpr Pair kPairs[] = {
    {"VLEFluid", "Korvella.R134a", 1, 0, 0, "Liquid", "KORVELLA.WATER", 1, 0, 0},
    {"Liquid", "KORVELLA.WATER", 1, 0, 0, "VLEFluid", "Korvella.Water", 1, 0, 0},
    {"Gas", "KORVELLA.MOISTAIR", 2, 1, 1, "VLEFluid", "Korvella.R134a", 1, 0, 0},
};
constexpr int kTargets = 3;
void* g_ntu[3][kTargets];
void* g_moistAir;

void createObjects() {
  const double xi[1] = {0.01};
  for (int p = 0; p < 3; ++p)
    for (int t = 0; t < kTargets; ++t) {
      const Pair& pair = kPairs[p];
      g_ntu[p][t] = Korvella_NTU_createExternalObject(
          pair.type0, pair.name0, 0, pair.nc0 > 1 ? xi : nullptr, pair.nc0, pair.condensing0, pair.gasFlags0,
          pair.type1, pair.name1, 0, pair.nc1 > 1 ? xi : nullptr, pair.nc1, pair.condensing1, pair.gasFlags1,
          t + 1, "fuzz");
    }
  const double xa[2] = {0.01, 0.99};
  g_moistAir = Korvella_RealMixture_createExternalObject("REALMOISTAIR.WATER|REALMOISTAIR.AIR", 2, 0, xa,
                                                         KORVELLA_REALMIXTURE_MASS_FRACTIONS, "fuzz", 0);
}

// At the end of the run, as a host ends: whatever is left then is a leak.
void destroyObjects() {
  for (auto& pair : g_ntu)
    for (void* object : pair) Korvella_NTU_destroyExternalObject(object);
  Korvella_RealMixture_destroyExternalObject(g_moistAir);
  Korvella_freeAllMemory();
}

struct Inlets {
  double xi0[1], xi1[1];
  double p0, h0, mDot0, p1, h1, mDot1, QDot, dT_pp, UA;
  explicit Inlets(Reader& in)
      : xi0{in.number()}, xi1{in.number()}, p0(in.number()), h0(in.number()), mDot0(in.number()),
        p1(in.number()), h1(in.number()), mDot1(in.number()), QDot(in.number()), dT_pp(in.number()),
        UA(in.number()) {}
};

constexpr int kMostZones = 8;

void compute(void* object, Reader& in) {
  const Inlets s(in);
  double side[2][14];
  double total[3], zoneQ[kMostZones], zoneUA[kMostZones], counts[4];
  // The zone arrays hold as many entries as the count says; 5 asks for the
  // zones, other counts (negative ones too) for markers.
  const int nZones = static_cast<int8_t>(in.byte()) % (kMostZones + 1);
  Korvella_NTU_computeMainOutputs(s.xi0, s.xi1, object, s.p0, s.h0, s.mDot0, s.p1, s.h1, s.mDot1, s.QDot, s.dT_pp,
                                  s.UA, &side[0][0], &side[0][1], &side[0][2], &side[0][3], &side[0][4], &side[0][5],
                                  &side[0][6], &side[0][7], &side[0][8], &side[0][9], &side[1][0], &side[1][1],
                                  &side[1][2], &side[1][3], &side[1][4], &side[1][5], &side[1][6], &side[1][7],
                                  &side[1][8], &side[1][9], &total[0], &total[1], &total[2], nZones, zoneQ, zoneUA,
                                  &counts[0], &counts[1], &counts[2], &counts[3]);
}

constexpr int kMostProfilePoints = 256;

void profile(void* object, Reader& in) {
  // At most as many points as the arrays hold; a negative count stays
  // negative, for the library to refuse.
  const int n = in.integer() % (kMostProfilePoints + 1);
  const Inlets s(in);
  static double arrays[10][kMostProfilePoints];
  double pinch[4];
  Korvella_NTU_getInfo_ProfileArraysAndPinchPoint(s.xi0, s.xi1, object, n, s.p0, s.h0, s.mDot0, s.p1, s.h1, s.mDot1,
                                                  s.QDot, s.dT_pp, s.UA, arrays[0], arrays[1], arrays[2], arrays[3],
                                                  arrays[4], arrays[5], arrays[6], arrays[7], arrays[8], arrays[9],
                                                  &pinch[0], &pinch[1], &pinch[2], &pinch[3]);
}

constexpr int kMostParameters = 16;

void setUp(void* object, Reader& in) {
  double parameters[2][kMostParameters];
  const int kind = in.byte() % 3;
  const int type0 = in.integer(), type1 = in.integer();
  const int n0 = in.byte() % (kMostParameters + 1), n1 = in.byte() % (kMostParameters + 1);
  for (auto& side : parameters)
    for (double& x : side) x = in.number();
  if (kind == 0) Korvella_NTU_initializeGeometry(type0, n0, parameters[0], object);
  if (kind == 1) Korvella_NTU_initializeAlphaCorrelations(type0, n0, parameters[0], type1, n1, parameters[1], object);
  if (kind == 2)
    Korvella_NTU_initializePressureDropCorrelations(type0, n0, parameters[0], type1, n1, parameters[1], object);
}

constexpr int kMostProperties = 8;

void realMixture(Reader& in) {
  const int x1Id = in.integer(), x2Id = in.integer(), xaId = in.integer();
  const double xa[2] = {in.number(), in.number()};
  const double x1 = in.number(), x2 = in.number();
  const int nProps = in.byte() % (kMostProperties + 1);
  int ids[kMostProperties];
  for (int& id : ids) id = in.integer();
  double values[kMostProperties];
  Korvella_RealMixture_getMixtureProperties_x1x2xa(x1Id, x2Id, xaId, xa, g_moistAir, in.byte() % 2, x1, x2, nProps,
                                                   ids, values);
  Korvella_RealMixture_getModelProperty(g_moistAir, in.integer());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialised = [] {
    korvella::fuzz::silenceMessages();
    createObjects();
    std::atexit(destroyObjects);
    return true;
  }();
  (void)initialised;
  Reader in(data, size);
  const uint8_t choice = in.byte();
  void* ntu = g_ntu[(choice >> 2) % 3][(choice >> 4) % kTargets];
  switch (choice % 4) {
    case 0: compute(ntu, in); break;
    case 1: profile(ntu, in); break;
    case 2: setUp(ntu, in); break;
    default: realMixture(in); break;
  }
  return 0;
}
