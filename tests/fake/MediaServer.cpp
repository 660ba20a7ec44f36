/*
 * Plays the service's media upload, alt text and tweet endpoints on a FakeService, checking each
 * request strictly and keeping what it accepted and why it refused the rest. An image comes in one
 * POST; a GIF or video goes through Initialize, Append and Finalize in that order, and status
 * requests then walk a script of processing states. Metadata and Tweet accept only uploads that
 * are ready. The handlers run on the fake's thread while a test reads or scripts from its own, so
 * all shared state is guarded by FMutex, and the upload and status hooks run with it released.
 */
#include "MediaServer.h"

#include "PostsRules.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <ctime>
#include <utility>

namespace quillot2::test {

namespace {

constexpr std::size_t kOneShotLimit = 5u << 20;
constexpr std::size_t kGifLimit = 15u << 20;
constexpr std::int64_t kVideoLimit = std::int64_t{512} << 20;
constexpr std::size_t kSegmentLimit = 4u << 20;
// Indexes run from 0 to 999, so an upload takes up to 1000 segments.
constexpr std::size_t kLastSegmentIndex = 999;  // AppendMediaUploadRequest's maximum
constexpr std::size_t kMaxAltText = 1000;
const char* const kBase = "/2/media/upload";

bool IsImageType(const std::string& T) {
  return T == "image/png" || T == "image/jpeg" || T == "image/gif" || T == "image/webp" ||
         T == "image/bmp";
}

bool IsVideoType(const std::string& T) {
  return T == "video/mp4" || T == "video/quicktime";
}

// The media_category a tweet's media of type T goes up as.
std::string CategoryOf(const std::string& T) {
  // Any type that is neither GIF nor video falls through to "tweet_image", so callers also test
  // the type itself with IsImageType or IsVideoType.
  return T == "image/gif" ? "tweet_gif" : IsVideoType(T) ? "tweet_video" : "tweet_image";
}

std::int64_t SizeLimitOf(const std::string& T) {
  // Used for chunked uploads only; the one-request path compares with kOneShotLimit directly. An
  // unknown type gets the image limit, so Initialize tests the type first.
  return T == "image/gif" ? static_cast<std::int64_t>(kGifLimit)
         : IsVideoType(T) ? kVideoLimit
                          : static_cast<std::int64_t>(kOneShotLimit);
}

// Unicode characters of UTF-8 text, as JSON Schema's maxLength counts them.
std::size_t CodePoints(const char* Text, std::size_t Size) {
  // Counts the octets that do not have the form 10xxxxxx, which in UTF-8 only continuation octets
  // have. "é" is C3 A9: C3 counts, A9 does not, giving 1.
  return static_cast<std::size_t>(std::count_if(
      Text, Text + Size, [](char C) { return (static_cast<unsigned char>(C) & 0xC0) != 0x80; }));
}

// The value of a parameter of a header value ("multipart/form-data; boundary=x").
std::string Parameter(const std::string& Value, const std::string& Name) {
  // A missing parameter and an empty one both give "", which ParseMultipart reports as no
  // boundary.
  const std::string Key = Name + "=";
  std::size_t P = Value.find(Key);
  if (P == std::string::npos)
    return {};
  P += Key.size();
  std::size_t E = Value.find(';', P);
  std::string V = Value.substr(P, E == std::string::npos ? std::string::npos : E - P);
  // The size test keeps a lone quote from counting as both the opening and the closing one.
  if (V.size() >= 2 && V.front() == '"' && V.back() == '"')
    V = V.substr(1, V.size() - 2);
  return V;
}

// A quoted parameter of a Content-Disposition line: name="media".
std::string Quoted(const std::string& Line, const std::string& Name) {
  // The leading "; " keeps a search for name from matching inside filename="a.png", which also
  // contains name=".
  const std::string Key = "; " + Name + "=\"";
  std::size_t P = Line.find(Key);
  if (P == std::string::npos)
    return {};
  P += Key.size();
  const std::size_t E = Line.find('"', P);
  // A value without its closing quote is treated like an absent one.
  return E == std::string::npos ? std::string() : Line.substr(P, E - P);
}

// The media id of a status request, which names exactly the command and the id in this order;
// "" for any other target.
std::string StatusId(const std::string& Target) {
  // "/2/media/upload?command=STATUS&media_id=7" gives "7". Anything after the id stays part of it,
  // so an extra parameter makes Find miss and the request is refused.
  const std::string Head = std::string(kBase) + "?command=STATUS&media_id=";
  return Target.rfind(Head, 0) == 0 ? Target.substr(Head.size()) : std::string();
}

}  // namespace

// Returns "" when the whole body is well formed, otherwise the reason for the refusal. After a
// failure Parts may still hold the parts read before it, so callers look at the result first.
std::string ParseMultipart(const std::string& ContentType, const std::string& Body,
                           std::vector<MultipartPart>& Parts) {
  Parts.clear();
  if (ContentType.rfind("multipart/form-data;", 0) != 0)
    return "content type " + ContentType;
  const std::string Boundary = Parameter(ContentType, "boundary");
  if (Boundary.empty())
    return "no boundary in " + ContentType;
  const std::string Dash = "--" + Boundary;
  // No text is accepted before the first boundary.
  if (Body.rfind(Dash + "\r\n", 0) != 0)
    return "the body does not begin with its boundary";
  std::size_t Pos = Dash.size() + 2;
  for (;;) {
    const std::size_t HeadEnd = Body.find("\r\n\r\n", Pos);
    if (HeadEnd == std::string::npos)
      return "a part without the blank line after its headers";
    MultipartPart P;
    std::size_t L = Pos;
    while (L < HeadEnd) {
      // The CR LF that ends the last header line is the first half of the blank line, so there E
      // equals HeadEnd and the loop ends.
      std::size_t E = Body.find("\r\n", L);
      if (E > HeadEnd)
        E = HeadEnd;
      const std::string Line = Body.substr(L, E - L);
      if (Line.rfind("Content-Disposition: form-data", 0) == 0) {
        P.Name = Quoted(Line, "name");
        P.FileName = Quoted(Line, "filename");
      } else if (Line.rfind("Content-Type: ", 0) == 0) {
        // 14 is the length of "Content-Type: ".
        P.ContentType = Line.substr(14);
      } else {
        // Only the two headers above are accepted, so a client that starts sending another one is
        // noticed.
        return "unexpected part header: " + Line;
      }
      L = E + 2;
    }
    if (P.Name.empty())
      return "a part without a name";
    const std::size_t Start = HeadEnd + 4;
    // The CR LF before a boundary belongs to the boundary, not to the part. Octets that end in a
    // CR LF of their own keep it: "ab", CR LF, CR LF, "--x" gives "ab" and one CR LF.
    const std::size_t Next = Body.find("\r\n" + Dash, Start);
    if (Next == std::string::npos)
      return "part " + P.Name + " has no boundary after it";
    P.Octets = Body.substr(Start, Next - Start);
    Parts.push_back(std::move(P));
    // Steps over the CR LF, the two dashes and the boundary. All of that was just matched, so Pos
    // is at most Body.size() and the compares below cannot throw.
    Pos = Next + 2 + Dash.size();
    if (Body.compare(Pos, 4, "--\r\n") == 0) {
      if (Pos + 4 != Body.size())
        return "octets after the closing boundary";
      return {};
    }
    // Also refuses a longer word that merely starts with the boundary.
    if (Body.compare(Pos, 2, "\r\n") != 0)
      return "a boundary line with more on it";
    Pos += 2;
  }
}

// A 429 answer with no requests remaining; ResetSeconds is sent as given. It can be handed to
// AnswerStatusWith or AnswerFinalizeWith.
Answer RateLimited(std::int64_t ResetSeconds) {
  Answer A = Answer::Json(R"({"title":"Too Many Requests","status":429})", 429);
  A.Headers.emplace_back("x-rate-limit-limit", "17");
  A.Headers.emplace_back("x-rate-limit-remaining", "0");
  A.Headers.emplace_back("x-rate-limit-reset", std::to_string(ResetSeconds));
  return A;
}

// The media as received so far: the "media" part of a one-request upload, or the segments joined
// in order. Append and Finalize measure it against TotalBytes, so it also has to work on an
// unfinished upload.
std::string MediaServer::Upload::Octets() const {
  if (!Chunked) {
    for (const MultipartPart& P : Parts)
      if (P.Name == "media")
        return P.Octets;
    return {};
  }
  std::string All;
  for (const std::string& S : Segments)
    All += S;
  return All;
}

// The handlers keep this pointer, so the fake must be stopped before this object goes. The append
// and finalize paths are missing here because they contain an id; Initialize adds them for each
// upload.
MediaServer::MediaServer(FakeService& Fake, std::string Bearer)
    : FFake(Fake), FBearer(std::move(Bearer)) {
  Fake.On(kBase, [this](const RawRequest& R) { return OneShotOrStatus(R); });
  Fake.On(std::string(kBase) + "/initialize",
          [this](const RawRequest& R) { return Initialize(R); });
  Fake.On("/2/media/metadata", [this](const RawRequest& R) { return Metadata(R); });
}

// Until this is called, the tweet paths are left to whatever handlers the fake has for them.
// Creating uses the exact path, deleting the paths below it.
void MediaServer::ServeTweets() {
  FFake.On("/2/tweets", [this](const RawRequest& R) { return Tweet(R); });
  FFake.OnPrefix("/2/tweets/", [this](const RawRequest& R) { return Delete(R); });
}

std::vector<std::string> MediaServer::Deleted() const {
  std::lock_guard<std::mutex> L(FMutex);
  return FDeleted;
}

// deletePosts: DELETE /2/tweets/{id} with the user's credentials and no body, for a tweet that
// exists: {"data":{"deleted":true}}; one that does not: 404, as the service answers.
Answer MediaServer::Delete(const RawRequest& R) {
  std::lock_guard<std::mutex> L(FMutex);
  // Credentials are tested before anything else, so a request wrong in several ways gets 401.
  if (const std::string Why = Checked(R); !Why.empty())
    return Refuse(401, Why);
  const std::string Id = R.Path.substr(std::string("/2/tweets/").size());
  if (R.Method != "DELETE" || !R.Body.empty())
    return Refuse(405, "tweet " + Id + ": " + R.Method + " with a body of " +
                           std::to_string(R.Body.size()) + " octets");
  if (!IsIdPattern(Id))
    return Refuse(400, "delete: the id is no PostId: " + Id);
  const auto It = std::find(FTweetIds.begin(), FTweetIds.end(), Id);
  if (It == FTweetIds.end()) {
    // Recorded by hand instead of through Refuse, because the client must see the service's own
    // 404 body.
    FRefusals.push_back("delete: no tweet " + Id);
    return Answer::Json(
        R"({"title":"Not Found Error","detail":"Could not find post with id: [)" + Id +
            R"(].","type":"https://api.twitter.com/2/problems/resource-not-found","status":404})",
        404);
  }
  // With the id gone, a second delete gets 404 and an edit naming this tweet gets 403.
  FTweetIds.erase(It);
  FDeleted.push_back(Id);
  return Answer::Json(R"({"data":{"deleted":true}})");
}

