// Media upload through API 2.0 with the OAuth 2.0 user token (scope media.write), in three steps:
// a file in one multipart POST to /2/media/upload, or a larger one (and every video) in the
// chunked form (initialize, append segments of at most 4 MiB read from the file one at a time,
// finalize); then, while the service still processes it, its status until it succeeded or failed;
// then its alt text (/2/media/metadata) for an image or a GIF (the service takes none for a
// video). Which files go which way, and up to which size, is the table of media kinds
// (MediaKinds.h). Gives the media id of the tweet.
//
// An answer to finalize or to a status request that holds no "data" (an HTML page, "{}", only
// problems) confirms nothing: the media may be unprocessed or gone, so the post fails before its
// tweet. Finalize without "processing_info" needs no status request. A refused alt text does not
// fail the post: the tweet goes out without it, and the post keeps a warning naming the file and
// the service's reason (PostWarnings).
//
// Requests and answers as the service's API description (OpenAPI 2.167) has them:
// MediaUploadRequest (media, media_category), InitializeMediaUploadRequest (media_type,
// total_bytes, media_category), AppendMediaUploadRequest (media, segment_index), finalize without a
// body, the status GET with command=STATUS and media_id, whose processing_info carries state,
// check_after_secs and progress_percent, and CreateMediaMetadataRequest
// ({"id":...,"metadata":{"alt_text":{"text":...}}}).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "TQuillot2ClassUnit.h"
#include "http/AnswerReaders.h"
#include "http/HttpClient.h"
#include "http/ServiceReason.h"
#include "log/FileLog.h"
#include "log/TrafficLog.h"
#include "media/MediaFile.h"
#include "media/MediaKinds.h"
#include "media/MediaUpload.h"
#include "post/PostBody.h"
#include "post/PostState.h"
#include "token/JsonText.h"
#include "util/ControlText.h"
#include "util/TextDecoding.h"

namespace quillot2 {

namespace {

const char* const kCrLf = "\r\n";

constexpr std::size_t kSegmentSize = 4u << 20;  // octets of one append
constexpr std::int64_t kLongestCheckAfterS = 3600;

// One part of a multipart body: a file part (FileName set) or a plain field.
struct TPart {
  std::string Name;
  std::string FileName;
  std::string Type;
};

// What goes before a part's value: its boundary line, headers and the blank line.
std::string PartHead(const std::string& Boundary, const TPart& P) {
  std::string Head = "--" + Boundary + kCrLf;
  Head += "Content-Disposition: form-data; name=\"" + P.Name + "\"";
  if (!P.FileName.empty())
    Head += "; filename=\"" + PartFileName(P.FileName) + "\"";
  Head += kCrLf;
  if (!P.Type.empty())
    Head += "Content-Type: " + P.Type + kCrLf;
  return Head + kCrLf;
}

std::string Closing(const std::string& Boundary) {
  return "--" + Boundary + "--" + kCrLf;
}

// What an answer of the media endpoints says: {"data":{"id":"<digits>","processing_info":
// {"state":...,"check_after_secs":...,"progress_percent":...}},"errors":[...]}. An id that is not
// a string of 1 to 19 digits counts as none (these ids exceed 2^53: a number would have lost
// digits). The reason of a failed state is the first problem's detail (or title), or the
// "error" member of processing_info that the service's earlier upload documents.
struct TMediaAnswer {
  bool HasData = false;  // the answer holds a "data" object
  std::string Id;
  std::string State;  // empty: nothing to wait for; bounded (BoundedServiceText)
  std::int64_t CheckAfterS = 1;
  int Percent = 0;
  std::string Error;  // bounded (BoundedServiceText)
};

TMediaAnswer ReadMediaAnswer(const std::string& Body) {
  TMediaAnswer A;
  rapidjson::Document Doc;
  if (Body.empty() || !ParseAnswerJson(ResponseText(&Body), Doc) || !Doc.IsObject())
    return A;
  auto Member = [](const rapidjson::Value& Obj, const char* Name) -> const rapidjson::Value* {
    if (!Obj.IsObject())
      return nullptr;
    const auto It = Obj.FindMember(Name);
    return It == Obj.MemberEnd() ? nullptr : &It->value;
  };
  auto Text = [](const rapidjson::Value* V) {
    return V && V->IsString() ? std::string(V->GetString(), V->GetStringLength()) : std::string();
  };
  if (const rapidjson::Value* Errors = Member(Doc, "errors");
      Errors && Errors->IsArray() && !Errors->Empty()) {
    const rapidjson::Value& First = (*Errors)[0];
    A.Error = Text(Member(First, "detail"));
    if (A.Error.empty())
      A.Error = Text(Member(First, "title"));
  }
  // The reason may be megabytes: only its bounded form is kept.
  A.Error = BoundedServiceText(A.Error);
  const rapidjson::Value* Data = Member(Doc, "data");
  if (!Data || !Data->IsObject())
    return A;
  A.HasData = true;
  if (const std::string Id = Text(Member(*Data, "id")); IsTweetId(Id))
    A.Id = Id;
  if (const rapidjson::Value* Info = Member(*Data, "processing_info")) {
    A.State = Text(Member(*Info, "state"));
    if (A.State.empty())
      A.State = "(none)";
    if (const rapidjson::Value* After = Member(*Info, "check_after_secs");
        After && After->IsInt64())
      A.CheckAfterS = std::clamp<std::int64_t>(After->GetInt64(), 1, kLongestCheckAfterS);
    if (const rapidjson::Value* Percent = Member(*Info, "progress_percent");
        Percent && Percent->IsInt())
      A.Percent = std::clamp(Percent->GetInt(), 0, 100);
    if (const rapidjson::Value* Error = Member(*Info, "error"); A.Error.empty() && Error)
      A.Error = BoundedServiceText(Text(Member(*Error, "message")));
    A.State = BoundedServiceText(A.State);
  }
  return A;
}

// One upload's requests to the media endpoints of API 2.0, on the HTTP client of the request frame
// with the user's authorization installed: the one-shot, chunked, processing and alt-text steps
// share it.
struct TMediaUpload {
  THttpClient& Http;
  TTrafficLog* Log;
  std::string Api;  // "https://" + API host + "/2/media"
  const TMediaFile& File;
  const TMediaKind& Kind;
  TPostProgress Progress;  // what the host was told last
  std::function<void(const TPostProgress&)> Report;
  std::function<TDateTime()> NowLocal;
  std::function<std::int64_t()> NowUtcMs;
  const std::atomic<bool>& ClientClosing;  // the client is being destroyed
  const std::atomic<bool>& Cancelled;      // Cancel() was called
  std::string Response;

