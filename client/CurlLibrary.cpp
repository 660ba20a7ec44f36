#include "CurlLibrary.h"

#include <dlfcn.h>

#include <string>

#include "HttpClient.h"

namespace quillot2 {

namespace {

// The library's own name (its soname), so that the system's loader finds the installed one.
constexpr const char* kCurlLibrary = "libcurl.so.4";

template <class F>
bool Bind(void* Library, const char* Name, F& Entry) {
  Entry = reinterpret_cast<F>(::dlsym(Library, Name));
  return Entry != nullptr;
}

struct TLoaded {
  TCurlApi Api{};
  std::string Error;  // empty when Api is complete and initialised
};

TLoaded Load() {
  TLoaded L;
  void* Library = ::dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!Library) {
    const char* Why = ::dlerror();
    L.Error = std::string("libcurl cannot be loaded: ") + (Why ? Why : kCurlLibrary);
    return L;
  }
  TCurlApi& A = L.Api;
  const bool Complete = Bind(Library, "curl_global_init", A.global_init) &&
                        Bind(Library, "curl_easy_init", A.easy_init) &&
                        Bind(Library, "curl_easy_setopt", A.easy_setopt) &&
                        Bind(Library, "curl_easy_perform", A.easy_perform) &&
                        Bind(Library, "curl_easy_getinfo", A.easy_getinfo) &&
                        Bind(Library, "curl_easy_cleanup", A.easy_cleanup) &&
                        Bind(Library, "curl_easy_strerror", A.easy_strerror) &&
                        Bind(Library, "curl_share_init", A.share_init) &&
                        Bind(Library, "curl_share_setopt", A.share_setopt) &&
                        Bind(Library, "curl_share_cleanup", A.share_cleanup) &&
                        Bind(Library, "curl_slist_append", A.slist_append) &&
                        Bind(Library, "curl_slist_free_all", A.slist_free_all);
  // The URL parser, for the origin of a redirect.
  const bool UrlApi =
      Bind(Library, "curl_url", A.url) && Bind(Library, "curl_url_set", A.url_set) &&
      Bind(Library, "curl_url_get", A.url_get) &&
      Bind(Library, "curl_url_cleanup", A.url_cleanup) && Bind(Library, "curl_free", A.free);
  if (!Complete || !UrlApi) {
    L.Error = std::string(kCurlLibrary) + " lacks an entry point the HTTP client needs";
    return L;  // the library stays loaded: other parts of the process may use it
  }
  if (A.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
    L.Error = "libcurl cannot be initialised";
  return L;
}

}  // namespace

const TCurlApi& CurlApi() {
  static const TLoaded Loaded = Load();
  if (!Loaded.Error.empty())
    throw EHttpError(Loaded.Error);
  return Loaded.Api;
}

}  // namespace quillot2