std::vector<std::string> MediaServer::Tweets() const {
  std::lock_guard<std::mutex> L(FMutex);
  return FTweets;
}

// States are handed out one per answer and the last one repeats. Setting a script starts it from
// its beginning; CheckAfterSecs goes out with unfinished states and Error with a failed one.
void MediaServer::ProcessingStates(std::vector<std::string> States, int CheckAfterSecs,
                                   std::string Error) {
  std::lock_guard<std::mutex> L(FMutex);
  FStates = std::move(States);
  FCheckAfter = CheckAfterSecs;
  FError = std::move(Error);
  FStateIndex = 0;
}

// Replaces the answer to each valid status request from now on. Such requests are still counted
// and still run the status hook, but the script of states does not advance.
void MediaServer::AnswerStatusWith(Answer A) {
  std::lock_guard<std::mutex> L(FMutex);
  FStatusAnswer = std::move(A);
}

// The upload still becomes finalized when this answer is sent, so status requests for it are
// accepted afterwards. No scripted state is used up by it.
void MediaServer::AnswerFinalizeWith(Answer A) {
  std::lock_guard<std::mutex> L(FMutex);
  FFinalizeAnswer = std::move(A);
}

// Takes effect only for requests that pass all checks in Metadata. The refusal is not added to
// Refusals(), and the alt text is not stored. A Status of 0 turns it off.
void MediaServer::RefuseAltText(int Status, std::string Detail) {
  std::lock_guard<std::mutex> L(FMutex);
  FAltRefusal = Status;
  FAltReason = std::move(Detail);
}

