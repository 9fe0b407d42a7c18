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

pthread_mutex_t g_mutexes[KORVELLA_MUTEX_COUNT] = {
#define KORVELLA_MUTEX_INIT(name, rank) PTHREAD_MUTEX_INITIALIZER,
    KORVELLA_MUTEX_LIST(KORVELLA_MUTEX_INIT)
#undef KORVELLA_MUTEX_INIT
};

// Diagnostic counts of outstanding holds; atomic so that contending threads do
// not race on them.
std::atomic<int> g_refCounts[KORVELLA_MUTEX_COUNT];

// Which of the calling thread's contexts holds each mutex. A plain mutex can be
// held by one context of a thread at most (a second context would deadlock), so
// one slot per mutex is enough and the record never allocates.
thread_local CallbackFunctions* t_holders[KORVELLA_MUTEX_COUNT];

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
  if (counter == 0) {
    pthread_mutex_lock(&g_mutexes[mutex]);
    t_holders[mutex] = context;
  }
  ++counter;
  g_refCounts[mutex].fetch_add(1, std::memory_order_relaxed);
}

void Korvella_releaseLock(CallbackFunctions* context, KorvellaMutex mutex) {
  int& counter = context->*kMutexInfo[mutex].counter;
  if (counter <= 0) return;  // unpaired release: never unlock what this context does not hold
  g_refCounts[mutex].fetch_sub(1, std::memory_order_relaxed);
  if (--counter == 0) {
    t_holders[mutex] = nullptr;
    pthread_mutex_unlock(&g_mutexes[mutex]);
  }
}

void Korvella_giveUpThreadHolds(KorvellaThreadHolds* saved) {
  for (int m = 0; m < KORVELLA_MUTEX_COUNT; ++m) {
    CallbackFunctions* holder = t_holders[m];
    saved->holder[m] = holder;
    saved->count[m] = 0;
    if (!holder) continue;
    int& counter = holder->*kMutexInfo[m].counter;
    saved->count[m] = counter;
    g_refCounts[m].fetch_sub(counter, std::memory_order_relaxed);
    counter = 0;
    t_holders[m] = nullptr;
    pthread_mutex_unlock(&g_mutexes[m]);
  }
}

void Korvella_restoreThreadHolds(const KorvellaThreadHolds* saved) {
  for (KorvellaMutex m : kLockOrder.order) {
    CallbackFunctions* holder = saved->holder[m];
    if (!holder || saved->count[m] <= 0) continue;
    pthread_mutex_lock(&g_mutexes[m]);
    t_holders[m] = holder;
    holder->*kMutexInfo[m].counter = saved->count[m];
    g_refCounts[m].fetch_add(saved->count[m], std::memory_order_relaxed);
  }
}

int Korvella_getRefCount(KorvellaMutex mutex) {
  return g_refCounts[mutex].load(std::memory_order_relaxed);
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
StackContext::StackContext() {
  CallbackFunctions_initialize(&context_);
  CallbackFunctions_setCallbackFunctions(&context_, nullptr, nullptr, nullptr, nullptr);
}
StackContext::~StackContext() { std::free(context_.cacheInstanceName); }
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
