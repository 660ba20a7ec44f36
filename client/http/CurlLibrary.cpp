#include "http/CurlLibrary.h"

#include <string>
#include <string_view>

#include "http/HttpClient.h"
#include "util/SharedLibrary.h"

namespace quillot2 {

namespace {

// The library's own name (its soname), so that the system's loader finds the installed one.
constexpr const char* kCurlLibrary = "libcurl.so.4";

struct TLoaded;
void Load(TLoaded& L);

// Made in place once (Api may point at Tls).
struct TLoaded {
  TCurlApi Api{};
  TTlsApi Tls{};
  std::string Error;  // empty when Api is complete and initialised
  TLoaded() { Load(*this); }
  TLoaded(const TLoaded&) = delete;
  TLoaded& operator=(const TLoaded&) = delete;
};

// OpenSSL's entries as libcurl sees them: a symbol looked up through libcurl's handle is searched
// in libcurl and then in the libraries it depends on, so these are its libssl's and libcrypto's.
bool BindTls(void* Curl, const curl_version_info_data* Version, TTlsApi& T) {
  if (!Version || !Version->ssl_version ||
      !std::string_view(Version->ssl_version).starts_with("OpenSSL/"))
    return false;
  return BindEntry(Curl, "SSL_CTX_set_cert_store", T.SSL_CTX_set_cert_store) &&
         BindEntry(Curl, "X509_STORE_new", T.X509_STORE_new) &&
         BindEntry(Curl, "X509_STORE_free", T.X509_STORE_free) &&
         BindEntry(Curl, "X509_STORE_up_ref", T.X509_STORE_up_ref) &&
         BindEntry(Curl, "X509_STORE_load_locations", T.X509_STORE_load_locations) &&
         BindEntry(Curl, "X509_STORE_set_flags", T.X509_STORE_set_flags) &&
         BindEntry(Curl, "ERR_clear_error", T.ERR_clear_error);
}

void Load(TLoaded& L) {
  void* Library = OpenSharedLibrary(kCurlLibrary, "libcurl", L.Error);
  if (!Library)
    return;
  TCurlApi& A = L.Api;
  const bool Complete = BindEntry(Library, "curl_global_init", A.global_init) &&
                        BindEntry(Library, "curl_version_info", A.version_info) &&
                        BindEntry(Library, "curl_easy_init", A.easy_init) &&
                        BindEntry(Library, "curl_easy_setopt", A.easy_setopt) &&
                        BindEntry(Library, "curl_easy_perform", A.easy_perform) &&
                        BindEntry(Library, "curl_easy_getinfo", A.easy_getinfo) &&
                        BindEntry(Library, "curl_easy_cleanup", A.easy_cleanup) &&
                        BindEntry(Library, "curl_easy_strerror", A.easy_strerror) &&
                        BindEntry(Library, "curl_multi_init", A.multi_init) &&
                        BindEntry(Library, "curl_multi_cleanup", A.multi_cleanup) &&
                        BindEntry(Library, "curl_multi_add_handle", A.multi_add_handle) &&
                        BindEntry(Library, "curl_multi_remove_handle", A.multi_remove_handle) &&
                        BindEntry(Library, "curl_multi_perform", A.multi_perform) &&
                        BindEntry(Library, "curl_multi_poll", A.multi_poll) &&
                        BindEntry(Library, "curl_multi_info_read", A.multi_info_read) &&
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
    return;  // the library stays loaded: other parts of the process may use it
  }
  if (A.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    L.Error = "libcurl cannot be initialised";
    return;
  }
  A.Tls = BindTls(Library, A.version_info(CURLVERSION_NOW), L.Tls) ? &L.Tls : nullptr;
}

}  // namespace

const TCurlApi& CurlApi() {
  static const TLoaded Loaded;
  if (!Loaded.Error.empty())
    throw EHttpError(Loaded.Error);
  return Loaded.Api;
}

}  // namespace quillot2
