// The VLE object record: layout of its arrays, markers, flags, invalidation,
// contexts and release.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>

#include "foundation/external_object.h"
#include "vlefluid/core/vlefluid_mixture_cache.h"

namespace {

// Checks the bookkeeping of a VLE cache record without computing a fluid property: each test
// builds records, writes fields directly or through one library call, and reads the raw fields
// back. Most tests hold the record in a CachePtr from makeCache, which ends its life through the
// record's own destroy pointer; the retire test handles a raw pointer instead. The markers
// KORVELLA_NOT_COMPUTED and -1 carry much of the checking, since they show which fields a call
// reached and which it left alone. The last test needs no record and works on bare
// KorvellaFullState values over stack arrays.
struct CacheDeleter {
  void operator()(VLEFluidMixtureCache* cache) const { cache->destroy(cache); }
};
using CachePtr = std::unique_ptr<VLEFluidMixtureCache, CacheDeleter>;

// The component count goes in twice, and the 7 is the medium pointer ID that the first test reads
// back.
CachePtr makeCache(int nc) { return CachePtr(VLEFluidMixtureCache_construct_CPP(nullptr, nc, nc, 7)); }

void expectFullStateScalars(const KorvellaFullState& s, double value) {
  // Exact comparison is right here, because the markers are stored and never calculated. A scalar
  // added to the state is checked only if it is also listed here.
  const double scalars[] = {s.d,     s.h, s.p,     s.s,     s.T,      s.M,          s.cp,
                            s.cv,    s.beta, s.kappa, s.w,  s.gamma, s.eta, s.lambda,
                            s.drhodp_hxi, s.drhodh_pxi};
  for (double v : scalars) EXPECT_EQ(v, value);
}

TEST(VLEFluidCache, FreshPureCacheHasNoArraysAndDefaultFlags) {
  CachePtr cache = makeCache(1);
  EXPECT_EQ(cache->magicNumber, KORVELLA_OBJECT_ALIVE);
  EXPECT_EQ(cache->objectKind, KORVELLA_OBJECT_VLEFLUID);
  EXPECT_EQ(cache->mediumPointerID, 7);
  EXPECT_EQ(cache->ownsCallbackFunctions, 1);
  EXPECT_NE(cache->callbackFunctions, nullptr);
  EXPECT_EQ(cache->validityLevel, 0);
  EXPECT_EQ(cache->twoPhase, 0);
  EXPECT_EQ(cache->arrayBlock, nullptr);
  for (const KorvellaFullState* s : {&cache->state, &cache->state_liq, &cache->state_vap,
                                     &cache->state_l_bubble, &cache->state_v_dew,
                                     &cache->state_ccb, &cache->state_cct, &cache->state_extra}) {
    expectFullStateScalars(*s, KORVELLA_NOT_COMPUTED);
    EXPECT_EQ(s->x, nullptr);
    EXPECT_EQ(s->xi, nullptr);
    EXPECT_EQ(s->drhodxi_ph, nullptr);
  }
  EXPECT_EQ(cache->xi_ldew, nullptr);
  EXPECT_EQ(cache->x_vbubble, nullptr);
  // Paired by position with the expected values below, so both lists must keep the same order; the
  // index printed on failure counts from 0 in this list.
  const unsigned char flags[] = {cache->interpolateTransportProperties,
                                 cache->computeTransportProperties,
                                 cache->derivativesRequested,
                                 cache->computeDrhodxi,
                                 cache->computeSurfaceTension,
                                 cache->computeVLEAdditionalProperties,
                                 cache->computeVLETransportProperties,
                                 cache->smoothDensity,
                                 cache->skipVLE};
  const unsigned char expected[] = {0, 1, 0, 1, 1, 0, 0, 0, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(flags[i], expected[i]) << "flag " << i;
  for (double v : cache->saturationDerivatives) EXPECT_EQ(v, KORVELLA_NOT_COMPUTED);
  EXPECT_EQ(cache->q, KORVELLA_NOT_COMPUTED);
  EXPECT_EQ(cache->sigmac, KORVELLA_NOT_COMPUTED);
}

TEST(VLEFluidCache, MixtureArraysAreDisjointSlicesOfOneBlock) {
  const int nc = 3;
  CachePtr cache = makeCache(nc);
  ASSERT_NE(cache->arrayBlock, nullptr);
  // The order of this list is the layout under test: entry i must start at arrayBlock + i * nc.
  // With nc = 3, state.x is entry 4 and starts at element 12, and the 15 slices cover 45 doubles.
  // Moving a slice in the block means moving its entry here.
  const double* arrays[] = {cache->xi_ldew,          cache->xi_vbubble,        cache->x_ldew,
                            cache->x_vbubble,        cache->state.x,           cache->state.xi,
                            cache->state.drhodxi_ph, cache->state_liq.x,       cache->state_liq.xi,
                            cache->state_vap.x,      cache->state_vap.xi,      cache->state_l_bubble.x,
                            cache->state_l_bubble.xi, cache->state_v_dew.x,    cache->state_v_dew.xi};
  std::set<const double*> starts;
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(arrays[i], cache->arrayBlock + i * nc) << "slice " << i;
    for (int k = 0; k < nc; ++k) EXPECT_EQ(arrays[i][k], KORVELLA_NOT_COMPUTED);
    starts.insert(arrays[i]);
  }
  EXPECT_EQ(starts.size(), 15u);
  // Among the phase states the mass fraction derivatives have no slice, so the pointer stays null
  // even for a mixture.
  EXPECT_EQ(cache->state_liq.drhodxi_ph, nullptr);
}

TEST(VLEFluidCache, InvalidationsMarkOnlyTheirFields) {
  CachePtr cache = makeCache(2);
  // Recognisable values go in first, so that a field left alone can be told from one that was
  // reset.
  cache->state.M = 0.044;
  cache->state.xi[0] = 0.3;
  cache->state.x[0] = 0.2;
  cache->state_l_bubble.w = 300;
  cache->state_liq.eta = 1e-4;
  cache->validityLevel = 4;
  VLEFluidMixtureCache_invalidateCache_properties(cache.get());
  EXPECT_EQ(cache->state.d, -1);
  EXPECT_EQ(cache->state.T, -1);
  EXPECT_EQ(cache->state.lambda, -1);
  EXPECT_EQ(cache->state.drhodxi_ph[1], -1);
  EXPECT_EQ(cache->q, -1);
  EXPECT_EQ(cache->sigma, -1);
  EXPECT_EQ(cache->iterationStart[2], -1);
  // Only some of the iteration starts are reset: entry 2 became -1 while entry 1 still holds its
  // marker from construction.
  EXPECT_EQ(cache->iterationStart[1], KORVELLA_NOT_COMPUTED);
  EXPECT_EQ(cache->state.M, 0.044);
  EXPECT_EQ(cache->state.xi[0], 0.3);
  EXPECT_EQ(cache->state.x[0], 0.2);
  // Resetting the properties does not lower the level; code that relies on the level has to change
  // it separately.
  EXPECT_EQ(cache->validityLevel, 4);

  VLEFluidMixtureCache_invalidateCache_saturationProperties(cache.get());
  EXPECT_EQ(cache->state_l_bubble.p, -1);
  // Unlike the first call, which kept the molar mass and composition of the main state, this one
  // resets both in the saturation states.
  EXPECT_EQ(cache->state_v_dew.M, -1);
  EXPECT_EQ(cache->state_v_dew.xi[1], -1);
  EXPECT_EQ(cache->state_l_bubble.w, 300);  // w, gamma, eta, lambda are not touched
  VLEFluidMixtureCache_invalidateCache_mixtureVLEProperties(cache.get());
  EXPECT_EQ(cache->state_vap.kappa, -1);
  EXPECT_EQ(cache->state_liq.x[0], -1);
  EXPECT_EQ(cache->state_liq.eta, 1e-4);
}

TEST(VLEFluidCache, ContextsAreCopiedOrBorrowed) {
  // The host context must outlive the borrowing cache below, so it is created outside both blocks
  // and destroyed last.
  CallbackFunctions* host = CallbackFunctions_construct();
  host->setName(host, "pipe.medium");
  {
    CachePtr copying = makeCache(1);
    CallbackFunctions* own = copying->callbackFunctions;
    VLEFluidMixtureCache_setMessageFunctions_Class(copying.get(), host, true);
    // With true the cache keeps its own context object and takes over the contents, here the name,
    // so the pointer must not change.
    EXPECT_EQ(copying->callbackFunctions, own);
    EXPECT_STREQ(own->cacheInstanceName, "pipe.medium");
    EXPECT_EQ(copying->ownsCallbackFunctions, 1);
  }
  {
    CachePtr borrowing = makeCache(2);
    VLEFluidMixtureCache_setMessageFunctions_Class(borrowing.get(), host, false);
    EXPECT_EQ(borrowing->callbackFunctions, host);
    // Clearing the ownership mark is what keeps the cache's destruction from releasing the host's
    // context.
    EXPECT_EQ(borrowing->ownsCallbackFunctions, 0);
  }
  // Destroying the borrowing cache left the host's context intact.
  EXPECT_STREQ(host->cacheInstanceName, "pipe.medium");
  host->destroy(host);
}

TEST(VLEFluidCache, ClearReleasesOwnedPartsAndRetireQuarantines) {
  // A raw pointer is used because retire already ends this record's life; a CachePtr would call
  // destroy on it again at the end of the scope.
  VLEFluidMixtureCache* cache = VLEFluidMixtureCache_construct_CPP(nullptr, 2, 2, 1);
  cache->auxCache1 = VLEFluidMixtureCache_construct_CPP(nullptr, 1, 1, 2);
  cache->nSubCaches = 2;
  // calloc leaves slot 0 null, so the release has to cope with an empty slot as well as a filled
  // one.
  cache->subCaches = static_cast<VLEFluidMixtureCache**>(calloc(2, sizeof(VLEFluidMixtureCache*)));
  cache->subCaches[1] = VLEFluidMixtureCache_construct_CPP(nullptr, 1, 1, 3);
  cache->nPerformanceCounters = 2;
  cache->performanceCounters = static_cast<int*>(calloc(2, sizeof(int)));
  VLEFluidMixtureCache_retire(cache);
  // The record stays readable: the check sees a destroyed object.
  EXPECT_EQ(cache->magicNumber, KORVELLA_OBJECT_DESTROYED);
  EXPECT_EQ(Korvella_classifyObject(cache, KORVELLA_OBJECT_VLEFLUID), KORVELLA_OBJECT_DELETED);
  EXPECT_TRUE(Korvella_isQuarantined(KORVELLA_OBJECT_VLEFLUID, cache));
  EXPECT_EQ(cache->auxCache1, nullptr);
  EXPECT_EQ(cache->subCaches, nullptr);
  EXPECT_EQ(cache->performanceCounters, nullptr);
  EXPECT_EQ(cache->arrayBlock, nullptr);
  EXPECT_EQ(cache->state.xi, nullptr);
  EXPECT_EQ(cache->callbackFunctions, nullptr);
  // Flushing comes last because the checks above still read through the pointer.
  Korvella_flushQuarantine(KORVELLA_OBJECT_VLEFLUID);
}

TEST(VLEFluidCache, RequestsSwitchStepsOnAndLowerTheLevel) {
  struct Case {
    void (*request)(VLEFluidMixtureCache*);
    // Level expected after a request made at level 4.
    int level;
  };
  const Case cases[] = {{VLEFluidMixtureCache_requestDerivatives, 1},
                        {VLEFluidMixtureCache_requestTransportProperties, 3},
                        {VLEFluidMixtureCache_requestVLEAdditionalProperties, 1},
                        {VLEFluidMixtureCache_requestVLETransportProperties, 1}};
  for (const Case& c : cases) {
    CachePtr cache = makeCache(1);
    // This flag is on in a fresh record. Left on, the transport request would find nothing to
    // switch and the level would stay 4 instead of falling to 3.
    cache->computeTransportProperties = 0;
    cache->validityLevel = 4;
    c.request(cache.get());
    EXPECT_EQ(cache->validityLevel, c.level);
    // A flag already on costs nothing the second time.
    cache->validityLevel = 4;
    c.request(cache.get());
    EXPECT_EQ(cache->validityLevel, 4);
  }
}

TEST(VLEFluidCache, FullStateHelpers) {
  // Room for three arrays of three components each.
  double block[9];
  KorvellaFullState a, b;
  // The return value counts the arrays placed, not the doubles: 3 here for nine doubles, 1 below
  // for two.
  EXPECT_EQ(KorvellaFullState_initialize(&a, true, true, true, block, 3), 3u);
  EXPECT_EQ(a.x, block);
  EXPECT_EQ(a.xi, block + 3);
  EXPECT_EQ(a.drhodxi_ph, block + 6);
  double small[2];
  // An array that is not wanted takes no room, so xi starts at the head of the storage.
  EXPECT_EQ(KorvellaFullState_initialize(&b, true, false, false, small, 2), 1u);
  EXPECT_EQ(b.x, nullptr);
  EXPECT_EQ(b.xi, small);
  KorvellaFullState_fill(&a, false, false, false, 3, 5.0);
  // Element 8 is the last one of drhodxi_ph (6 + 2), so the fill reached the third array although
  // all three switches were false.
  EXPECT_EQ(block[8], 5.0);
  EXPECT_EQ(a.kappa, 5.0);
  // The count of 2 fits the smaller target, and a null array in the target stays null even though
  // the source has one.
  KorvellaFullState_copy(&b, false, false, false, 2, &a);
  EXPECT_EQ(b.xi, small);  // arrays keep their own storage
  EXPECT_EQ(small[1], 5.0);
  EXPECT_EQ(b.x, nullptr);
  EXPECT_EQ(b.lambda, 5.0);
}

}  // namespace
