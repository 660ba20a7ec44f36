#include "SecretLibrary.h"

#include "util/SharedLibrary.h"

namespace quillot2::session {

namespace {

// The library's soname, so that the system's loader finds the installed one. GLib's and GIO's
// entries are found through it too: a handle's look-up covers the libraries it depends on.
constexpr const char* kSecretLibrary = "libsecret-1.so.0";

struct TLoaded {
  TSecretApi Api;
  std::string Error;  // empty when Api is complete
};

TLoaded Load() {
  TLoaded L;
  void* Library = OpenSharedLibrary(kSecretLibrary, "libsecret", L.Error);
  if (!Library)
    return L;
  bool Complete = true;
#define QUILLOT2_SECRET_BIND(Prefix, Name) \
  Complete = BindEntry(Library, #Prefix #Name, L.Api.Name) && Complete;
  QUILLOT2_SECRET_ENTRIES(QUILLOT2_SECRET_BIND)
#undef QUILLOT2_SECRET_BIND
  if (!Complete)
    L.Error = std::string(kSecretLibrary) + " lacks an entry point the keyring code needs";
  return L;  // the library stays loaded either way: other parts of the process may use it
}

const TLoaded& Loaded() {
  static const TLoaded L = Load();
  return L;
}

}  // namespace

const TSecretApi* SecretApi() {
  return Loaded().Error.empty() ? &Loaded().Api : nullptr;
}

const std::string& SecretApiError() {
  return Loaded().Error;
}

}  // namespace quillot2::session