  std::string Base() const { return Api + "/upload"; }

  using TClock = std::chrono::steady_clock;
  TClock::time_point FirstOctetAt{};  // when the file's first octet left
  TClock::time_point ReportedAt{};

  // Posts Body (ContentType; "" for none) to Url and reads the answer; the octets [At, At +
  // Media) of the body are the file's, from its octet Before on: the host hears of them as they
  // leave.
  TMediaAnswer Post(const std::string& Url, const std::string& ContentType, const std::string& Body,
                    std::size_t At = 0, std::size_t Media = 0, std::uint64_t Before = 0) {
    Http.Request.ContentType = ContentType;
    Response.clear();
    {
      const TSentMediaScope InLog(Media ? Log : nullptr, At, Media);
      struct TWatch {
        TRequestSettings& R;
        ~TWatch() { R.OnBodySent = nullptr; }
      } Watch{Http.Request};
      if (Media)
        Http.Request.OnBodySent = [this, At, Media, Before](std::uint64_t BodyOctets) {
          const std::uint64_t Of =
              BodyOctets > At ? std::min<std::uint64_t>(BodyOctets - At, Media) : 0;
          Sending(Before + Of, false);
        };
      Http.Post(Url, Body, Response);
    }
    return ReadMediaAnswer(Response);
  }

  // Octets of the file have left; told to the host a few times a second, and always when All
  // (a request's part of the file is through).
  void Sending(std::uint64_t Octets, bool All) {
    const TClock::time_point Now = TClock::now();
    if (Octets > 0 && FirstOctetAt == TClock::time_point{})
      FirstOctetAt = Now;
    // A request retried on a new connection sends its part of the file again: the host hears
    // nothing of it until it is past what was told.
    if (!All &&
        (Octets <= Progress.SentOctets || Now - ReportedAt < std::chrono::milliseconds(100)))
      return;
    const auto Us =
        std::chrono::duration_cast<std::chrono::microseconds>(Now - FirstOctetAt).count();
    Progress.Stage = psUploading;
    Progress.SentOctets = Octets;
    // Over at least a tenth of a second, so that the first figure is not a burst into buffers.
    Progress.OctetsPerSecond = Octets > 0 && Us >= 100000
                                   ? static_cast<std::uint64_t>(static_cast<double>(Octets) * 1e6 /
                                                                static_cast<double>(Us))
                                   : 0;
    ReportedAt = Now;
    Report(Progress);
  }

  void Sent(std::uint64_t Octets) { Sending(Octets, true); }

