// TQuillot2: the API client component. It holds the keys, tokens and authorization state of both
// Twitter API generations (1.1 with OAuth 1.0a, 2.0 with OAuth 2.0 + PKCE), signs and sends the
// HTTPS requests and reports progress to its host through five event slots.
//
// All texts are std::string holding UTF-8. Where a rule speaks of "one character", it means one
// Unicode code point.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

#include "post/PostRequest.h"
#include "util/DateText.h"
#include "util/Encoding.h"

namespace quillot2 {

// The service's own hosts: the defaults of a client's configuration, and of the addresses a host
// shows (redirect URL, home page) when it is not pointed elsewhere.
inline constexpr char kDefaultApiHost[] = "api.x.com";
inline constexpr char kDefaultUploadHost[] = "upload.twitter.com";
inline constexpr char kDefaultWebHost[] = "x.com";

enum TAuthState : std::uint8_t { osNoneAuthorized, osInProcess, osAuthorized };
enum THTTPProc : std::uint8_t { hpNone, hpAUth_v1, hpAuth_v2 };
enum TAPIVersion : std::uint8_t { av11, av20 };

// Which operation wrote the last error-log line (LastErrorCode).
enum TErrorOperation : std::uint8_t {
  eoNone,               // no failure since the last operation started
  eoAuthorize_v1,       // the request token of the PIN flow
  eoGetAccessToken_v1,  // the access token of the PIN flow
  eoGetAccessToken_v2,  // the code exchange of the OAuth 2.0 flow
  eoRefreshTokens_v2,   // the refresh of old OAuth 2.0 tokens before a post
  eoUploadImage,        // a post's image through the API 1.1 upload (OAuth 1.0a)
  eoUploadImage_v2,     // a post's media through the API 2.0 upload (with its alt text)
  eoPostTweet,          // the tweet itself
  eoGetAccount,         // the question which account the tokens belong to
  eoRevokeToken_v2,     // a revocation of an OAuth 2.0 token at sign-out
  eoDeleteTweet,        // the deletion of a tweet
};

// What failed.
enum TErrorKind : std::uint8_t {
  ekNone,
  // No answer: no connection, a broken one, a time-out or a transfer too slow, TLS or verification,
  // a redirect elsewhere, an answer too large or not decompressible, a header the client refused
  // to send, no HTTP client.
  ekTransport,
  // An answer with a final status outside 200..299; TErrorCode::HttpStatus holds it (429: rate
  // limited, LastError then names when the limit ends).
  ekHttpStatus,
  // An answer with a success status that the operation cannot take: JSON that is no object, no
  // media id, media the service could not process (or not within a minute).
  ekRefusedAnswer,
  // A local file: the media file cannot be read or is refused before sending (not a kind the
  // upload takes, too large, changed while it was sent), or "Tokens_v2.txt" or "Twitter.log" cannot
  // be written (the tokens were then taken in, the tweet posted).
  ekLocalFile,
  // The request was stopped by Cancel(), or because the client is being destroyed.
  ekCancelled,
  // No request was sent: the client holds no credential that may make it (a post with neither
  // API signed in, a bearer token or access token pair that is empty). LastError names the
  // sign-in that is missing.
  ekSignInNeeded,
  // Anything else: an exception of an event handler, memory.
  ekOther,
  // No request was sent: the post request breaks one of its rules (CheckPostRequest) other than
  // those of its files (ekLocalFile); LastError gives the rule's message.
  ekBadRequest,
};

struct TErrorCode {
  TErrorOperation Operation = eoNone;
  TErrorKind Kind = ekNone;
  int HttpStatus = 0;  // with ekHttpStatus, the answer's status; 0 otherwise
  // With ekTransport or ekCancelled: the request had gone out before it failed, so the service
  // may have acted on it; with eoPostTweet the tweet may exist. False otherwise.
  bool RequestSent = false;
  friend bool operator==(const TErrorCode&, const TErrorCode&) = default;
};

// The names of the enumerators ("eoPostTweet", "ekHttpStatus"), for logs and diagnostics; a value
// outside the enumeration gives "?".
const char* ToString(TErrorOperation Operation);
const char* ToString(TErrorKind Kind);

// The step a person takes after a failure. The component names it; the host words it in its own
// terms (a command, a button).
enum TNextStep : std::uint8_t {
  nsTryAgain,          // see the details, then try again
  nsTryLater,          // the service failed, or its rate limit holds (TFailure::Until)
  nsCheckNetwork,      // the service could not be reached
  nsCheckTrust,        // its identity could not be verified: the clock, the trusted roots
  nsCheckProxy,        // the proxy could not be used
  nsLookBeforeRepost,  // the tweet may exist: look at the account before posting again
  nsSignIn,            // no sign-in may make the request
  nsSignInAgain_v1,    // the API 1.1 sign-in is no longer accepted
  nsSignInAgain_v2,    // the API 2.0 sign-in is no longer accepted (or could not be refreshed)
  nsSignInExpired,     // the stored sign-in was not accepted: it may have expired or been withdrawn
  nsSignInMediaWrite,  // the API 2.0 sign-in may not upload media: sign in with media.write
  nsCheckConsumerKeys,  // the consumer key and secret were refused
  nsCheckClientKeys,    // the client ID and secret gave no tokens
  nsStartAgain_v1,      // the PIN was refused: start the API 1.1 sign-in again
  nsCheckTweet,         // the tweet was refused: its length, a repeat
  nsCheckPermissions,   // the application may not write, or the text repeats a recent tweet
  nsCheckMedia,         // the media were refused: their kind and size
  nsCheckRequest,       // the request broke a rule before anything was sent
};

// A failure as a person reads it.
struct TFailure {
  // What went wrong and why, without the client's internal operation names: "the service
  // refused the tweet (HTTP 403 Forbidden)"; "" when nothing failed.
  std::string Message;
  TNextStep Next = nsTryAgain;
  // The user must sign in (again) before the request can succeed.
  bool SignInNeeded = false;
  // With a rate limit: when it ends ("14:05:09"), "" when the service did not say.
  std::string Until;
};

// The failure of Code and LastError (a client's LastErrorCode() and LastError()). Every host
// words a failure through this, so that all of them say the same.
TFailure DescribeFailure(const TErrorCode& Code, const std::string& LastError);
// DescribeFailure(...).Message.
std::string FailureMessage(const TErrorCode& Code, const std::string& LastError);

// The end of a post (Post): what went out and how it ended.
struct TPostOutcome {
  std::string TweetId;                // the posted tweet's id; "" when none was posted
  std::vector<std::string> MediaIds;  // the ids of its media, in the order of the request's files
  std::string Answer;                 // the service's answer to the tweet request; "" for none
  TErrorCode Code;                    // what failed ({} when nothing did)
  std::string Message;                // FailureMessage of Code; "" on success
  std::vector<std::string> Warnings;  // what went out, but not as asked (for a person)
  bool Posted() const { return !TweetId.empty(); }
};
using TPostOutcomeEvent = std::function<void(const TPostOutcome&)>;

// The id of the tweet a tweet request's answer describes ({"data":{"id":...}}); "" when it holds
// none, or one that is not a tweet id (1 to 19 digits).
std::string PostedTweetId(const std::string& Answer);

using TBrowserFormShowEvent = std::function<void(const std::string& Url, const std::string& Hint)>;
using TUrlChangedEvent = std::function<void(const std::string& NewUrl, bool& DoCloseWebForm)>;
using TResultEvent = std::function<void(const std::string&)>;
using TAuthStateChangedEvent = std::function<void(TAuthState, TAPIVersion)>;
using TSetJsonEvent = std::function<void(const std::string& Json)>;

// Raised to the writer of a token property (or a window filling its fields) when the text is
// valid JSON but its top value is not an object.
class EInvalidCast : public std::runtime_error {
 public:
  EInvalidCast() : std::runtime_error("Invalid class typecast") {}
};

// Raised out of GetAccessToken_v2 when the redirected address cannot be read or has no "code".
// Raised to the writer of a token property when a value of the text carries the protection
// prefix of the session layer's token files ("qp1:"): such a value is no credential, and sent it
// would only be refused. No field changes. Token files are read through
// quillot2::session::TTokenFolder, which turns protected values back.
class EProtectedTokenText : public std::runtime_error {
 public:
  EProtectedTokenText()
      : std::runtime_error(
            "protected token text: read it through quillot2::session::TTokenFolder") {}
};

class EUriError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Looks up a member of a parsed JSON object by its exact name (own members only, first of
// duplicates). Gives false when there is none; otherwise true and the value's text: a string
// unescaped, a number as its decimal text, true/false/null as words, an object or array as "".
bool TryGetJsonString(const rapidjson::Value& Obj, const std::string& Name, std::string& Value);

// A log of the client that could not be opened or written (LogFailures).
struct TLogFailure {
  std::string FileName;  // as the client names it: LogFolder's file ("HttpLog.txt" in ".")
  std::string Reason;    // "Cannot open file "HttpLog.txt": Is a directory"
  friend bool operator==(const TLogFailure&, const TLogFailure&) = default;
};

// The account a generation's user tokens belong to, as the service names it.
struct TAccount {
  std::string Username;  // without the "@"
  std::string Id;        // the user id, decimal digits
  // The service's subscription of the account ("None", "Basic", "Premium", "PremiumPlus"); ""
  // when the answer named none. Premium and PremiumPlus may post texts up to kLongTextLimit.
  std::string SubscriptionType;
  bool Known() const { return !Username.empty(); }
  bool MayPostLongTexts() const {
    return SubscriptionType == "Premium" || SubscriptionType == "PremiumPlus";
  }
};

class THttpClient;
enum TApiCredentials : std::uint8_t;
class TSslIo;
class TTrafficLog;
struct TPostTask;
struct TPostState;
struct TProgressRelay;

class TQuillot2 {
 public:
  TQuillot2();
  virtual ~TQuillot2();
  TQuillot2(const TQuillot2&) = delete;
  TQuillot2& operator=(const TQuillot2&) = delete;

  // --- Public operations -------------------------------------------------------------------
  void BrowserUrlChanged(const std::string& NewUrl, bool& DoCloseWebForm);
  void Authorize_v1();
  void GetAccessToken_v1(const std::string& Verifier);
  void Authorize_v2();
  std::string GetAccessToken_v2(const std::string& Url);
  // Starts a worker that refreshes old OAuth 2.0 tokens (handing the new ones to the host through
  // SetJsonEvent_v2 on the main thread before it goes on), uploads FileName and posts the tweet;
  // AResultEvent then runs on the main thread (RunOnMainThread). The tweet goes with the bearer
  // token when API 2.0 is authorized, else signed with OAuth 1.0a when API 1.1 is; the image with
  // the bearer when its granted scopes hold media.write, else with OAuth 1.0a (ApiCredentials.h).
  // Neither signed in: no request, AResultEvent gets "" and LastErrorCode() says ekSignInNeeded.
  // An empty Text ("the tweet text is empty") or AResultEvent starts nothing, and LastErrorCode()
  // then says {eoPostTweet, ekBadRequest}: a host waiting for the event learns it never comes.
  // A refresh the token endpoint refuses (400/401) fails the post; one whose refresh token it
  // refuses (400 "invalid_grant" or "invalid_request") also forgets the dead user tokens and hands
  // that to the host (API 2.0 then needs a sign-in; the keys stay).
  void PostTweet(const std::string& Text, const std::string& FileName, TResultEvent AResultEvent);
  // The same for a post request: up to four media with their alt texts, a reply and a quote.
  // Checked first (CheckPostRequest): a request that breaks a rule sends nothing, and
  // AResultEvent gets "" with LastError() giving the rule's message. Every file goes up through
  // API 2.0 (with the bearer when its scopes hold media.write, else signed with OAuth 1.0a); the
  // first failed upload ends the post before its tweet, so no tweet goes out without its media.
  void PostTweet(const TPostRequest& Request, TResultEvent AResultEvent);
  // Posts Request (as PostTweet does) and tells its end through OnOutcome, exactly once per call:
  // - a post that starts (true): on the same path as PostTweet's result event, i.e. on the main
  //   thread through RunOnMainThread, or on the worker without it;
  // - a request refused before anything starts (false): before Post returns, on the calling
  //   thread. So are a request that breaks a rule (CheckPostRequest: ekBadRequest, or ekLocalFile
  //   for its files), an empty OnOutcome (ekBadRequest; nothing to tell, nothing starts) and a
  //   post while one is under way (ekOther; LastError then stays that post's).
  // The outcome names the tweet's id and its media ids, the service's answer, the error code and
  // its FailureMessage.
  bool Post(const TPostRequest& Request, TPostOutcomeEvent OnOutcome);
  // The media ids the last post request's tweet carried, in the order of its files; empty before
  // its result event and after a post that failed. Read it in (or after) that event.
  const std::vector<std::string>& PostedMediaIds() const { return FPostedMediaIds; }
  // What the last post did other than asked while it went on, one sentence each for the user
  // ("the alt text of a.png was not taken (HTTP/1.1 400 Bad Request: ...)"), in order; cleared
  // when a post starts. Read it in (or after) its result event.
  const std::vector<std::string>& PostWarnings() const { return FPostWarnings; }
  void BrowserNavigate(const std::string& URL);
  // Stops what runs: the running request fails within about a second (its error-log line says
  // "Request cancelled", LastErrorCode() gives ekCancelled), and so does every further request of
  // the running operation, before anything is sent. A post then skips its remaining requests and
  // delivers its result as after a failure; had its tweet request gone out, LastErrorCode() is
  // {eoPostTweet, ekCancelled} with RequestSent (the tweet may exist), and had its answer come, the
  // result is that answer. Tokens taken in before still reach SetJsonEvent_v2. The next operation
  // (or post) starts afresh. Safe to call from any thread at any time, also when nothing runs;
  // not from a signal handler (it may be called from a thread a handler wakes).
  void Cancel();
  // Asks the service whose tokens the generation Api holds (GET /2/users/me, with the
  // subscription type among the user fields): API 2.0 with its
  // bearer, API 1.1 signed with OAuth 1.0a. Gives {} without a request when that generation is
  // not authorized, and after a failure (LastError tells it). Account.cpp.
  TAccount GetAccount(TAPIVersion Api);
  // Sign-out of API 2.0: revokes the refresh token, then the bearer (POST /2/oauth2/revoke), and
  // forgets both whatever the service answered; the keys stay. Fires AuthStateChanged and
  // SetJsonEvent_v2. Gives false when a revocation failed (LastError tells it): that token may
  // stay valid until it expires.
  bool SignOut_v2();
  // Sign-out of API 1.1: forgets the access token pair (the service offers no revocation for it);
  // the keys stay. Fires AuthStateChanged and SetJsonEvent_v1.
  void SignOut_v1();
  // Deletes the tweet Id (1 to 19 digits) of the signed-in account: DELETE /2/tweets/{id}, with
  // the bearer when API 2.0 is authorized, else signed with OAuth 1.0a. Old OAuth 2.0 tokens are
  // refreshed first, as before a post (SetJsonEvent_v2 then fires on the caller's thread). Gives
  // true when the service confirms the deletion; false without a request for an id that is none or
  // without a sign-in (LastErrorCode() ekBadRequest or ekSignInNeeded), and after a failure
  // (LastError tells it, with the service's reason). Blocks the caller for the request.
  // DeleteTweet.cpp.
  bool DeleteTweet(const std::string& Id);
  // For a host that runs an operation of this client on a thread of its own and is going away:
  // callable from any thread, makes the running request fail soon and every later one at once.
  void StopRequests() { StopPosting(); }
  // The requests of one operation (a post, a sign-in exchange) share one kept connection, which
  // closes when the operation ends. Between HoldConnection() and its ReleaseConnection(), the
  // connection also stays open from one operation to the next (the posts of a thread); the
  // release closes it. Call both on the host's thread while the client is not Busy().
  void HoldConnection();
  void ReleaseConnection();

  // --- Properties ----------------------------------------------------------------------------
  void UrlChanged(TUrlChangedEvent Handler) { FUrlChanged = std::move(Handler); }
  void AuthStateChanged(TAuthStateChangedEvent Handler) { FAuthStateChanged = std::move(Handler); }
  std::string v1_Tokens() const;
  void v1_Tokens(const std::string& Json);
  void SetJsonEvent_v1(TSetJsonEvent Handler) { FSetJsonEvent_v1 = std::move(Handler); }
  TAuthState AuthState_v1() const { return v1_AuthState; }
  std::string v2_Tokens() const;
  void v2_Tokens(const std::string& Json);
  void SetJsonEvent_v2(TSetJsonEvent Handler) { FSetJsonEvent_v2 = std::move(Handler); }
  TAuthState AuthState_v2() const { return v2_AuthState; }
  void BrowserFormShow(TBrowserFormShowEvent Handler) { FBrowserFormShow = std::move(Handler); }
  // How far a post's media upload has come (octets sent of the file's size, then the service's
  // processing percent). Fires on the main thread through RunOnMainThread without waiting for it
  // (events that come while one is still queued are folded into the latest), or on the worker
  // when RunOnMainThread is empty.
  void Progress(TProgressEvent Handler) { FProgress = std::move(Handler); }

  // True from a PostTweet that starts a worker until its delivery step ran. Meanwhile every
  // request operation and token property write is refused and does nothing.
  bool Busy() const { return FBusy.load(std::memory_order_acquire); }

  // The message of the last error-log line an operation wrote ("TQuillot2.<Operation>: <text>",
  // without the time), so a host can show the user why a request failed; "" when the operation
  // ran without one. Cleared when an operation starts; a post's worker sets it from its thread.
  std::string LastError() const;
  // Which operation wrote that line and what failed, for a host that acts on the kind of failure
  // rather than on the text; {} when LastError() is "". Set and cleared together with it.
  TErrorCode LastErrorCode() const;
  // The diagnostic logs, the traffic log "HttpLog.txt" and the error log "HttpError.log", that
  // this client could not open or write (a folder that cannot be written, a directory or a FIFO
  // in the file's place, a full disk), each file once with its first failure, in the order found.
  // The requests ran all the same, without that record; a traffic log that another instance
  // holds is not listed (that one logs). Never cleared, so a host tells each one once (compare
  // the count). Any thread; a post's worker adds to it.
  std::vector<TLogFailure> LogFailures() const;

  // --- Configuration (not persisted) ---------------------------------------------------------
  // The service's hosts, each may carry ":port". ApiHost serves the token endpoints, the tweets
  // and the API 2.0 media upload; WebHost the two sign-in pages; UploadHost only the API 1.1
  // upload, which a post uses when UseApi11Upload asks for it.
  std::string ApiHost = kDefaultApiHost;
  std::string UploadHost = kDefaultUploadHost;
  std::string WebHost = kDefaultWebHost;
  // Images of a user signed in with API 1.1 alone go to the API 1.1 upload endpoint of UploadHost
  // (for hosts that still serve it) instead of the API 2.0 upload signed with OAuth 1.0a.
  bool UseApi11Upload = false;
  // PEM file of trusted roots used instead of the system store; empty: the system store. One
  // that is no regular file (a FIFO, a device) fails each request at once, nothing sent.
  std::string CaFile;
  // The most one request may take, every redirect hop and the whole answer included; a request
  // still running then fails as ekTransport ("Request timed out"). Each segment of an upload is a
  // request of its own and gets the same. Read at each request; 0 or less: no deadline beyond the
  // connect and read time-outs. An operation makes a bounded number of requests, so this bounds
  // every operation too.
  int RequestTimeoutSeconds = 120;
  // The proxy every request goes through ("http://[user:password@]host:port", or socks5h:// and
  // the other SOCKS forms; "http://" when no scheme is written), and the hosts that bypass it
  // (a NO_PROXY list, Proxy.h). Empty Proxy: none, whatever the environment says; a host takes
  // the user's with ProxyFromEnvironment(). The service's certificate is verified as without one.
  std::string Proxy;
  std::string NoProxy;
  // The folder of the four files the client writes: "HttpLog.txt" (traffic log), "HttpError.log"
  // (failed requests), "Tokens_v2.txt" (last OAuth 2.0 token answer, masked) and "Twitter.log"
  // (posted tweets). It must exist; the client creates none. A client that sends no request
  // writes none of them: the traffic log opens at the first request. Read at each request, so a
  // change between requests moves the files from the next one on; never change it while Busy().
  std::string LogFolder = ".";
  // The hand-off of a post's delivery step (result callback, then SetJsonEvent_v2) to the main
  // thread. Contract:
  // - The host runs the given work once on its main thread. It should queue it and return at
  //   once (Qt: a queued invocation); the worker itself waits until the work ran, on a wait that
  //   the destructor can break. A host that instead blocks until the work ran must never destroy
  //   the client on the main thread while Busy(): that blocking wait is beyond the client's reach.
  // - The work never throws: an exception of the callback or of the SetJsonEvent_v2 handler is
  //   caught inside it and ends the post without a report (the token event is then skipped).
  // - The work may outlive the client: when it runs after the client was destroyed (or after
  //   StopPosting dropped the delivery), it does nothing. A host that drops it unrun leaves the
  //   client Busy() until it is destroyed.
  // - If RunOnMainThread throws, the delivery is dropped and Busy() ends.
  // - The client must not be destroyed from inside its own result callback or token event.
  // Empty: the delivery runs on the worker thread (hosts without an event loop).
  std::function<void(std::function<void()>)> RunOnMainThread;
  // Seams for reproducible signatures and ages. Empty: the system clock (UTC milliseconds since
  // 1970) and NewNonce().
  std::function<std::int64_t()> ClockUtcMs;
  std::function<std::string()> NonceSource;

  // --- Fields, in their declared order ------------------------------------------------------
  std::string v1_ConsumerKey;
  std::string v1_ConsumerKeySecret;
  std::string v1_OAuthtoken;
  std::string v1_OAuthtokenSecret;
  std::string v1_RefreshToken;
  std::string v1_AccessToken;
  std::string v1_AccessTokenSecret;
  std::string v1_Verifier;
  std::string v1_CallBack;
  TAuthState v1_AuthState = osNoneAuthorized;
  std::string v1_Nonce;
  std::string v1_TimeStamp;
  std::string v1_Status;
  std::string v2_ClientID;
  std::string v2_ClientSecret;
  std::string v2_Scopes;
  std::string v2_RedirectURL;
  std::string v2_ChallengeMethod;
  std::string v2_CodeVerifier;
  std::string v2_Challenge;
  std::string v2_RefreshToken;
  std::string v2_BearerToken;
  TDateTime v2_RefreshedAt = 0;
  TAuthState v2_AuthState = osNoneAuthorized;
  std::string v2_State;

 private:
  std::unique_ptr<THttpClient> IdHTTP;
  std::unique_ptr<TSslIo> SSLIO;
  std::unique_ptr<TTrafficLog> Log;

 public:
  bool FHttpError = false;
  bool FHttpFirstAccess = true;
  THTTPProc FHTTPProc = hpNone;
  TAuthStateChangedEvent FAuthStateChanged;
  TBrowserFormShowEvent FBrowserFormShow;
  std::string FWebBrowserURL;
  TUrlChangedEvent FUrlChanged;
  TSetJsonEvent FSetJsonEvent_v1;
  TSetJsonEvent FSetJsonEvent_v2;
  TProgressEvent FProgress;

 private:
  // Written by a post's worker before its delivery is handed over, read by the host after it.
  std::vector<std::string> FPostedMediaIds;
  std::vector<std::string> FPostWarnings;
  friend struct TQuillot2TestAccess;
  friend struct TPostTask;

  // HTTP client and the request discipline (RequestDiscipline.cpp)
  void InitHttp();
  // Re-makes the HTTP client and its TLS handler; the traffic log is closed and, once a request
  // has opened it, opened anew.
  void ResetHttp();
  // Opens the traffic log in LogFolder as it is now (closing one open elsewhere); a log that
  // cannot be opened leaves the requests unlogged.
  void OpenTrafficLog();
  // Appends the error-log line "<time> - <Prefix><Message>" to "HttpError.log", and makes it
  // LastError() with Code as LastErrorCode().
  void LogHttpError(const char* Prefix, const std::string& Message, TErrorCode Code);
  // Adds the failure to LogFailures() unless its file is there already.
  void NoteLogFailure(const std::string& FileName, const std::string& Reason);
  // The request operations, each with its error-log prefix, error code and ending (the table in
  // RequestDiscipline.cpp).
  enum TRequestKind : std::uint8_t {
    rkAuthorize_v1,
    rkGetAccessToken_v1,
    rkUploadImage,
    rkUploadImage_v2,
    rkGetAccessToken_v2,
    rkRefreshTokens_v2,
    rkPostTweet_v2,
    rkGetAccount,
    rkRevokeToken_v2,
    rkDeleteTweet,
  };
  // The frame of every request operation. Clears FHttpError (unless the kind leaves it alone),
  // checks that there is an HTTP client, clears its custom headers and switches Basic
  // authentication off, opens the traffic log, and runs Body with the HTTP client. Whatever Body
  // throws becomes the kind's error-log line (the message of a std::exception, a fixed text for
  // anything else) and sets FHttpError; then the HTTP client is made anew after a failure, or
  // always for a kind whose settings must reach no later request. Gives false after a failure.
  // Raises only when the error-log line cannot be written: then after the clean-up, with the HTTP
  // client kept and FHttpError not set.
  bool RunRequest(TRequestKind Kind, const std::function<void(THttpClient&)>& Body);

  // Signing (Signing.cpp). Method: 0 = "GET", 1 = "POST", 2 = "DELETE". Returns the percent-encoded
  // signature.
  std::string Signature_v1(int Method, const std::string& Url);
  // The same with the decoded parameters of the request's query, which enter the parameter
  // string encoded and sorted with the OAuth ones.
  std::string Signature_v1(int Method, const std::string& Url,
                           const std::vector<std::pair<std::string, std::string>>& Query);

  // Credentials of API 2.0 requests (ApiCredentials.cpp): installs Credentials on the HTTP client
  // for the request frame it runs in; throws ESignInNeeded for none, or an empty one.
  void AuthorizeApi20(THttpClient& Http, TApiCredentials Credentials);
  bool HoldsBearer_v2() const;
  bool HoldsOAuth1() const;
  // Installs "Authorization: OAuth ..." for one of the three signed requests.
  // orUserContext: a request to API 2.0 signed with the access token pair (the entries of
  // orMediaUpload).
  enum TOAuthRequest : std::uint8_t { orRequestToken, orAccessToken, orMediaUpload, orUserContext };
  std::string AuthorizationHeader_v1(TOAuthRequest Kind, const std::string& Signature) const;

  // Media upload (MediaUpload.cpp: API 1.1, OAuth 1.0a; MediaUpload_v2.cpp: API 2.0, bearer).
  std::string UploadImage(const std::string& FileName);
  // Gives the media id, or "": Failed tells a failed upload (logged) from no file at FileName.
  std::string UploadImage_v2(const std::string& FileName, bool& Failed);
  // The credentials of UploadImage_v2's requests, set by each post (PlanPost).
  TApiCredentials FMediaCredentials;
  // One file of a post through API 2.0, with its alt text (MediaUpload_v2.cpp); Index: its place
  // in the post. Gives the media id, or "" with Failed set (logged).
  std::string UploadMedia_v2(const TPostMedia& Media, std::size_t Index, bool& Failed);
  // Hands a progress event to the host (MediaProgress.cpp).
  void ReportProgress(const TPostProgress& Progress);

  // OAuth 2.0 (OAuth2Flow.cpp)
  std::string AuthorizeUrl_v2();
  bool ParseTokens_v2(std::string& Text);
  // How a refresh ended, for the post that asked for it.
  enum TRefreshOutcome : std::uint8_t {
    rfTaken,         // new tokens taken in
    rfNotTaken,      // an answer without both tokens: nothing changed
    rfRefused,       // the token endpoint answered 400 or 401
    rfTokenRefused,  // ... 400 naming the refresh token itself: it is dead
    rfFailed,        // no answer, or another failure
  };
  std::string DoRefreshTokens_v2(TRefreshOutcome* Outcome = nullptr);
  // The refresh that goes ahead of a request on the user's behalf: made when there is a bearer and
  // a refresh token and the tokens are older than kTokenAgeLimitMs (or of no known age). A refresh
  // token the service calls dead is forgotten with its bearer (API 2.0 then needs a sign-in).
  // Gives false without a request when none was due; else true and how the refresh ended.
  bool RefreshWhenOld(TRefreshOutcome& Outcome);

  // Posting (PostTweet.cpp)
  // Credentials: those of PlanPost; a direct call goes with the bearer token.
  std::string DoPostTweet_v2(const std::string& Text, const std::string& MediaId,
                             TApiCredentials Credentials);
  std::string DoPostTweet_v2(const std::string& Text, const std::string& MediaId);
  // The tweet request with its JSON Body; Text goes to "Twitter.log" with the answer.
  std::string SendTweet_v2(const std::string& Body, const std::string& Text,
                           TApiCredentials Credentials);
  // Hands a post to the worker (made by the first post); Busy() from here.
  void StartPost(std::shared_ptr<TPostTask> Task);
  // The media of a post request through API 2.0, in order; stops at the first failure (false).
  bool UploadPostMedia(const TPostRequest& Request, std::vector<std::string>& Ids);
  void RunPost(std::shared_ptr<TPostTask> Task);
  // Writes the error-log line of a post that starts nothing (or of a request that breaks a rule),
  // which makes it LastError(); a log that cannot be written leaves LastError set all the same.
  void RefuseBeforeStart(const std::string& Why, TErrorCode Code = {eoPostTweet, ekBadRequest, 0});
  bool HandToMain(const std::shared_ptr<TPostTask>& Task, std::function<void()> Work,
                  bool EndsPost);
  // Called first by the destructor: stops a running post (its delivery is dropped) and joins its
  // worker, so that no thread outlives the object.
  void StopPosting();

  // Clock: UTC milliseconds since 1970 and local date-time now.
  std::int64_t NowUtcMs() const;
  TDateTime NowLocal() const;

  // LastError: written by the operations (a post's on its worker), read by the host; the text
  // and its lock live in FPost.
  void ClearLastError();

  std::atomic<bool> FBusy{false};
  // Holds of the kept connection: the host's (HoldConnection) and a running post's. While there
  // is one, a request leaves its connection open.
  std::atomic<int> FConnectionHolds{0};
  // Closes the kept connection unless a hold keeps it.
  void EndConnectionUse();
  // The worker, its lock and the running post (PostState.h, PostTweet.cpp).
  std::unique_ptr<TPostState> FPost;
  // What a queued progress event reaches the client through; it goes with the client, so an
  // event the host runs late finds nothing to fire (MediaProgress.cpp).
  std::shared_ptr<TProgressRelay> FProgressRelay;
};

}  // namespace quillot2
