/*
 * Exchanges the message fields of a kept context for those of a call on construction and puts them
 * back on destruction.
 */
#include "foundation/call_messages.h"

namespace korvella {

// With no call context, or the same one on both sides, kept_ stays null and both ends do nothing.
CallMessages::CallMessages(CallbackFunctions* kept, const CallbackFunctions* call)
    : kept_(kept != call && call ? kept : nullptr) {
  if (!kept_) return;
  formatMessage_ = kept_->formatMessageFunction;
  formatError_ = kept_->formatErrorFunction;
  custom_ = kept_->customMessageFunction;
  userData_ = kept_->messageUserData;
  name_ = kept_->cacheInstanceName;
  kept_->formatMessageFunction = call->formatMessageFunction;
  kept_->formatErrorFunction = call->formatErrorFunction;
  kept_->customMessageFunction = call->customMessageFunction;
  kept_->messageUserData = call->messageUserData;
  // Borrowed for the span only: the call's context outlives it.
  kept_->cacheInstanceName = call->cacheInstanceName;
}

// Pointers are put back without freeing, so each name stays with its owner; overlapping spans on
// one context must end in reverse order.
CallMessages::~CallMessages() {
  if (!kept_) return;
  kept_->formatMessageFunction = formatMessage_;
  kept_->formatErrorFunction = formatError_;
  kept_->customMessageFunction = custom_;
  kept_->messageUserData = userData_;
  kept_->cacheInstanceName = name_;
}

}  // namespace korvella
