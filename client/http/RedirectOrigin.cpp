/*
 * Reduces a URL to an origin string that can be compared directly: curl's parser splits it, and
 * the parts are joined again with the port always written.
 */
#include "http/RedirectOrigin.h"

#include <curl/curl.h>

#include <memory>

#include "http/CurlLibrary.h"
#include "util/Ascii.h"

namespace quillot2 {

namespace {

struct TUrlDeleter {
  void operator()(CURLU* U) const { CurlApi().url_cleanup(U); }
};

}  // namespace

bool IsRedirect(long Status) {
  return Status == 301 || Status == 302 || Status == 303 || Status == 307 || Status == 308;
}

bool OriginOf(const std::string& Url, std::string& Origin) {
  const TCurlApi& Curl = CurlApi();
  std::unique_ptr<CURLU, TUrlDeleter> U(Curl.url());
  // With flags 0 curl guesses no scheme, so a relative "/path" fails here.
  if (!U || Curl.url_set(U.get(), CURLUPART_URL, Url.c_str(), 0) != CURLUE_OK)
    return false;
  auto Part = [&](CURLUPart What, unsigned Flags, std::string& Out) {
    char* Text = nullptr;
    const CURLUcode Rc = Curl.url_get(U.get(), What, &Text, Flags);
    // The text is curl's allocation, so it is copied, then freed by curl.
    if (Text) {
      Out = Text;
      Curl.free(Text);
    }
    return Rc == CURLUE_OK;
  };
  std::string Ignored, Scheme, Host, Port;
  // Success means refusal here: curl returns an error for a part the URL lacks.
  if (Part(CURLUPART_USER, 0, Ignored) || Part(CURLUPART_PASSWORD, 0, Ignored))
    return false;
  if (!Part(CURLUPART_SCHEME, 0, Scheme) || !Part(CURLUPART_HOST, 0, Host) ||
      !Part(CURLUPART_PORT, CURLU_DEFAULT_PORT, Port))
    return false;
  Origin = AsciiLower(Scheme) + "://" + AsciiLower(Host) + ":" + Port;
  return true;
}

}  // namespace quillot2