void MediaServer::OnStatus(std::function<void()> Hook) {
  std::lock_guard<std::mutex> L(FMutex);
  FOnStatus = std::move(Hook);
}

void MediaServer::OnUpload(std::function<void(const RawRequest&)> Hook) {
  std::lock_guard<std::mutex> L(FMutex);
  FOnUpload = std::move(Hook);
}

// Call without holding FMutex. The hook is copied under the lock and run outside it, so it may
// call this object's public methods without a deadlock. It runs before any check, so it also sees
// requests that are then refused.
void MediaServer::RunUploadHook(const RawRequest& R) {
  std::function<void(const RawRequest&)> Hook;
  {
    std::lock_guard<std::mutex> L(FMutex);
    Hook = FOnUpload;
  }
  if (Hook)
    Hook(R);
}

// Check replaces the bearer test entirely and returns "" to accept or a reason to refuse. It runs
// with FMutex held, so it must not call public methods of this object that lock it.
void MediaServer::CheckCredentials(std::function<std::string(const RawRequest&)> Check) {
  std::lock_guard<std::mutex> L(FMutex);
  FCheck = std::move(Check);
}

std::vector<MediaServer::Upload> MediaServer::Uploads() const {
  std::lock_guard<std::mutex> L(FMutex);
  return FUploads;
}

