// Message functions of one call lent to a context the library keeps.
#pragma once

#include "foundation/callback_functions.h"

namespace korvella {

// A context the library keeps beyond one call (the cache a shared model
// serves calls by medium name with) was filled when it was made, from
// whichever caller built the model: possibly an object long destroyed, whose
// host function and user data are gone. For the span of one call it reports
// through the message functions and instance name of the call's context;
// its lock counters stay its own. Allocates nothing.
class CallMessages {
 public:
  CallMessages(CallbackFunctions* kept, const CallbackFunctions* call);
  ~CallMessages();
  CallMessages(const CallMessages&) = delete;
  CallMessages& operator=(const CallMessages&) = delete;

 private:
  CallbackFunctions* kept_;
  TPrintFormatMessageFunction formatMessage_ = nullptr;
  TPrintFormatMessageFunction formatError_ = nullptr;
  TCustomErrorMessageFunction custom_ = nullptr;
  void* userData_ = nullptr;
  char* name_ = nullptr;
};

}  // namespace korvella