  // The file in one multipart request: the media part, then its category. Gives the answer, with
  // an id.
  TMediaAnswer OneShot() {
    const std::string B = MultipartBoundary(NowLocal());
    const std::size_t Size = static_cast<std::size_t>(File.Size());
    std::string Body = PartHead(B, {"media", Progress.FileName, std::string(Kind.MimeType)});
    const std::size_t At = Body.size();
    const std::string Tail = kCrLf + PartHead(B, {"media_category", "", ""}) +
                             std::string(Kind.Category) + kCrLf + Closing(B);
    Body.reserve(At + Size + Tail.size());
    Body.resize(At + Size);
    File.ReadAt(0, Size, Body.data() + At);
    File.CheckUnchanged();
    Body += Tail;
    TMediaAnswer A = Post(Base(), "multipart/form-data; boundary=" + B, Body, At, Size);
    if (A.Id.empty())
      throw ERefusedAnswer("the answer holds no media id");
    Sent(Size);
    return A;
  }

  // The file in the chunked form: initialize (gives the id), append segments of kSegmentSize in
  // order, each read from the file just before it goes (one segment in memory at a time),
  // finalize. Gives the answer to finalize, with the id of initialize.
  TMediaAnswer Chunked() {
    const std::uint64_t Size = File.Size();
    const std::string Init = "{\"media_type\":\"" + std::string(Kind.MimeType) +
                             "\",\"total_bytes\":" + std::to_string(Size) +
                             ",\"media_category\":\"" + std::string(Kind.Category) + "\"}";
    const std::string Id = Post(Base() + "/initialize", "application/json", Init).Id;
    if (Id.empty())
      throw ERefusedAnswer("the answer to initialize holds no media id");
    std::string Body;
    Body.reserve(kSegmentSize + 1024 + 2 * Progress.FileName.size());
    std::uint64_t Off = 0;
    for (std::size_t Index = 0; Off < Size; ++Index) {
      const std::size_t N =
          static_cast<std::size_t>(std::min<std::uint64_t>(kSegmentSize, Size - Off));
      const std::string B = MultipartBoundary(NowLocal());
      const std::string Head =
          PartHead(B, {"media", Progress.FileName, "application/octet-stream"});
      const std::size_t At = Head.size();
      // The body of the segment before is cut back, not cleared: only the first segment fills
      // its room, and each later one is read straight over the octets of the one before.
      Body.resize(At + N);
      Body.replace(0, At, Head);
      File.ReadAt(Off, N, Body.data() + At);
      Body += kCrLf + PartHead(B, {"segment_index", "", ""}) + std::to_string(Index) + kCrLf +
              Closing(B);
      Post(Base() + "/" + Id + "/append", "multipart/form-data; boundary=" + B, Body, At, N, Off);
      Off += N;
      Sent(Off);
    }
    File.CheckUnchanged();
    std::string().swap(Body);
    TMediaAnswer A = Post(Base() + "/" + Id + "/finalize", "", std::string());
    if (!A.HasData)
      throw Unconfirmed();
    A.Id = Id;
    return A;
  }

  // The media as messages name them: "video clip.mp4".
  std::string What() const {
    return std::string(MediaClassName(Kind.Class)) + " " + BoundedServiceText(Progress.FileName);
  }

  // An answer of finalize or status without "data": whatever it says, it did not confirm the
  // upload.
  ERefusedAnswer Unconfirmed() const {
    return ERefusedAnswer("the service did not confirm the upload of " +
                          BoundedServiceText(Progress.FileName));
  }

