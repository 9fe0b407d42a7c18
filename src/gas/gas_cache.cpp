/*
 * Creates, releases and keeps the failure record of the property cache that holds one gas state.
 * The field tables in the header drive construction: one pass adds up the array lengths, a second
 * hands out consecutive pieces of a single block, so the arrays live and die together. When a
 * state computation fails, its operation and inputs are stored, and a repeat can be recognised by
 * comparing against them. validityLevel tells how much of the cached state may be reused, and
 * failures and new derivative requests lower it.
 */
#include "gas/gas_cache.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/message.h"
#include "gas/gas_mixture_model.h"

// For N = 4 the lengths are 4, 3, 16, 9, 2 and 8 in the order of the cases. For N = 1 the reduced
// lengths are 0, not negative.
int GasCache_arrayLength(GasCacheArrayLength length, int N) {
  const int dry = N > 2 ? N - 2 : 0;
  switch (length) {
    case NC:
      return N;
    case NC1:
      return N > 1 ? N - 1 : 0;
    case NCNC:
      return N * N;
    case NC1NC1:
      return N > 1 ? (N - 1) * (N - 1) : 0;
    case NC2:
      return dry;
    case NC2NC:
      return dry * N;
  }
  return 0;
}

GasCache* GasCache_construct(int nc, GM_GasMixtureModel* model, CallbackFunctions* context) {
  const char* function = "GasCache_construct";
  if (!model) return nullptr;
  const int N = model->nc;
  // An nc below 2 passes for a medium of any size and stands for the default composition; the
  // arrays are sized by the model's count N regardless.
  if (nc >= 2 && nc != N) {
    KORVELLA_ERROR(context, function, -2,
                   "A gas object for %d components cannot be made for a medium of %d components.\n", nc, N);
    return nullptr;
  }
  auto* c = static_cast<GasCache*>(std::calloc(1, sizeof(GasCache)));
  size_t total = 0;
#define KORVELLA_GAS_CACHE_COUNT(name, length) \
  total += static_cast<size_t>(GasCache_arrayLength(length, N));
  KORVELLA_GAS_CACHE_ARRAYS(KORVELLA_GAS_CACHE_COUNT)
#undef KORVELLA_GAS_CACHE_COUNT
  double* block = static_cast<double*>(std::malloc((total ? total : 1) * sizeof(double)));
  CallbackFunctions* own = CallbackFunctions_construct();
  // The three allocations are tested together, so whichever succeeded must be given back; free
  // accepts NULL, but own needs its test.
  if (!c || !block || !own) {
    std::free(c);
    std::free(block);
    if (own) own->destroy(own);
    KORVELLA_ERROR(context, function, -2, "Out of memory creating a gas object.\n");
    return nullptr;
  }
  c->arrayBlock = block;
  for (size_t i = 0; i < total; ++i) block[i] = GAS_NOT_COMPUTED;
  double* next = block;
// Must walk the same table with the same N as the count above, or the pieces would overrun the
// block. An array of length 0 gets the address of the next one and must not be read.
#define KORVELLA_GAS_CACHE_PLACE(name, length) \
  c->name = next;                              \
  next += GasCache_arrayLength(length, N);
  KORVELLA_GAS_CACHE_ARRAYS(KORVELLA_GAS_CACHE_PLACE)
#undef KORVELLA_GAS_CACHE_PLACE
#define KORVELLA_GAS_CACHE_INIT(name) c->name = GAS_NOT_COMPUTED;
  KORVELLA_GAS_CACHE_SCALARS(KORVELLA_GAS_CACHE_INIT)
#undef KORVELLA_GAS_CACHE_INIT

  c->header.magicNumber = KORVELLA_OBJECT_ALIVE;
  c->header.objectKind = KORVELLA_OBJECT_GAS;
  c->header.cModel = model;
  c->header.mediumPointerID = getAndIncrease_mediumPointer_ID();
  c->model = model;
  c->nc = nc;
  c->computeTransportProperties = 1;
  c->heatCapacityDerivativesAvailable = 1;
  c->transportDerivativesAvailable = 1;
  c->validityLevel = -1;
  c->xiSat = 0.0;
  // Without a caller's context the cache keeps the functions as CallbackFunctions_construct made
  // them.
  if (context) context->copyAllButLocks(context, own);
  c->header.callbackFunctions = own;
  c->header.ownsCallbackFunctions = 1;
  // Runs last because it writes into the cache, which needs its arrays, model and flags in place;
  // the null composition selects the default one.
  model->operations.computeMixtureProperties_xi(nullptr, c, model);
  c->YReference = model->condensingIndex >= 0 ? model->hAtTriplePoint[model->condensingIndex] : -1.0;
  return c;
}

