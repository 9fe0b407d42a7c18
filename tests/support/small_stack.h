// Runs a piece of test code on a thread with a small stack, the stack a host
// thread may have, so that a recursion the code must not do shows as a crash.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <string>

namespace korvella::test {

// True when the thread could be started and joined.
inline bool runOnStack(size_t bytes, const std::function<void()>& body) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setstacksize(&attributes, bytes);
  pthread_t thread;
  auto start = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  const bool started =
      pthread_create(&thread, &attributes, start, const_cast<std::function<void()>*>(&body)) == 0;
  pthread_attr_destroy(&attributes);
  return started && pthread_join(thread, nullptr) == 0;
}

// An object whose one member holds depth nested arrays.
inline std::string deeplyNestedDocument(const char* key, size_t depth) {
  return "{\"" + std::string(key) + "\": " + std::string(depth, '[') + std::string(depth, ']') + "}";
}

}  // namespace korvella::test
