// Call contexts, re-entrant locks, fatal messages that never return, and
// instance identifiers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csetjmp>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/callback_functions.h"
#include "foundation/message.h"
#include "korvella/library.h"
#include "support/recording_host.h"

using namespace korvella::test;

namespace {

// Another thread, with its own context, trying to take a mutex.
class OtherThread {
 public:
  // The thread starts inside the constructor and uses a context of its own. Holds are counted per
  // context, so with the holder's context the lock would be taken as a nested one and would not
  // wait. The lambda keeps the address of this object, which therefore must not move.
  explicit OtherThread(KorvellaMutex mutex)
      : thread_([this, mutex] {
          CallbackFunctions context;
          CallbackFunctions_initialize(&context);
          Korvella_takeLock(&context, mutex);
          acquired_ = true;
          Korvella_releaseLock(&context, mutex);
        }) {}
  // Joining waits until the thread has taken and released the mutex, so a test has to give the
  // mutex up before this object goes out of scope.
  ~OtherThread() { thread_.join(); }
  // Polls once per millisecond until the flag is set or the time is over. False means not yet: the
  // thread goes on waiting, and a later call can still return true.
  bool acquiredWithin(int milliseconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!acquired_ && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return acquired_;
  }

 private:
  // Declared before the thread, because members are initialized in this order and the thread
  // writes the flag as soon as it runs.
  std::atomic<bool> acquired_{false};
  std::thread thread_;
};

// The temporary is destroyed before the function returns, so its thread has ended and released the
// mutex by then.
bool freeForOthers(KorvellaMutex mutex) { return OtherThread(mutex).acquiredWithin(10000); }

// A new context starts with the empty handlers instead of null pointers, without a name, and with
// a hold count of zero for every mutex.
TEST(Contexts, NewContextDefaults) {
  CallbackFunctions* context = CallbackFunctions_construct();
  EXPECT_EQ(context->formatMessageFunction, &empty_message_handler_c);
  EXPECT_EQ(context->formatErrorFunction, &empty_message_handler_c);
  EXPECT_EQ(context->customMessageFunction, &empty_custom_message_handler_c);
  EXPECT_EQ(context->cacheInstanceName, nullptr);
  EXPECT_EQ(context->isTopLevelInstance, 1);
  for (int m = 0; m < KORVELLA_MUTEX_COUNT; ++m)
    EXPECT_EQ(*CallbackFunctions_counter(context, static_cast<KorvellaMutex>(m)), 0);
  EXPECT_EQ(context->lock_multiflash, 0);
  EXPECT_EQ(context->destroy, &CallbackFunctions_destroy);
  context->destroy(context);
}

// Setting the functions of one context also changes the process-wide format handler. A null error
// function leaves the context with the same value as the process-wide one, while a null custom
// function is stored as null.
TEST(Contexts, SetCallbackFunctionsUpdatesProcessWideDefaults) {
  MessageStateGuard guard;
  int userData = 0;
  CallbackFunctions* context = CallbackFunctions_construct();
  context->setCallbackFunctions(context, recordFormatMessage, nullptr, nullptr, &userData);
  EXPECT_EQ(context->formatMessageFunction, &recordFormatMessage);
  EXPECT_EQ(Korvella_globalFormatMessage, &recordFormatMessage);
  EXPECT_EQ(context->formatErrorFunction, Korvella_globalFormatError);
  EXPECT_EQ(context->customMessageFunction, nullptr);
  EXPECT_EQ(context->messageUserData, nullptr);  // the given data is not used
  context->destroy(context);
}

TEST(Contexts, CopyAllButLocksAndNames) {
  CallbackFunctions* source = CallbackFunctions_construct();
  CallbackFunctions* target = CallbackFunctions_construct();
  source->setName(source, "source");
  source->customMessageFunction = recordCustom;
  // Gives the source a real hold. Copying its count would make the target believe that it holds a
  // mutex it never took.
  Korvella_takeLock(source, KORVELLA_MUTEX_lock_vle);
  target->lock_vle = 0;
  EXPECT_EQ(target->copyAllButLocks(source, target), 1);
  EXPECT_STREQ(target->cacheInstanceName, "source");
  // The name is a copy of its own, so both contexts can be destroyed independently.
  EXPECT_NE(target->cacheInstanceName, source->cacheInstanceName);
  EXPECT_EQ(target->customMessageFunction, &recordCustom);
  EXPECT_EQ(target->lock_vle, 0);
  Korvella_releaseLock(source, KORVELLA_MUTEX_lock_vle);

  // Without a target nothing can be done and the result is 0. Without a source the result is 2,
  // and the target goes back to its defaults, name and handlers included.
  EXPECT_EQ(CallbackFunctions_copyAllButLocks(source, nullptr), 0);
  EXPECT_EQ(CallbackFunctions_copyAllButLocks(nullptr, target), 2);
  EXPECT_EQ(target->cacheInstanceName, nullptr);
  EXPECT_EQ(target->customMessageFunction, &empty_custom_message_handler_c);

  target->setName(target, "");
  EXPECT_STREQ(target->cacheInstanceName, "");
  target->setName(target, nullptr);
  EXPECT_EQ(target->cacheInstanceName, nullptr);
  source->destroy(source);
  target->destroy(target);
}

// Two counts are followed: the one in the context and the one from getRefCount. The second is
// compared with its value at the start, so the test needs no zero there.
TEST(Locks, ReentrantOnOneContextLocksOnce) {
  CallbackFunctions context;
  CallbackFunctions_initialize(&context);
  const int before = getRefCount_lock_modelmap();
  Korvella_takeLock(&context, KORVELLA_MUTEX_lock_modelmap);
  {
    korvella::ContextLock inner(&context, KORVELLA_MUTEX_lock_modelmap);  // nested call
    EXPECT_EQ(context.lock_modelmap, 2);
    EXPECT_EQ(getRefCount_lock_modelmap(), before + 2);
  }
  EXPECT_EQ(context.lock_modelmap, 1);
  {
    OtherThread other(KORVELLA_MUTEX_lock_modelmap);
    // The nested guard has already been released here, yet the outer hold still keeps the other
    // thread out.
    EXPECT_FALSE(other.acquiredWithin(100));
    // Has to happen inside this block, because the destructor of the other thread's object waits
    // for its turn at the mutex.
    Korvella_releaseLock(&context, KORVELLA_MUTEX_lock_modelmap);
    EXPECT_TRUE(other.acquiredWithin(10000));
  }
  EXPECT_EQ(context.lock_modelmap, 0);
  EXPECT_EQ(getRefCount_lock_modelmap(), before);
}

// Four threads make 2000 rounds each, so the counter must end at 8000. It is a plain long on
// purpose of the check: without mutual exclusion, increments could be lost.
TEST(Locks, ThreadsContendingKeepMutualExclusion) {
  std::atomic<int> inside{0};
  std::atomic<int> maxInside{0};
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      CallbackFunctions context;
      CallbackFunctions_initialize(&context);
      for (int i = 0; i < 2000; ++i) {
        // The threads take the two mutexes in the same order, so none can hold one while waiting
        // for a thread that holds the other.
        korvella::ContextLock outer(&context, KORVELLA_MUTEX_lock_vle);
        korvella::ContextLock nested(&context, KORVELLA_MUTEX_lock_vle);
        korvella::ContextLock registry(&context, KORVELLA_MUTEX_lock_modelmap);
        int now = ++inside;
        int seen = maxInside.load();
        // Raises the maximum without a lock. A failed exchange loads the current maximum into
        // seen, and the loop ends once that is not smaller than now.
        while (now > seen && !maxInside.compare_exchange_weak(seen, now)) {
        }
        ++counter;
        --inside;
      }
      EXPECT_EQ(context.lock_vle, 0);
      EXPECT_EQ(context.lock_modelmap, 0);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 8000);
  EXPECT_EQ(maxInside.load(), 1);
}