// Safe to repeat, since each released pointer is cleared. The array names must be cleared too, as
// they point into the freed block.
void GasCache_releaseContents(GasCache* c) {
  if (!c) return;
  if (c->header.ownsCallbackFunctions && c->header.callbackFunctions)
    c->header.callbackFunctions->destroy(c->header.callbackFunctions);
  c->header.callbackFunctions = nullptr;
  c->header.ownsCallbackFunctions = 0;
  std::free(c->arrayBlock);
  c->arrayBlock = nullptr;
#define KORVELLA_GAS_CACHE_FORGET(name, length) c->name = nullptr;
  KORVELLA_GAS_CACHE_ARRAYS(KORVELLA_GAS_CACHE_FORGET)
#undef KORVELLA_GAS_CACHE_FORGET
}

void GasCache_destroy(GasCache* c) {
  if (!c) return;
  GasCache_releaseContents(c);
  std::free(c);
}

// Count may be at most N - 1, the length of failedXi. The input rule flag is reset here, so a
// caller that wants it set has to do so afterwards.
void GasCache_markFailedInputs(GasCache* c, GasStateKind kind, double a, double b, double cc,
                               const double* composition, int count) {
  c->stateFailed = 1;
  c->failedByInputRule = 0;
  c->failedKind = kind;
  c->failedA = a;
  c->failedB = b;
  c->failedC = cc;
  const int n = composition ? count : 0;
  for (int i = 0; i < n; ++i) c->failedXi[i] = composition[i];
  c->validityLevel = -1;
  // No value of the failed computation may be taken for a state.
  c->T = c->p = c->h = c->s = c->d = -1.0;
}

// With no operation recorded, a later call of a real operation cannot match this failure and is
// computed.
void GasCache_markRefused(GasCache* c) {
  GasCache_markFailedInputs(c, GAS_STATE_NONE, NAN, NAN, NAN, nullptr, 0);
}

// Two-input form: the third input is stored as 0, and the comparison in GasCache_isSameFailure
// passes the same 0. With nc 1 no fractions are stored.
void GasCache_markFailed(GasCache* c, GasStateKind kind, double a, double b, const double* xi) {
  GasCache_markFailedInputs(c, kind, a, b, 0.0, xi, c->nc >= 2 ? c->nc - 1 : 0);
}

namespace {
// Equal, or both not a number: a repeated NaN input is the same failure.
bool sameInput(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
}  // namespace

// Inputs must match exactly, without a tolerance, so a slightly changed input is computed anew.
int GasCache_isSameFailedInputs(const GasCache* c, GasStateKind kind, double a, double b, double cc,
                                const double* composition, int count) {
  if (!c->stateFailed || c->failedKind != kind) return 0;
  if (!sameInput(a, c->failedA) || !sameInput(b, c->failedB) || !sameInput(cc, c->failedC)) return 0;
  const int n = composition ? count : 0;
  for (int i = 0; i < n; ++i)
    if (!sameInput(composition[i], c->failedXi[i])) return 0;
  return 1;
}

int GasCache_isSameFailure(const GasCache* c, GasStateKind kind, double a, double b, const double* xi) {
  return GasCache_isSameFailedInputs(c, kind, a, b, 0.0, xi, c->nc >= 2 ? c->nc - 1 : 0);
}

// The stored inputs can stay, because they are compared only while stateFailed is set.
void GasCache_clearFailure(GasCache* c) {
  c->stateFailed = 0;
  c->failedKind = GAS_STATE_NONE;
}

// Levels 1 to 3 drop to 0, since those steps ran without derivatives; a new or failed cache stays
// at -1. Later requests return at once and keep the cached state.
void GasCache_requestDerivatives(GasCache* c) {
  if (c->computeDerivatives) return;
  c->computeDerivatives = 1;
  if (c->validityLevel > 0) c->validityLevel = 0;
}
