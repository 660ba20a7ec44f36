// The API 2.0 media endpoints of the loopback fake: "/2/media/upload" (one request, and GET of the
// status), "/2/media/upload/initialize", ".../{id}/append", ".../{id}/finalize" and
// "/2/media/metadata" (alt text), and on request the tweets endpoint. It checks what the service
// checks, reading every request on its own: the bearer token, the multipart parts octet by octet,
// kinds, categories and sizes (images 5 MiB, GIFs 15 MiB, MP4 and MOV videos 512 MiB, GIFs and
// videos always chunked: the one request is for still images), the order and size of the segments
// against the declared total, alt texts of at most 1,000 characters on finished uploads of images
// and GIFs (none for a video), and tweets by CreatePostsRequest (PostsRules.h), and
// answers with the processing states a test scripts (a video without a script: pending, then
// in_progress, then succeeded). Media ids exceed 2^53, as the service's do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FakeService.h"

namespace quillot2::test {

struct MultipartPart {
  std::string Name;
  std::string FileName;  // empty: a plain field
  std::string ContentType;
  std::string Octets;
};

// Splits a multipart/form-data body by the boundary its Content-Type names. Gives "" when the body
// is well formed (each part: boundary line, headers, blank line, content, CR LF; a closing
// boundary line last), else why not.
std::string ParseMultipart(const std::string& ContentType, const std::string& Body,
                           std::vector<MultipartPart>& Parts);

// An answer 429 "Too Many Requests" with "x-rate-limit-reset" (seconds since 1970).
Answer RateLimited(std::int64_t ResetSeconds);

class MediaServer {
 public:
  MediaServer(FakeService& Fake, std::string Bearer);
  // Takes the lock that the fake's threads held when they last changed what it keeps, so that
  // a test that ends after its requests were answered sees their last changes.
  ~MediaServer() { const std::lock_guard<std::mutex> L(FMutex); }
  MediaServer(const MediaServer&) = delete;
  MediaServer& operator=(const MediaServer&) = delete;

  // The processing states that the answer of the one request (or of finalize) and then each
  // status answer carry, in order (the last one repeats); empty: no processing_info at all.
  void ProcessingStates(std::vector<std::string> States, int CheckAfterSecs = 1,
                        std::string Error = "");
  // The processing state "" stands for an answer without processing_info (nothing to process).
  // From now on every status answer, or the answer to finalize, is A instead of the real one
  // (an HTML page, "{}", only problems); the upload's state is left as it was.
  void AnswerStatusWith(Answer A);
  void AnswerFinalizeWith(Answer A);
  // Refuses every alt text from now on with Status and a problem whose detail is Detail (the
  // service's reason); 0 takes them again.
  void RefuseAltText(int Status, std::string Detail);
  // Runs at each status request before it is answered (a test's clock may move on here).
  void OnStatus(std::function<void()> Hook);
  // Runs at each request that carries media octets (the one request of a file, each append)
  // before it is read or answered: a test may hold the upload there until its client has shown
  // something.
  void OnUpload(std::function<void(const RawRequest&)> Hook);
  // Checks each request's credentials with Check ("" or why they are refused) instead of the
  // bearer token given when made (CheckUserContext takes OAuth 1.0a as well).
  void CheckCredentials(std::function<std::string(const RawRequest&)> Check);
  // Answers POST /2/tweets from now on: 201 with a new tweet id for a body that CheckCreatePosts
  // takes, whose media ids name finished uploads and whose edit names a tweet it made; 400 (403
  // for the edit) otherwise. And DELETE /2/tweets/{id} of a tweet it made (404 for others).
  void ServeTweets();
  // The ids of the tweets deleted, in order.
  std::vector<std::string> Deleted() const;

  struct Upload {
    std::string Id;
    bool Chunked = false;
    std::vector<MultipartPart> Parts;  // of the one request
    std::string MediaType;             // chunked: of initialize
    std::string Category;
    std::int64_t TotalBytes = 0;
    std::vector<std::string> Segments;  // in index order
    bool Finalized = false;
    std::string State;    // the last processing state answered; "" for none
    std::string AltText;  // set through /2/media/metadata
    bool Ready() const { return Finalized && (State.empty() || State == "succeeded"); }
    std::string Octets() const;  // the media part, or the segments joined
  };
  std::vector<Upload> Uploads() const;
  // Why requests were refused (answered 400 or 401), in order; empty when all were fine.
  std::vector<std::string> Refusals() const;
  int StatusRequests() const;
  // The bodies of the tweets taken, in order.
  std::vector<std::string> Tweets() const;

 private:
  Answer OneShotOrStatus(const RawRequest& R);
  Answer Initialize(const RawRequest& R);
  Answer Append(const std::string& Id, const RawRequest& R);
  Answer Finalize(const std::string& Id, const RawRequest& R);
  Answer Metadata(const RawRequest& R);
  Answer Tweet(const RawRequest& R);
  Answer Delete(const RawRequest& R);
  Answer Refuse(int Status, const std::string& Why);
  void RunUploadHook(const RawRequest& R);
  std::string Checked(const RawRequest& R);  // "" or why the bearer is wrong
  std::string NextId();
  std::string MediaJson(Upload& U, std::size_t Size, bool FirstAnswer);
  Upload* Find(const std::string& Id);

  FakeService& FFake;
  std::string FBearer;
  mutable std::mutex FMutex;
  std::vector<Upload> FUploads;
  std::vector<std::string> FRefusals;
  std::vector<std::string> FStates;
  int FCheckAfter = 1;
  std::string FError;
  std::optional<Answer> FStatusAnswer;
  std::optional<Answer> FFinalizeAnswer;
  int FAltRefusal = 0;
  std::string FAltReason;
  std::size_t FStateIndex = 0;
  int FStatusRequests = 0;
  std::function<void()> FOnStatus;
  std::function<void(const RawRequest&)> FOnUpload;
  std::function<std::string(const RawRequest&)> FCheck;
  std::uint64_t FNextId = 1880028106020515840ull;
  std::vector<std::string> FTweets;
  std::vector<std::string> FTweetIds;  // of the tweets that exist
  std::vector<std::string> FDeleted;
  std::uint64_t FNextTweet = 1445880548472328192ull;
};

}  // namespace quillot2::test