std::vector<std::string> MediaServer::Refusals() const {
  std::lock_guard<std::mutex> L(FMutex);
  return FRefusals;
}

// Counts only status requests that passed the checks, not refused ones.
int MediaServer::StatusRequests() const {
  std::lock_guard<std::mutex> L(FMutex);
  return FStatusRequests;
}

// The caller holds FMutex. The reason goes only into the record for the test; the client gets the
// same fixed message whatever the cause.
Answer MediaServer::Refuse(int Status, const std::string& Why) {
  FRefusals.push_back(Why);
  return Answer::Json(R"({"errors":[{"message":"refused by the fake"}]})", Status);
}

// Returns "" when the credentials are accepted. The caller holds FMutex, since FCheck may be
// replaced from another thread.
std::string MediaServer::Checked(const RawRequest& R) {
  if (FCheck)
    return FCheck(R);
  if (R.Header("Authorization") != "Bearer " + FBearer)
    return "bearer token: " + R.Header("Authorization");
  // Header() returns the first match only, so a second Authorization header has to be found by
  // counting.
  if (R.HeaderCount("Authorization") != 1)
    return "more than one Authorization header";
  return {};
}

std::string MediaServer::NextId() {
  return std::to_string(FNextId++);
}

// The pointer goes into FUploads, which can move its elements when an upload is added, so use it
// only while FMutex stays held.
MediaServer::Upload* MediaServer::Find(const std::string& Id) {
  for (Upload& U : FUploads)
    if (U.Id == Id)
      return &U;
  return nullptr;
}