  // The service may still be processing the media: asks its status again after the time it
  // names, until it succeeded or failed, for at most the kind's processing limit in all. Returns
  // when the media is ready; throws when it failed or took too long.
  void AwaitProcessing(TMediaAnswer A) {
    const std::string Id = A.Id;
    const std::int64_t LimitMs = Kind.ProcessingLimitS * 1000;
    const std::int64_t Deadline = NowUtcMs() + LimitMs;
    while (A.State == "pending" || A.State == "in_progress") {
      Progress.Stage = psProcessing;
      Progress.ProcessingPercent = A.Percent;
      Report(Progress);
      const std::int64_t WaitMs = A.CheckAfterS * 1000;
      if (NowUtcMs() + WaitMs > Deadline)
        throw ERefusedAnswer("the service did not finish processing the " + What() + " within " +
                             std::to_string(Kind.ProcessingLimitS) + " s");
      const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
      // The wait may last minutes: a cancel or the client's end stops it as it stops a transfer.
      while (std::chrono::steady_clock::now() < Until) {
        if (ClientClosing.load(std::memory_order_acquire))
          throw EHttpError("Request aborted");
        if (Cancelled.load(std::memory_order_acquire))
          throw EHttpError("Request cancelled");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      Http.Request.ContentType.clear();
      Response.clear();
      Http.Get(Base() + "?command=STATUS&media_id=" + Id, Response);
      A = ReadMediaAnswer(Response);
      if (!A.HasData)
        throw Unconfirmed();
    }
    if (A.State == "failed")
      throw ERefusedAnswer("the service could not process the " + What() +
                           (A.Error.empty() ? std::string() : ": " + A.Error));
    if (!A.State.empty() && A.State != "succeeded")
      throw ERefusedAnswer("unknown processing state of the " + What() + ": " + A.State);
    if (Progress.Stage == psProcessing) {
      Progress.ProcessingPercent = 100;
      Report(Progress);
    }
  }
};

// The alt text of uploaded media Id, in the JSON of CreateMediaMetadataRequest, on the HTTP client
// of a request frame with the user's authorization installed.
void SendAltText(THttpClient& Http, const std::string& Api, const std::string& Id,
                 const std::string& Text) {
  Http.Request.ContentType = "application/json";
  std::string Response;
  Http.Post(Api + "/metadata",
            "{\"id\":" + JsonQuoteTweet(Id) +
                ",\"metadata\":{\"alt_text\":{\"text\":" + JsonQuoteTweet(Text) + "}}}",
            Response);
}

}  // namespace

// In: the path of a local file. Out: the media id, or "" (no file there: Failed stays false; a
// failed upload: Failed is true and one error-log line names it). Raises only when that line
// cannot be written.
std::string TQuillot2::UploadImage_v2(const std::string& FileName, bool& Failed) {
  Failed = false;
  {
    std::error_code Ec;
    const auto Status = std::filesystem::status(FileName, Ec);
    if (Ec || !std::filesystem::exists(Status) || std::filesystem::is_directory(Status))
      return {};
  }
  return UploadMedia_v2({FileName, {}}, 0, Failed);
}

// In: one file of a post (Index: its place in the post, for the progress events) and its alt
// text. Out: the media id once the service has processed the media, or "" with Failed true and
// one error-log line. The file is opened once and its kind and size checked before anything is
// sent. The alt text goes in a request of its own after that: one the service refuses (or a
// video's, which it takes none of) leaves the media id and a warning (PostWarnings); only a cancel
// fails the upload there. Raises only when an error-log line cannot be written.
std::string TQuillot2::UploadMedia_v2(const TPostMedia& Media, std::size_t Index, bool& Failed) {
  std::string Result;
  bool TakesAltText = false;
  Failed = !RunRequest(rkUploadImage_v2, [&](THttpClient& Http) {
    const TMediaFile File(Media.FileName);
    const TMediaKind& Kind = File.CheckedKind();
    if (!IsAltText(Media.AltText))
      throw std::invalid_argument("the alt text is not UTF-8 text of at most 1000 characters");

    TRequestSettings& R = Http.Request;
    AuthorizeApi20(Http, FMediaCredentials);
    R.AcceptEncoding = "gzip";
    TPostProgress Start;
    Start.MediaIndex = Index;
    Start.FileName = std::filesystem::path(Media.FileName).filename().string();
    Start.TotalOctets = File.Size();
    TMediaUpload Up{Http,
                    Log.get(),
                    "https://" + ApiHost + "/2/media",
                    File,
                    Kind,
                    Start,
                    [this](const TPostProgress& P) { ReportProgress(P); },
                    [this] { return NowLocal(); },
                    [this] { return NowUtcMs(); },
                    FPost->Closing,
                    FPost->Cancelled,
                    {}};
    ReportProgress(Start);
    const TMediaAnswer A = File.Size() <= Kind.OneShotLimit ? Up.OneShot() : Up.Chunked();
    Up.AwaitProcessing(A);
    TakesAltText = Kind.Class != mcVideo;
    Result = A.Id;
  });
  if (Failed) {
    Result.clear();
    return Result;
  }
  if (Media.AltText.empty())
    return Result;
  const std::string Shown =
      EscapeControls(std::filesystem::path(Media.FileName).filename().string());
  if (!TakesAltText) {
    FPostWarnings.push_back("the alt text of " + Shown +
                            " was not sent: the service takes alt texts for images and GIFs "
                            "only");
    return Result;
  }
  const bool Taken = RunRequest(rkUploadImage_v2, [&](THttpClient& Http) {
    AuthorizeApi20(Http, FMediaCredentials);
    Http.Request.AcceptEncoding = "gzip";
    SendAltText(Http, "https://" + ApiHost + "/2/media", Result, Media.AltText);
  });
  if (!Taken) {
    if (LastErrorCode().Kind == ekCancelled) {
      Failed = true;
      Result.clear();
      return Result;
    }
    // The error-log line holds the service's reason, bounded and escaped.
    const std::string Line = LastError();
    const std::size_t Colon = Line.find(": ");
    FPostWarnings.push_back("the alt text of " + Shown + " was not taken (" +
                            (Colon == std::string::npos ? Line : Line.substr(Colon + 2)) + ")");
  }
  return Result;
}

}  // namespace quillot2
