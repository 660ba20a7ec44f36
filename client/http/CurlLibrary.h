// libcurl, loaded at the first request instead of with the program. With its TLS stack and the
// libraries it pulls in (Kerberos, LDAP, SSH, GnuTLS for RTMP, ...) it costs some megabytes of
// memory and start-up time, which a program that makes its client at start but has not sent
// anything yet need not pay.
#pragma once

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

namespace quillot2 {

// The entry points of OpenSSL that the client's TLS handler (SslIo.cpp) uses, under OpenSSL's
// names. They are taken from the OpenSSL that libcurl itself runs on (its libssl and libcrypto,
// through libcurl's own dependencies), so that a trust store made here is one that libcurl's
// TLS contexts can hold, whatever OpenSSL the program was built with.
struct TTlsApi {
  decltype(&::SSL_CTX_set_cert_store) SSL_CTX_set_cert_store;
  decltype(&::X509_STORE_new) X509_STORE_new;
  decltype(&::X509_STORE_free) X509_STORE_free;
  decltype(&::X509_STORE_up_ref) X509_STORE_up_ref;
  decltype(&::X509_STORE_load_locations) X509_STORE_load_locations;
  decltype(&::X509_STORE_set_flags) X509_STORE_set_flags;
  decltype(&::ERR_clear_error) ERR_clear_error;
};

// The entry points of libcurl that the HTTP client uses, under curl's names without "curl_".
struct TCurlApi {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_version_info) version_info;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_strerror) easy_strerror;
  // The multi interface: a request's transfer runs in the multi handle of its operation, whose
  // connection cache keeps the operation's connection between its requests.
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_share_init) share_init;
  decltype(&::curl_share_setopt) share_setopt;
  decltype(&::curl_share_cleanup) share_cleanup;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_free) free;
  // Null when libcurl does not run on OpenSSL or its OpenSSL lacks an entry: the TLS handler then
  // leaves the trust store to libcurl, which loads it for each connection.
  const TTlsApi* Tls;
};

// libcurl, loaded and globally initialised at the first call (from any thread); it stays loaded
// until the process ends. Throws EHttpError when it cannot be loaded, at this and every later call.
const TCurlApi& CurlApi();

}  // namespace quillot2