// {"data":{"id":...,"media_key":...,"size":...[,"processing_info":{...}]}[,"errors":[...]]}; the
// first answer of an upload takes the first scripted state (a video without a script: pending,
// in_progress, succeeded), each status answer the next. The reason of a failed state goes in the
// answer's problems, since the description's processing_info has no member for it.
std::string MediaServer::MediaJson(Upload& U, std::size_t Size, bool FirstAnswer) {
  static const std::vector<std::string> kVideoStates{"pending", "in_progress", "succeeded"};
  // A script applies to every category. Without one, only videos get states, and images and GIFs
  // are answered without processing_info.
  const std::vector<std::string>& States =
      FStates.empty() && U.Category == "tweet_video" ? kVideoStates : FStates;
  // The data object is left open here so that processing_info can join it; the returns below close
  // it.
  std::string J = "{\"data\":{\"id\":\"" + U.Id + "\",\"media_key\":\"3_" + U.Id +
                  "\",\"size\":" + std::to_string(Size) + ",\"expires_after_secs\":86400";
  std::string Problems;
  if (!States.empty()) {
    // One index serves all uploads, so the first answer of a new upload also restarts the script
    // for an earlier one still being polled.
    if (FirstAnswer)
      FStateIndex = 0;
    // With the states pending and succeeded, the first answer takes index 0 and the next index 1;
    // later ones would be 2 and up, and are held at 1.
    const std::string& State = States[std::min(FStateIndex, States.size() - 1)];
    ++FStateIndex;
    U.State = State;
    // An empty scripted state means an answer without processing_info.
    if (State.empty())
      return J + "}}";
    J += ",\"processing_info\":{\"state\":\"" + State + "\"";
    if (State == "pending" || State == "in_progress")
      J += ",\"check_after_secs\":" + std::to_string(FCheckAfter) +
           ",\"progress_percent\":" + std::to_string(State == "pending" ? 0 : 40);
    if (State == "failed")
      Problems = ",\"errors\":[{\"title\":\"InvalidMedia\",\"detail\":\"" + FError +
                 "\",\"type\":\"https://api.x.com/2/problems/invalid-request\"}]";
    J += "}";
  }
  return J + "}" + Problems + "}";
}