// Threads that found the mutex held sleep on it; giving it up must wake each
// of them in turn, not only the first (a waiter that takes it must leave it
// marked contended for the others).
TEST(Locks, EverySleepingWaiterGetsTheMutex) {
  CallbackFunctions context;
  CallbackFunctions_initialize(&context);
  Korvella_takeLock(&context, KORVELLA_MUTEX_lock_liq);
  std::vector<std::unique_ptr<OtherThread>> waiters;
  // The objects are held by pointer because their threads keep their address, and the vector may
  // move its elements while it grows.
  for (int t = 0; t < 4; ++t) waiters.push_back(std::make_unique<OtherThread>(KORVELLA_MUTEX_lock_liq));
  // Besides proving that the mutex is held, the 50 ms waits give the threads time to arrive and go
  // to sleep on it.
  for (auto& waiter : waiters) EXPECT_FALSE(waiter->acquiredWithin(50));
  Korvella_releaseLock(&context, KORVELLA_MUTEX_lock_liq);
  for (auto& waiter : waiters) EXPECT_TRUE(waiter->acquiredWithin(10000));
  // Joins the four threads, so the last check does not compete with any of them.
  waiters.clear();
  EXPECT_TRUE(freeForOthers(KORVELLA_MUTEX_lock_liq));
}

