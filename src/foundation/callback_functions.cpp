#include "foundation/callback_functions.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "foundation/globals.h"
#include "foundation/message.h"

namespace {

struct MutexInfo {
  int CallbackFunctions::*counter;
  int rank;
};

constexpr MutexInfo kMutexInfo[KORVELLA_MUTEX_COUNT] = {
#define KORVELLA_MUTEX_INFO(name, rank) {&CallbackFunctions::name, rank},
    KORVELLA_MUTEX_LIST(KORVELLA_MUTEX_INFO)
#undef KORVELLA_MUTEX_INFO
};

// One cache line per process-wide mutex: the lock word, which thread holds
// it and through which of its contexts, and a diagnostic count of
// outstanding holds. Only the holding thread writes the last three, and only
// while it holds the mutex, so plain (relaxed) reads and writes lose no
// update; they are atomic so that another thread asking whether it holds the
// mutex reads a whole value. A by-name call takes and gives up a mutex every
// time: this keeps that to two locked instructions and one line, without the
// general mutex's type and owner bookkeeping.
struct alignas(64) MutexRecord {
  // 0 free, 1 held, 2 held with (possibly) a thread waiting; waiters sleep
  // on the word itself.
  std::atomic<int> state{0};
  std::atomic<pthread_t> owner{};
  // A plain mutex can be held by one context of a thread at most (a second
  // context would deadlock), so one holder per mutex is enough.
  std::atomic<CallbackFunctions*> holder{nullptr};
  std::atomic<int> holds{0};
};
MutexRecord g_mutexes[KORVELLA_MUTEX_COUNT];

void addHolds(MutexRecord& m, int n) {
  m.holds.store(m.holds.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

// The context through which the calling thread holds m, or NULL.
CallbackFunctions* heldBy(const MutexRecord& m) {
  CallbackFunctions* holder = m.holder.load(std::memory_order_relaxed);
  return holder && pthread_equal(m.owner.load(std::memory_order_relaxed), pthread_self()) ? holder : nullptr;
}

// Taken with one exchange when free; a thread that finds it held marks it
// contended and sleeps until it is given up.
__attribute__((noinline)) void lockContended(MutexRecord& m, int seen) {
  if (seen != 2) seen = m.state.exchange(2, std::memory_order_acquire);
  while (seen != 0) {
    m.state.wait(2, std::memory_order_relaxed);
    seen = m.state.exchange(2, std::memory_order_acquire);
  }
}

void lockFor(MutexRecord& m, CallbackFunctions* context) {
  int seen = 0;
  if (!m.state.compare_exchange_strong(seen, 1, std::memory_order_acquire, std::memory_order_relaxed))
    lockContended(m, seen);
  m.owner.store(pthread_self(), std::memory_order_relaxed);
  m.holder.store(context, std::memory_order_relaxed);
}

void unlock(MutexRecord& m) {
  m.holder.store(nullptr, std::memory_order_relaxed);
  m.owner.store(pthread_t{}, std::memory_order_relaxed);
  if (m.state.exchange(0, std::memory_order_release) == 2) m.state.notify_one();
}

std::atomic<int> g_mediumPointerID{0};

// The order in which given-up holds are taken back: by rank, then by number.
struct LockOrder {
  KorvellaMutex order[KORVELLA_MUTEX_COUNT];
  constexpr LockOrder() : order() {
    for (int i = 0; i < KORVELLA_MUTEX_COUNT; ++i) order[i] = static_cast<KorvellaMutex>(i);
    for (int i = 1; i < KORVELLA_MUTEX_COUNT; ++i)
      for (int j = i; j > 0 && kMutexInfo[order[j]].rank < kMutexInfo[order[j - 1]].rank; --j) {
        KorvellaMutex t = order[j];
        order[j] = order[j - 1];
        order[j - 1] = t;
      }
  }
};
constexpr LockOrder kLockOrder;

void setDefaults(CallbackFunctions* context) {
  context->formatMessageFunction = empty_message_handler_c;
  context->formatErrorFunction = empty_message_handler_c;
  context->customMessageFunction = empty_custom_message_handler_c;
  context->messageUserData = nullptr;
  context->cacheInstanceName = nullptr;
  context->isTopLevelInstance = 1;
  for (const MutexInfo& info : kMutexInfo) context->*info.counter = 0;
  context->lock_multiflash = 0;
  context->destroy = CallbackFunctions_destroy;
  context->copyAllButLocks = CallbackFunctions_copyAllButLocks;
  context->setName = CallbackFunctions_setName;
  context->setCallbackFunctions = CallbackFunctions_setCallbackFunctions;
}

}  // namespace

CallbackFunctions* CallbackFunctions_construct() {
  auto* context = static_cast<CallbackFunctions*>(std::calloc(1, sizeof(CallbackFunctions)));
  if (context) setDefaults(context);
  return context;
}

void CallbackFunctions_initialize(CallbackFunctions* context) {
  if (context) setDefaults(context);
}

void CallbackFunctions_destroy(CallbackFunctions* context) {
  if (!context) return;
  std::free(context->cacheInstanceName);
  std::free(context);
}

void CallbackFunctions_clear(CallbackFunctions* context) {
  if (!context) return;
  std::free(context->cacheInstanceName);
  context->cacheInstanceName = nullptr;
}

int CallbackFunctions_copyAllButLocks(const CallbackFunctions* source, CallbackFunctions* target) {
  if (!target) return 0;
  if (!source) {
    std::free(target->cacheInstanceName);
    setDefaults(target);
    return 2;
  }
  target->formatMessageFunction = source->formatMessageFunction;
  target->formatErrorFunction = source->formatErrorFunction;
  target->customMessageFunction = source->customMessageFunction;
  target->messageUserData = source->messageUserData;
  char* name = Gb_strdup(source->cacheInstanceName);
  std::free(target->cacheInstanceName);
  target->cacheInstanceName = name;
  return 1;
}

void CallbackFunctions_setName(CallbackFunctions* context, const char* name) {
  if (!context) return;
  char* copy = Gb_strdup(name);
  std::free(context->cacheInstanceName);
  context->cacheInstanceName = copy;
}

void CallbackFunctions_setCallbackFunctions(CallbackFunctions* context,
                                            TPrintFormatMessageFunction formatMessage,
                                            TPrintFormatMessageFunction formatError,
                                            TCustomErrorMessageFunction customFunction,
                                            void* userData) {
  if (!context) return;
  // The functions of the last object created with host functions become the
  // default of every call without an object.
  // Other threads read and set the process-wide functions at the same time:
  // a given function is taken as given, not read back.
  if (formatMessage) Korvella_setGlobalFormatMessage(formatMessage);
  context->formatMessageFunction = formatMessage ? formatMessage : Korvella_getGlobalFormatMessage();
  if (formatError) Korvella_setGlobalFormatError(formatError);
  context->formatErrorFunction = formatError ? formatError : Korvella_getGlobalFormatError();
  if (customFunction) {
    context->customMessageFunction = customFunction;
    context->messageUserData = userData;
  } else {
    const KorvellaCustomMessage global = Korvella_getGlobalCustomMessage();
    context->customMessageFunction = global.function;
    context->messageUserData = global.userData;
  }
}

int* CallbackFunctions_counter(CallbackFunctions* context, KorvellaMutex mutex) {
  return &(context->*kMutexInfo[mutex].counter);
}

void Korvella_takeLock(CallbackFunctions* context, KorvellaMutex mutex) {
  int& counter = context->*kMutexInfo[mutex].counter;
  MutexRecord& m = g_mutexes[mutex];
  if (counter == 0) lockFor(m, context);
  ++counter;
  addHolds(m, 1);
}

void Korvella_releaseLock(CallbackFunctions* context, KorvellaMutex mutex) {
  int& counter = context->*kMutexInfo[mutex].counter;
  if (counter <= 0) return;  // unpaired release: never unlock what this context does not hold
  MutexRecord& m = g_mutexes[mutex];
  addHolds(m, -1);
  if (--counter == 0) unlock(m);
}

void Korvella_giveUpThreadHolds(KorvellaThreadHolds* saved) {
  saved->messageHold = korvella::t_messageHold;
  korvella::t_messageHold = 0;
  for (int i = 0; i < KORVELLA_MUTEX_COUNT; ++i) {
    MutexRecord& m = g_mutexes[i];
    CallbackFunctions* holder = heldBy(m);
    saved->holder[i] = holder;
    saved->count[i] = 0;
    if (!holder) continue;
    int& counter = holder->*kMutexInfo[i].counter;
    saved->count[i] = counter;
    addHolds(m, -counter);
    counter = 0;
    unlock(m);
  }
}

void Korvella_restoreThreadHolds(const KorvellaThreadHolds* saved) {
  korvella::t_messageHold = saved->messageHold;
  for (KorvellaMutex i : kLockOrder.order) {
    CallbackFunctions* holder = saved->holder[i];
    if (!holder || saved->count[i] <= 0) continue;
    MutexRecord& m = g_mutexes[i];
    lockFor(m, holder);
    holder->*kMutexInfo[i].counter = saved->count[i];
    addHolds(m, saved->count[i]);
  }
}

int Korvella_getRefCount(KorvellaMutex mutex) {
  return g_mutexes[mutex].holds.load(std::memory_order_relaxed);
}

#define KORVELLA_MUTEX_REFCOUNT_DEF(name, rank) \
  int getRefCount_##name() { return Korvella_getRefCount(KORVELLA_MUTEX_##name); }
KORVELLA_MUTEX_LIST(KORVELLA_MUTEX_REFCOUNT_DEF)
#undef KORVELLA_MUTEX_REFCOUNT_DEF

int get_mediumPointer_ID() { return g_mediumPointerID.load(std::memory_order_relaxed); }
void inc_mediumPointer_ID() { g_mediumPointerID.fetch_add(1, std::memory_order_relaxed); }
int getAndIncrease_mediumPointer_ID() {
  return g_mediumPointerID.fetch_add(1, std::memory_order_relaxed);
}
void reset_mediumPointer_ID() { g_mediumPointerID.store(0, std::memory_order_relaxed); }

namespace korvella {
// Every by-name call makes one: the process-wide functions are read straight
// in, without the general setter's branches for given ones.
StackContext::StackContext() {
  setDefaults(&context_);
  context_.formatMessageFunction = Korvella_getGlobalFormatMessage();
  context_.formatErrorFunction = Korvella_getGlobalFormatError();
  const KorvellaCustomMessage global = Korvella_getGlobalCustomMessage();
  context_.customMessageFunction = global.function;
  context_.messageUserData = global.userData;
}
StackContext::~StackContext() {
  if (context_.cacheInstanceName) std::free(context_.cacheInstanceName);
}
}  // namespace korvella

CallbackFunctions* CallbackFunctions_constructForHost(TPrintFormatMessageFunction formatMessage,
                                                      TPrintFormatMessageFunction formatError,
                                                      TCustomErrorMessageFunction customFunction, void* userData,
                                                      const char* instanceName) {
  CallbackFunctions* context = CallbackFunctions_construct();
  if (!context) return nullptr;
  context->setCallbackFunctions(context, formatMessage, formatError, customFunction, userData);
  if (instanceName) context->setName(context, *instanceName ? instanceName : "Unnamed instance");
  return context;
}