// One path serves two operations, told apart by method: POST is a whole image, GET a status
// request. POST branches return inside the locked block; only an accepted GET goes on to the hook
// below it.
Answer MediaServer::OneShotOrStatus(const RawRequest& R) {
  if (R.Method == "POST")
    RunUploadHook(R);
  std::function<void()> Hook;
  {
    std::lock_guard<std::mutex> L(FMutex);
    if (const std::string Why = Checked(R); !Why.empty())
      return Refuse(401, Why);
    if (R.Method == "GET") {
      const Upload* U = Find(StatusId(R.Target));
      if (!U)
        return Refuse(400, "status request " + R.Target);
      if (!U->Finalized)
        return Refuse(400, "status of an upload not finished: " + U->Id);
      // Counted before the hook runs, so a hook that calls StatusRequests() finds its own request
      // included.
      ++FStatusRequests;
      Hook = FOnStatus;
    } else {
      if (R.Method != "POST")
        return Refuse(400, "method " + R.Method);
      Upload U;
      if (const std::string Why = ParseMultipart(R.Header("Content-Type"), R.Body, U.Parts);
          !Why.empty())
        return Refuse(400, Why);
      // The order of the parts is fixed too: the media first, then its category.
      if (U.Parts.size() != 2 || U.Parts[0].Name != "media" || U.Parts[1].Name != "media_category")
        return Refuse(400, "parts other than media and media_category");
      const MultipartPart& M = U.Parts[0];
      if (M.FileName.empty() || !IsImageType(M.ContentType))
        return Refuse(400, "media part: file name \"" + M.FileName + "\", type " + M.ContentType);
      // IsImageType accepts GIFs, so they need this test of their own.
      if (M.ContentType == "image/gif")
        return Refuse(400, "a GIF in one request: the service takes GIFs chunked");
      const std::string& Category = U.Parts[1].Octets;
      if (Category != CategoryOf(M.ContentType))
        return Refuse(400, "media_category " + Category + " for " + M.ContentType);
      if (M.Octets.size() > kOneShotLimit)
        return Refuse(400, "one request of " + std::to_string(M.Octets.size()) + " octets");
      U.Id = NextId();
      U.Finalized = true;
      U.MediaType = M.ContentType;
      U.Category = Category;
      U.TotalBytes = static_cast<std::int64_t>(M.Octets.size());
      FUploads.push_back(U);
      // Works on the stored copy, not on U, because MediaJson writes the state into the upload it
      // is given.
      return Answer::Json(MediaJson(FUploads.back(), M.Octets.size(), true));
    }
  }
  if (Hook)
    Hook();
  // Locked again only after the hook, so an answer or script the hook has just set already applies
  // to this request.
  std::lock_guard<std::mutex> L(FMutex);
  if (FStatusAnswer)
    return *FStatusAnswer;
  // Looked up afresh because the lock was released in between. It cannot be missing: the id was
  // found above and uploads are not removed.
  Upload& U = *Find(StatusId(R.Target));
  return Answer::Json(MediaJson(U, U.Octets().size(), false));
}

Answer MediaServer::Initialize(const RawRequest& R) {
  std::string Id;
  {
    std::lock_guard<std::mutex> L(FMutex);
    if (const std::string Why = Checked(R); !Why.empty())
      return Refuse(401, Why);
    // A prefix test, so a charset after the type is accepted.
    if (R.Header("Content-Type").rfind("application/json", 0) != 0)
      return Refuse(400, "initialize with content type " + R.Header("Content-Type"));
    rapidjson::Document Doc;
    Doc.Parse(R.Body.data(), R.Body.size());
    // Each member is tested for presence before it is read. With the three names present, a count
    // of 3 rules out any extra member.
    if (Doc.HasParseError() || !Doc.IsObject() || !Doc.HasMember("media_type") ||
        !Doc["media_type"].IsString() || !Doc.HasMember("total_bytes") ||
        !Doc["total_bytes"].IsInt64() || !Doc.HasMember("media_category") ||
        !Doc["media_category"].IsString() || Doc.MemberCount() != 3)
      return Refuse(400, "initialize body " + R.Body);
    Upload U;
    U.Chunked = true;
    U.MediaType = Doc["media_type"].GetString();
    U.Category = Doc["media_category"].GetString();
    U.TotalBytes = Doc["total_bytes"].GetInt64();
    if ((!IsImageType(U.MediaType) && !IsVideoType(U.MediaType)) ||
        U.Category != CategoryOf(U.MediaType))
      return Refuse(400, "initialize " + U.MediaType + " as " + U.Category);
    if (U.TotalBytes <= 0 || U.TotalBytes > SizeLimitOf(U.MediaType))
      return Refuse(400, "initialize with total_bytes " + std::to_string(U.TotalBytes));
    U.Id = Id = NextId();
    FUploads.push_back(U);
  }
  const std::string Path = std::string(kBase) + "/" + Id;
  // Added after FMutex is released but before the answer goes out, so the client's first append
  // already finds its handler. The id is captured by copy, as the local ends with this call.
  FFake.On(Path + "/append", [this, Id](const RawRequest& Q) { return Append(Id, Q); });
  FFake.On(Path + "/finalize", [this, Id](const RawRequest& Q) { return Finalize(Id, Q); });
  return Answer::Json("{\"data\":{\"id\":\"" + Id + "\",\"media_key\":\"3_" + Id +
                      "\",\"expires_after_secs\":86400}}");
}