// A host error function that never returns, as a Modelica tool's does.
std::jmp_buf g_hostJump;
int g_fatalCalls = 0;
// Leaves through longjmp, so the library function that called it is never returned to and cannot
// tidy up afterwards.
int longJumpingError(const char*, ...) {
  ++g_fatalCalls;
  std::longjmp(g_hostJump, 1);
}

// Returns to the library like an ordinary function. The checks run inside the callback because the
// counts are restored after it.
int countingError(const char*, ...) {
  ++g_fatalCalls;
  // While the host runs, the thread holds nothing.
  EXPECT_EQ(getRefCount_lock_vle(), 0);
  EXPECT_EQ(getRefCount_lock_coolprop(), 0);
  return 0;
}

// The error is raised on the inner context while the outer one also holds a mutex, twice. Both
// must be free after the jump, so the holds have to be given up before the host function is
// called, and not just those of the context that was passed in.
TEST(Locks, FatalMessageThatLongJumpsLeavesNothingLocked) {
  MessageStateGuard guard;
  CallbackFunctions* outer = CallbackFunctions_construct();  // an object's context
  CallbackFunctions* inner = CallbackFunctions_construct();  // a nested call's context
  outer->setCallbackFunctions(outer, nullptr, longJumpingError, nullptr, nullptr);
  inner->setCallbackFunctions(inner, nullptr, longJumpingError, nullptr, nullptr);
  g_fatalCalls = 0;
  // The locks are taken by plain calls and not by ContextLock objects, since jumping over
  // destructors that still have to run is undefined in C++. Neither pointer changes after setjmp,
  // so both can be read after the jump.
  if (setjmp(g_hostJump) == 0) {
    Korvella_takeLock(outer, KORVELLA_MUTEX_lock_vle);
    Korvella_takeLock(outer, KORVELLA_MUTEX_lock_vle);
    Korvella_takeLock(inner, KORVELLA_MUTEX_lock_modelmap);
    Korvella_fatal_error_message_function(inner, "f", -2, "the host ends the step\n");
    FAIL() << "the host function should not have returned";
  }
  EXPECT_EQ(g_fatalCalls, 1);
  EXPECT_EQ(outer->lock_vle, 0);
  EXPECT_EQ(inner->lock_modelmap, 0);
  // Another thread's call proceeds.
  EXPECT_TRUE(freeForOthers(KORVELLA_MUTEX_lock_vle));
  EXPECT_TRUE(freeForOthers(KORVELLA_MUTEX_lock_modelmap));
  outer->destroy(outer);
  inner->destroy(inner);
}

// Holds one mutex once and another twice. After the host function returns, the same counts must be
// back, or the caller's releases would no longer match its takes.
TEST(Locks, FatalMessageThatReturnsRestoresHolds) {
  MessageStateGuard guard;
  CallbackFunctions* context = CallbackFunctions_construct();
  context->setCallbackFunctions(context, nullptr, countingError, nullptr, nullptr);
  g_fatalCalls = 0;
  Korvella_takeLock(context, KORVELLA_MUTEX_lock_vle);
  Korvella_takeLock(context, KORVELLA_MUTEX_lock_coolprop);
  Korvella_takeLock(context, KORVELLA_MUTEX_lock_coolprop);
  Korvella_fatal_error_message_function(context, "f", -2, "x\n");
  EXPECT_EQ(g_fatalCalls, 1);
  EXPECT_EQ(context->lock_coolprop, 2);
  EXPECT_EQ(context->lock_vle, 1);
  EXPECT_EQ(getRefCount_lock_coolprop(), 2);
  Korvella_releaseLock(context, KORVELLA_MUTEX_lock_coolprop);
  Korvella_releaseLock(context, KORVELLA_MUTEX_lock_coolprop);
  Korvella_releaseLock(context, KORVELLA_MUTEX_lock_vle);
  // Another thread getting the mutex shows that the restored holds were fully released, not only
  // that the counts look right.
  EXPECT_TRUE(freeForOthers(KORVELLA_MUTEX_lock_coolprop));
  EXPECT_TRUE(freeForOthers(KORVELLA_MUTEX_lock_vle));
  context->destroy(context);
}

// The first call returns the number from before its increase, so the next read is already higher.
// Only the order is checked, not the distance.
TEST(InstanceIds, IncreaseWithCreationOrder) {
  int first = getAndIncrease_mediumPointer_ID();
  int second = get_mediumPointer_ID();
  inc_mediumPointer_ID();
  int third = get_mediumPointer_ID();
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
}

}  // namespace
