// The per-call context every call chain carries: host message functions,
// instance name and one re-entrant hold counter per process-wide mutex.
#pragma once

#include "korvella/common.h"

#include <cstddef>

// Process-wide mutexes: name and rank in the one lock order of the library.
// A thread holding a mutex of some rank only takes mutexes of a higher rank
// (or ones its context already holds). Mutexes of equal rank are never nested.
#define KORVELLA_MUTEX_LIST(X) \
  X(lock_gas, 2)               \
  X(lock_liq, 2)               \
  X(lock_vle, 2)               \
  X(lock_realmixture, 2)       \
  X(lock_modelmap, 3)          \
  X(lock_ntu, 0)               \
  X(lock_modelmap_ntu, 1)      \
  X(lock_refprop, 4)           \
  X(lock_coolprop, 4)

enum KorvellaMutex : int {
#define KORVELLA_MUTEX_ENUM(name, rank) KORVELLA_MUTEX_##name,
  KORVELLA_MUTEX_LIST(KORVELLA_MUTEX_ENUM)
#undef KORVELLA_MUTEX_ENUM
      KORVELLA_MUTEX_COUNT
};

struct _CallbackFunctions;
typedef struct _CallbackFunctions CallbackFunctions;

struct _CallbackFunctions {
  TPrintFormatMessageFunction formatMessageFunction;
  TPrintFormatMessageFunction formatErrorFunction;
  TCustomErrorMessageFunction customMessageFunction;
  void* messageUserData;
  char* cacheInstanceName;
  int isTopLevelInstance;
  int lock_gas;
  int lock_liq;
  int lock_vle;
  int lock_realmixture;
  int lock_modelmap;
  int lock_ntu;
  int lock_modelmap_ntu;
  int lock_refprop;
  int lock_coolprop;
  int lock_multiflash;  // counter without a mutex; stays 0
  void (*destroy)(CallbackFunctions* context);
  int (*copyAllButLocks)(const CallbackFunctions* source, CallbackFunctions* target);
  void (*setName)(CallbackFunctions* context, const char* name);
  void (*setCallbackFunctions)(CallbackFunctions* context, TPrintFormatMessageFunction formatMessage,
                               TPrintFormatMessageFunction formatError,
                               TCustomErrorMessageFunction customFunction, void* userData);
};

CallbackFunctions* CallbackFunctions_construct();
void CallbackFunctions_initialize(CallbackFunctions* context);
void CallbackFunctions_destroy(CallbackFunctions* context);
void CallbackFunctions_clear(CallbackFunctions* context);
int CallbackFunctions_copyAllButLocks(const CallbackFunctions* source, CallbackFunctions* target);
void CallbackFunctions_setName(CallbackFunctions* context, const char* name);
void CallbackFunctions_setCallbackFunctions(CallbackFunctions* context,
                                            TPrintFormatMessageFunction formatMessage,
                                            TPrintFormatMessageFunction formatError,
                                            TCustomErrorMessageFunction customFunction,
                                            void* userData);

// A new heap context of a host object: the host's message functions (NULL
// ones take the process-wide functions) and its instance name (an empty one
// shows as "Unnamed instance", NULL gives none). NULL when out of memory.
CallbackFunctions* CallbackFunctions_constructForHost(TPrintFormatMessageFunction formatMessage,
                                                      TPrintFormatMessageFunction formatError,
                                                      TCustomErrorMessageFunction customFunction, void* userData,
                                                      const char* instanceName);

// The context's hold counter of a mutex.
int* CallbackFunctions_counter(CallbackFunctions* context, KorvellaMutex mutex);

// Re-entrant take and release: only the outermost take on a context locks, only
// the matching outermost release unlocks. Every take is paired with one release
// on every path out of the caller.
void Korvella_takeLock(CallbackFunctions* context, KorvellaMutex mutex);
void Korvella_releaseLock(CallbackFunctions* context, KorvellaMutex mutex);

// Holds of the calling thread, given up around a host call that may never
// return (a fatal message's error function may long-jump out).
struct KorvellaThreadHolds {
  CallbackFunctions* holder[KORVELLA_MUTEX_COUNT];
  int count[KORVELLA_MUTEX_COUNT];
  int messageHold;
};
// Unlocks every mutex the calling thread holds through any of its contexts and
// zeroes those contexts' counters, and lifts the thread's message hold (the
// scopes that set it are gone if the host long-jumps); what was held is
// written to saved.
void Korvella_giveUpThreadHolds(KorvellaThreadHolds* saved);
// Takes back what Korvella_giveUpThreadHolds gave up, in the lock order.
void Korvella_restoreThreadHolds(const KorvellaThreadHolds* saved);

// Number of outstanding holds of a mutex over all contexts; diagnostic only.
int Korvella_getRefCount(KorvellaMutex mutex);
#define KORVELLA_MUTEX_REFCOUNT_DECL(name, rank) int getRefCount_##name();
KORVELLA_MUTEX_LIST(KORVELLA_MUTEX_REFCOUNT_DECL)
#undef KORVELLA_MUTEX_REFCOUNT_DECL

// Instance identifiers shown as mediumPointerID in messages; -2 means no object.
int get_mediumPointer_ID();
void inc_mediumPointer_ID();
int getAndIncrease_mediumPointer_ID();
void reset_mediumPointer_ID();

#ifdef __cplusplus
namespace korvella {
// Scoped take of one mutex on a context.
class ContextLock {
 public:
  ContextLock(CallbackFunctions* context, KorvellaMutex mutex) : context_(context), mutex_(mutex) {
    Korvella_takeLock(context_, mutex_);
  }
  ~ContextLock() { Korvella_releaseLock(context_, mutex_); }
  ContextLock(const ContextLock&) = delete;
  ContextLock& operator=(const ContextLock&) = delete;

 private:
  CallbackFunctions* context_;
  KorvellaMutex mutex_;
};

// Above zero while the calling thread only tries states (a solver's trial
// steps): their failures are not the call's, so error, warning and log
// messages are dropped; fatal errors and debug traces still go out. Kept per
// thread, not per context: objects on two threads may share a host's
// context, and neither may silence the other.
inline thread_local int t_messageHold = 0;

// The fatal messages the calling thread has handed to a host: a caller that
// would add its own fatal message to a failure compares the count before and
// after, so a host that stops at the first hears the reason, not a summary.
inline thread_local unsigned t_fatalSaid = 0;

// Scoped hold of the calling thread's messages; holds nest.
class MessageHold {
 public:
  MessageHold() { ++t_messageHold; }
  ~MessageHold() { --t_messageHold; }
  MessageHold(const MessageHold&) = delete;
  MessageHold& operator=(const MessageHold&) = delete;
};

// A context on the stack for a call without an object, filled with the
// process-wide message functions.
class StackContext {
 public:
  StackContext();
  ~StackContext();
  StackContext(const StackContext&) = delete;
  StackContext& operator=(const StackContext&) = delete;
  CallbackFunctions* get() { return &context_; }
  operator CallbackFunctions*() { return &context_; }

 private:
  CallbackFunctions context_;
};
}  // namespace korvella
#endif