Answer MediaServer::Append(const std::string& Id, const RawRequest& R) {
  RunUploadHook(R);
  std::lock_guard<std::mutex> L(FMutex);
  if (const std::string Why = Checked(R); !Why.empty())
    return Refuse(401, Why);
  // Never null: this handler exists only once Initialize has stored the upload.
  Upload& U = *Find(Id);
  if (U.Finalized)
    return Refuse(400, "append after finalize");
  std::vector<MultipartPart> Parts;
  if (const std::string Why = ParseMultipart(R.Header("Content-Type"), R.Body, Parts); !Why.empty())
    return Refuse(400, Why);
  if (Parts.size() != 2 || Parts[0].Name != "media" || Parts[1].Name != "segment_index")
    return Refuse(400, "append parts other than media and segment_index");
  if (U.Segments.size() > kLastSegmentIndex)
    return Refuse(400, "more than " + std::to_string(kLastSegmentIndex + 1) + " segments");
  // The index due is the number of segments stored, so gaps, repeats and wrong order are refused.
  // After two segments "2" is due; the comparison is of text, so "02" fails.
  if (Parts[1].Octets != std::to_string(U.Segments.size()))
    return Refuse(400, "segment_index " + Parts[1].Octets + " where " +
                           std::to_string(U.Segments.size()) + " was due");
  if (Parts[0].Octets.empty() || Parts[0].Octets.size() > kSegmentLimit)
    return Refuse(400, "a segment of " + std::to_string(Parts[0].Octets.size()) + " octets");
  U.Segments.push_back(Parts[0].Octets);
  // The segment is already stored at this point. With total_bytes 10, segments of 6 and 5 make 11,
  // and Finalize will then refuse the upload as well.
  if (static_cast<std::int64_t>(U.Octets().size()) > U.TotalBytes)
    return Refuse(400, "segments beyond total_bytes");
  // As the service's description has it: 200 with the time the upload session expires.
  return Answer::Json("{\"data\":{\"expires_at\":" +
                      std::to_string(static_cast<long long>(std::time(nullptr)) + 86400) + "}}");
}

Answer MediaServer::Finalize(const std::string& Id, const RawRequest& R) {
  std::lock_guard<std::mutex> L(FMutex);
  if (const std::string Why = Checked(R); !Why.empty())
    return Refuse(401, Why);
  Upload& U = *Find(Id);
  if (U.Finalized)
    return Refuse(400, "finalize twice");
  const std::size_t Size = U.Octets().size();
  // The announced size must be met exactly; a missing segment shows up here.
  if (static_cast<std::int64_t>(Size) != U.TotalBytes)
    return Refuse(400, "finalize after " + std::to_string(Size) + " of " +
                           std::to_string(U.TotalBytes) + " octets");
  // Set before the scripted answer is considered, so an upload counts as finished even when the
  // client is told otherwise.
  U.Finalized = true;
  if (FFinalizeAnswer)
    return *FFinalizeAnswer;
  return Answer::Json(MediaJson(U, Size, true));
}

