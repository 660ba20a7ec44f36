// A system library opened at run time by its soname, for the libraries that only some runs need
// (libcurl at the first request, libsecret when the keyring is first asked), and its entry points
// taken by name.
#pragma once

#include <dlfcn.h>

#include <string>

namespace quillot2 {

// The library Soname, or null with Error set to "<What> cannot be loaded: <the loader's reason>".
// A library once opened stays loaded until the process ends.
inline void* OpenSharedLibrary(const char* Soname, const char* What, std::string& Error) {
  void* Library = ::dlopen(Soname, RTLD_NOW | RTLD_LOCAL);
  if (!Library) {
    const char* Why = ::dlerror();
    Error = std::string(What) + " cannot be loaded: " + (Why ? Why : Soname);
  }
  return Library;
}

// Sets Entry to the library's entry point Name; false when it has none.
template <class F>
bool BindEntry(void* Library, const char* Name, F& Entry) {
  Entry = reinterpret_cast<F>(::dlsym(Library, Name));
  return Entry != nullptr;
}

}  // namespace quillot2
