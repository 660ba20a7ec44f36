// Which credentials a post's requests to API 2.0 carry, decided at each post from what the client
// holds: the OAuth 2.0 bearer token, or the OAuth 1.0a access token pair of API 1.1, which the
// service takes as user context on the tweets and media endpoints of API 2.0 as well. A request
// never goes out with an empty credential.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillot2 {

// The credentials of one request to API 2.0.
enum TApiCredentials : std::uint8_t {
  acNone,    // none usable: the request is not sent
  acBearer,  // "Authorization: Bearer <v2_BearerToken>"
  acOAuth1,  // OAuth 1.0a, HMAC-SHA1 over the method, the URL and its query parameters
};

// Which way a post's image goes up.
enum TUploadPath : std::uint8_t {
  upApi20,  // API 2.0 media upload, with TPostPlan::Media
  upApi11,  // API 1.1 upload of UploadHost (only when UseApi11Upload asks for it)
  upNone,   // no usable credential may upload: the tweet goes out without the image
};

// What the client holds at the moment of a post.
struct TCredentialsHeld {
  bool Bearer = false;      // API 2.0 authorized with a bearer token
  bool MediaWrite = false;  // the granted scopes hold media.write
  bool OAuth1 = false;      // API 1.1 authorized with the keys and the access token pair
};

struct TPostPlan {
  TApiCredentials Tweet = acNone;
  TUploadPath Upload = upNone;
  TApiCredentials Media = acNone;  // with upApi20
};

// The bearer when held (the image through it when its scopes hold media.write); otherwise, and
// for an image the bearer may not upload, OAuth 1.0a when held. UseApi11Upload sends an OAuth 1.0a
// image to the API 1.1 upload instead of API 2.0.
TPostPlan PlanPost(const TCredentialsHeld& Held, bool HasImage, bool UseApi11Upload);

// True when the space-separated Scopes hold Scope as one of their words.
bool HasScope(const std::string& Scopes, std::string_view Scope);

// A request that has no usable credential: the user must sign in first. Its message names the
// sign-in that is missing.
class ESignInNeeded : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The message of a post that holds no usable credential.
extern const char* const kNoSignIn;
// The message of a post's media when the bearer held lacks media.write and OAuth 1.0a is not held.
extern const char* const kNoMediaWrite;
// The line ahead of the answer when an image could not go up by either path.
extern const char* const kImageNotUploaded;

}  // namespace quillot2