Answer MediaServer::Metadata(const RawRequest& R) {
  std::lock_guard<std::mutex> L(FMutex);
  if (const std::string Why = Checked(R); !Why.empty())
    return Refuse(401, Why);
  if (R.Method != "POST" || R.Header("Content-Type").rfind("application/json", 0) != 0)
    return Refuse(400, "metadata: " + R.Method + " with content type " + R.Header("Content-Type"));
  rapidjson::Document Doc;
  Doc.Parse(R.Body.data(), R.Body.size());
  if (Doc.HasParseError() || !Doc.IsObject() || !Doc.HasMember("id") || !Doc["id"].IsString() ||
      !IsIdPattern(Doc["id"].GetString()))
    return Refuse(400, "metadata body " + R.Body.substr(0, 200));
  Upload* U = Find(Doc["id"].GetString());
  // Finalized is not enough: an upload still being processed is refused as well.
  if (!U || !U->Ready())
    return Refuse(400, "metadata of no finished upload: " + std::string(Doc["id"].GetString()));
  if (IsVideoType(U->MediaType))
    return Refuse(400, "alt text of a video: the service takes alt texts of images and GIFs");
  if (!Doc.HasMember("metadata") || !Doc["metadata"].IsObject() ||
      !Doc["metadata"].HasMember("alt_text") || !Doc["metadata"]["alt_text"].IsObject())
    return Refuse(400, "metadata without alt_text: " + R.Body.substr(0, 200));
  const rapidjson::Value& Alt = Doc["metadata"]["alt_text"];
  if (!Alt.HasMember("text") || !Alt["text"].IsString() || Alt.MemberCount() != 1)
    return Refuse(400, "alt_text other than one text string");
  // The limit is in characters, not octets: 1000 characters of four octets each still pass.
  const std::size_t Chars = CodePoints(Alt["text"].GetString(), Alt["text"].GetStringLength());
  if (Chars > kMaxAltText)
    return Refuse(400, "alt text of " + std::to_string(Chars) + " characters");
  if (FAltRefusal != 0)
    return Answer::Json("{\"title\":\"Invalid Request\",\"detail\":\"" + FAltReason +
                            "\",\"type\":\"https://api.x.com/2/problems/invalid-request\"}",
                        FAltRefusal);
  // Assigned with its length, so a zero character inside the text does not cut it short.
  U->AltText.assign(Alt["text"].GetString(), Alt["text"].GetStringLength());
  // The answer does not echo the text; a test reads what was stored through Uploads().
  return Answer::Json("{\"data\":{\"id\":\"" + U->Id +
                      "\",\"associated_metadata\":{\"alt_text\":{\"text\":\"(set)\"}}}}");
}

Answer MediaServer::Tweet(const RawRequest& R) {
  std::lock_guard<std::mutex> L(FMutex);
  if (const std::string Why = Checked(R); !Why.empty())
    return Refuse(401, Why);
  if (R.Method != "POST" || R.Header("Content-Type").rfind("application/json", 0) != 0)
    return Refuse(400, "tweet: " + R.Method + " with content type " + R.Header("Content-Type"));
  // The callback runs while FMutex is held, so it uses Find directly; a public method such as
  // Uploads() would lock again.
  const std::string Why = CheckCreatePosts(R.Body, [this](const std::string& Id) {
    const Upload* U = Find(Id);
    return U && U->Ready();
  });
  if (!Why.empty())
    return Refuse(400, Why);
  // An edit names a tweet that exists (the service also refuses one outside its edit window).
  rapidjson::Document Doc;
  // Members are read here without type tests, relying on CheckCreatePosts having accepted the
  // body.
  Doc.Parse(R.Body.data(), R.Body.size());
  if (Doc.HasMember("edit_options")) {
    const std::string Previous = Doc["edit_options"]["previous_post_id"].GetString();
    if (std::find(FTweetIds.begin(), FTweetIds.end(), Previous) == FTweetIds.end()) {
      FRefusals.push_back("edit: no tweet " + Previous);
      return Answer::Json(
          R"({"title":"Forbidden","detail":"You are not permitted to edit this Post.","type":"about:blank","status":403})",
          403);
    }
  }
  // FTweets keeps each accepted body for good, while FTweetIds holds only tweets that still exist.
  // An edit adds a new id and leaves the previous one in place.
  FTweets.push_back(R.Body);
  const std::string Id = std::to_string(FNextTweet++);
  FTweetIds.push_back(Id);
  return Answer::Json("{\"data\":{\"id\":\"" + Id + "\",\"text\":\"posted\"}}", 201);
}

}  // namespace quillot2::test
