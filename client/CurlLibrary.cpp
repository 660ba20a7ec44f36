#include "CurlLibrary.h"

#include <string>

#include "HttpClient.h"
#include "util/SharedLibrary.h"

namespace quillot2 {

namespace {

// The library's own name (its soname), so that the system's loader finds the installed one.
constexpr const char* kCurlLibrary = "libcurl.so.4";

struct TLoaded {
  TCurlApi Api{};
  std::string Error;  // empty when Api is complete and initialised
};

TLoaded Load() {
  TLoaded L;
  void* Library = OpenSharedLibrary(kCurlLibrary, "libcurl", L.Error);
  if (!Library)
    return L;
  TCurlApi& A = L.Api;
  const bool Complete = BindEntry(Library, "curl_global_init", A.global_init) &&
                        BindEntry(Library, "curl_easy_init", A.easy_init) &&
                        BindEntry(Library, "curl_easy_setopt", A.easy_setopt) &&
                        BindEntry(Library, "curl_easy_perform", A.easy_perform) &&
                        BindEntry(Library, "curl_easy_getinfo", A.easy_getinfo) &&
                        BindEntry(Library, "curl_easy_cleanup", A.easy_cleanup) &&
                        BindEntry(Library, "curl_easy_strerror", A.easy_strerror) &&
                        BindEntry(Library, "curl_share_init", A.share_init) &&
                        BindEntry(Library, "curl_share_setopt", A.share_setopt) &&
                        BindEntry(Library, "curl_share_cleanup", A.share_cleanup) &&
                        BindEntry(Library, "curl_slist_append", A.slist_append) &&
                        BindEntry(Library, "curl_slist_free_all", A.slist_free_all);
  // The URL parser, for the origin of a redirect.
  const bool UrlApi = BindEntry(Library, "curl_url", A.url) &&
                      BindEntry(Library, "curl_url_set", A.url_set) &&
                      BindEntry(Library, "curl_url_get", A.url_get) &&
                      BindEntry(Library, "curl_url_cleanup", A.url_cleanup) &&
                      BindEntry(Library, "curl_free", A.free);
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
