// A host of the shared library: the exported functions a test calls, resolved
// from libKorvella.so itself rather than from the test program's own copy.
#pragma once

#include <dlfcn.h>

#include <string>

namespace korvella::test {

// Loads the shared library into the test process and calls its exported C functions by name. Each
// call goes through function(), which looks the symbol up and casts it to the signature the caller
// gives. An object from create() is passed to object() and finally to destroy(), while byName()
// takes the medium's name instead. Check loaded() before any other call. The destructor releases
// the library's memory and data paths before it unloads the library.
class SharedLibraryHost {
 public:
  SharedLibraryHost() : handle_(dlopen(KORVELLA_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {}
  ~SharedLibraryHost() {
    if (!handle_) return;
    // Both calls run code inside the library, so they must come before dlclose.
    function<void (*)()>("Korvella_freeAllMemory")();
    function<void (*)(const char**, int)>("Korvella_setDataPaths")(nullptr, -1);
    dlclose(handle_);
  }
  SharedLibraryHost(const SharedLibraryHost&) = delete;
  SharedLibraryHost& operator=(const SharedLibraryHost&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  template <class F>
  F function(const char* name) const {
    // The compiler cannot check F against the export, and dlsym gives null for an unknown name.
    return reinterpret_cast<F>(dlsym(handle_, name));
  }
  void setDataPath(const std::string& path) const {
    const char* paths[] = {path.c_str()};
    function<void (*)(const char**, int)>("Korvella_setDataPaths")(paths, 1);
  }
  // Korvella_VLEFluidObjectFunctions_<word>_<pair>(a, b, xi, object).
  double object(const std::string& word, const std::string& pair, double a, double b,
                void* o) const {
    const std::string name = "Korvella_VLEFluidObjectFunctions_" + word + "_" + pair;
    auto f = function<double (*)(double, double, const double*, void*)>(name.c_str());
    // A missing export gives -2 instead of a call through a null pointer.
    return f ? f(a, b, nullptr, o) : -2;
  }
  // Korvella_VLEFluidFunctions_<word>_<pair>(a, b, xi, name, nc).
  double byName(const std::string& word, const std::string& pair, double a, double b,
                const char* medium) const {
    const std::string name = "Korvella_VLEFluidFunctions_" + word + "_" + pair;
    auto f = function<double (*)(double, double, const double*, const char*, int)>(name.c_str());
    return f ? f(a, b, nullptr, medium, 1) : -2;
  }
  void* create(const char* medium, int flags) const {
    return function<void* (*)(const char*, int, const double*, int, const char*)>(
        "Korvella_VLEFluid_createExternalObject")(medium, flags, nullptr, 1, "host");
  }
  void destroy(void* o) const {
    function<void (*)(void*)>("Korvella_VLEFluid_destroyExternalObject")(o);
  }

 private:
  void* handle_;
};

}  // namespace korvella::test
