// Media upload through API 2.0 with the OAuth 2.0 user token (scope media.write), in three steps:
// a file in one multipart POST to /2/media/upload, or a larger one in the chunked form
// (initialize, append segments of at most 4 MiB, finalize); then, while the service still
// processes it, its status until it succeeded or failed. Which files go which way, and up to which
// size, is the table of media kinds. Gives the media id of the tweet.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "AnswerReaders.h"
#include "FileLog.h"
#include "HttpClient.h"
#include "JsonText.h"
#include "MediaUpload.h"
#include "PostState.h"
#include "TQuillot2ClassUnit.h"
#include "TextDecoding.h"

namespace quillot2 {

namespace {

const char* const kCrLf = "\r\n";

constexpr std::size_t kMB5 = 5u << 20;
constexpr std::size_t kMB15 = 15u << 20;
constexpr std::size_t kSegmentSize = 4u << 20;  // octets of one append
constexpr std::int64_t kProcessingLimitMs = 60000;
constexpr std::int64_t kLongestCheckAfterS = 3600;

// A kind of media the upload takes: how its file begins, what the upload calls it and how large it
// may be. Up to OneShotLimit octets it goes up in one multipart request; above that and up to
// SizeLimit in the chunked form (initialize, append segments, finalize).
struct TMediaKind {
  std::string_view Name;  // for the message that names the kinds taken
  std::string_view MimeType;
  std::string_view Magic;  // the octets the file begins with
  // Further octets at TagAt (a RIFF container names its format there), and the fewest octets
  // a file of this kind has.
  std::string_view Tag;
  std::size_t TagAt;
  std::size_t MinSize;
  std::string_view Category;  // media_category of the upload
  std::size_t OneShotLimit;
  std::size_t SizeLimit;
};

// The media kinds, in the order the refusal names them. Video and other kinds get their rows here.
constexpr TMediaKind kMediaKinds[] = {
    {"PNG", "image/png", "\x89PNG\r\n\x1a\n", {}, 0, 0, "tweet_image", kMB5, kMB5},
    {"JPEG", "image/jpeg", "\xFF\xD8\xFF", {}, 0, 0, "tweet_image", kMB5, kMB5},
    {"WEBP", "image/webp", "RIFF", "WEBP", 8, 12, "tweet_image", kMB5, kMB5},
    {"GIF", "image/gif", "GIF87a", {}, 0, 0, "tweet_gif", kMB5, kMB15},
    {"GIF", "image/gif", "GIF89a", {}, 0, 0, "tweet_gif", kMB5, kMB15},
    {"BMP", "image/bmp", "BM", {}, 0, 14, "tweet_image", kMB5, kMB5},
};
// What the limits of the table come to, for a refused size.
constexpr const char* kSizeLimits = "images go up to 5 MB, GIFs to 15 MB";

// The largest file of any kind: a larger one is refused before it is read.
constexpr std::size_t LargestMedia() {
  std::size_t Largest = 0;
  for (const TMediaKind& K : kMediaKinds)
    Largest = std::max(Largest, K.SizeLimit);
  return Largest;
}

// The kind of a file by its first octets; null for none of the table.
const TMediaKind* MediaKindOf(std::string_view Octets) {
  for (const TMediaKind& K : kMediaKinds)
    if (Octets.size() >= K.MinSize && Octets.starts_with(K.Magic) &&
        (K.Tag.empty() || (Octets.size() >= K.TagAt + K.Tag.size() &&
                           Octets.substr(K.TagAt, K.Tag.size()) == K.Tag)))
      return &K;
  return nullptr;
}

// "PNG, JPEG, WEBP, GIF or BMP": the names of the table, each once.
std::string MediaKindNames() {
  std::vector<std::string_view> Names;
  for (const TMediaKind& K : kMediaKinds)
    if (std::find(Names.begin(), Names.end(), K.Name) == Names.end())
      Names.push_back(K.Name);
  std::string Text;
  for (std::size_t I = 0; I < Names.size(); ++I) {
    if (I > 0)
      Text += I + 1 == Names.size() ? " or " : ", ";
    Text += Names[I];
  }
  return Text;
}

// One part of a multipart body: a file part (FileName set) or a plain field.
struct TPart {
  std::string Name;
  std::string FileName;
  std::string Type;
  std::string_view Value;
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

std::string MultipartBody(const std::string& Boundary, const std::vector<TPart>& Parts) {
  std::size_t Size = Boundary.size() + 8;
  for (const TPart& P : Parts)
    Size +=
        Boundary.size() + P.Name.size() + P.FileName.size() + P.Type.size() + P.Value.size() + 128;
  std::string Body;
  Body.reserve(Size);
  for (const TPart& P : Parts) {
    Body += PartHead(Boundary, P);
    Body += P.Value;
    Body += kCrLf;
  }
  return Body + Closing(Boundary);
}

// What an answer of the media endpoints says: {"data":{"id":"<digits>","processing_info":
// {"state":...,"check_after_secs":...,"error":{"message":...}}}}. An id that is not a string of
// digits counts as none (these ids exceed 2^53: a number would have lost digits).
struct TMediaAnswer {
  std::string Id;
  std::string State;  // empty: nothing to wait for
  std::int64_t CheckAfterS = 1;
  std::string Error;
};

bool AllDigits(const std::string& S) {
  return !S.empty() && S.size() <= 32 &&
         std::all_of(S.begin(), S.end(), [](char C) { return C >= '0' && C <= '9'; });
}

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
  const rapidjson::Value* Data = Member(Doc, "data");
  if (!Data)
    return A;
  if (const rapidjson::Value* Id = Member(*Data, "id");
      Id && Id->IsString() && AllDigits(Id->GetString()))
    A.Id = Id->GetString();
  if (const rapidjson::Value* Info = Member(*Data, "processing_info")) {
    if (const rapidjson::Value* State = Member(*Info, "state"); State && State->IsString())
      A.State = std::string(State->GetString(), State->GetStringLength());
    else
      A.State = "(none)";
    if (const rapidjson::Value* After = Member(*Info, "check_after_secs");
        After && After->IsInt64())
      A.CheckAfterS = std::clamp<std::int64_t>(After->GetInt64(), 1, kLongestCheckAfterS);
    if (const rapidjson::Value* Error = Member(*Info, "error"))
      if (const rapidjson::Value* Message = Member(*Error, "message");
          Message && Message->IsString())
        A.Error = Message->GetString();
  }
  return A;
}

// One upload's requests to the media endpoints of API 2.0, on the HTTP client of the request frame
// with the bearer token installed: the one-shot, chunked and processing steps share it.
struct TMediaUpload {
  THttpClient& Http;
  std::string Base;      // "https://" + API host + "/2/media/upload"
  std::string PartName;  // the file's name in the parts that carry its octets
  std::function<TDateTime()> NowLocal;
  std::function<std::int64_t()> NowUtcMs;
  const std::atomic<bool>& ClientClosing;  // the client is being destroyed
  std::string Response;

  // Posts Body (ContentType; "" for none) to Url and reads the answer.
  TMediaAnswer Post(const std::string& Url, const std::string& ContentType,
                    const std::string& Body) {
    Http.Request.ContentType = ContentType;
    Response.clear();
    Http.Post(Url, Body, Response);
    return ReadMediaAnswer(Response);
  }

  // The file in one multipart request: the media part, then its category. The parts are put
  // around the octets where they were read, without another copy. Gives the answer, with an id.
  TMediaAnswer OneShot(std::string& Octets, const TMediaKind& Kind) {
    const std::string B = MultipartBoundary(NowLocal());
    Octets.insert(0, PartHead(B, {"media", PartName, std::string(Kind.MimeType), {}}));
    Octets += kCrLf + PartHead(B, {"media_category", "", "", {}}) + std::string(Kind.Category) +
              kCrLf + Closing(B);
    TMediaAnswer A = Post(Base, "multipart/form-data; boundary=" + B, Octets);
    if (A.Id.empty())
      throw ERefusedAnswer("the answer holds no media id");
    return A;
  }

  // The file in the chunked form: initialize (gives the id), append segments of kSegmentSize in
  // order, finalize. Gives the answer to finalize, with the id of initialize.
  TMediaAnswer Chunked(std::string_view Octets, const TMediaKind& Kind) {
    const std::string Init = "{\"media_type\":\"" + std::string(Kind.MimeType) +
                             "\",\"total_bytes\":" + std::to_string(Octets.size()) +
                             ",\"media_category\":\"" + std::string(Kind.Category) + "\"}";
    const std::string Id = Post(Base + "/initialize", "application/json", Init).Id;
    if (Id.empty())
      throw ERefusedAnswer("the answer to initialize holds no media id");
    for (std::size_t Off = 0, Index = 0; Off < Octets.size(); Off += kSegmentSize, ++Index) {
      const std::string B = MultipartBoundary(NowLocal());
      Post(Base + "/" + Id + "/append", "multipart/form-data; boundary=" + B,
           MultipartBody(B, {{"media", PartName, "application/octet-stream",
                              Octets.substr(Off, kSegmentSize)},
                             {"segment_index", "", "", std::to_string(Index)}}));
    }
    TMediaAnswer A = Post(Base + "/" + Id + "/finalize", "", std::string());
    A.Id = Id;
    return A;
  }

  // The service may still be processing the media: asks its status again after the time it
  // names, until it succeeded or failed, for at most a minute in all. Returns when the media is
  // ready; throws when it failed or took too long.
  void AwaitProcessing(TMediaAnswer A) {
    const std::string Id = A.Id;
    const std::int64_t Deadline = NowUtcMs() + kProcessingLimitMs;
    while (A.State == "pending" || A.State == "in_progress") {
      const std::int64_t WaitMs = A.CheckAfterS * 1000;
      if (NowUtcMs() + WaitMs > Deadline)
        throw ERefusedAnswer("the service did not finish processing the media within 60 s");
      const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
      while (std::chrono::steady_clock::now() < Until) {
        if (ClientClosing.load(std::memory_order_acquire))
          throw EHttpError("Request aborted");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      Http.Request.ContentType.clear();
      Response.clear();
      Http.Get(Base + "?command=STATUS&media_id=" + Id, Response);
      A = ReadMediaAnswer(Response);
    }
    if (A.State == "failed")
      throw ERefusedAnswer("the service could not process the media" +
                           (A.Error.empty() ? std::string() : ": " + A.Error));
    if (!A.State.empty() && A.State != "succeeded")
      throw ERefusedAnswer("unknown processing state of the media: " + A.State.substr(0, 64));
  }
};

}  // namespace

// In: the path of a local file. Out: the media id, or "" (no file there: Failed stays false; a
// failed upload: Failed is true and one error-log line names it). Raises only when that line
// cannot be written.
std::string TQuillot2::UploadImage_v2(const std::string& FileName, bool& Failed) {
  std::string Result;
  Failed = false;
  {
    std::error_code Ec;
    const auto Status = std::filesystem::status(FileName, Ec);
    if (Ec || !std::filesystem::exists(Status) || std::filesystem::is_directory(Status))
      return Result;
  }

  Failed = !RunRequest(rkUploadImage_v2, [&](THttpClient& Http) {
    // Sizes are checked before anything is read or sent.
    std::error_code Ec;
    const std::uintmax_t Size = std::filesystem::file_size(FileName, Ec);
    if (!Ec && Size > LargestMedia())
      throw EFileError("the file holds " + std::to_string(Size) + " octets; " + kSizeLimits);
    // Read with room for the parts around it: a file of one request is sent from here.
    std::string Octets;
    AppendFileOctets(FileName, Octets, 1024 + 2 * FileName.size());
    const TMediaKind* Kind = MediaKindOf(Octets);
    if (!Kind)
      throw EFileError("\"" + FileName + "\" is not a " + MediaKindNames() + " image");
    if (Octets.size() > Kind->SizeLimit)
      throw EFileError("the image holds " + std::to_string(Octets.size()) + " octets; " +
                       kSizeLimits);

    TRequestSettings& R = Http.Request;
    AuthorizeApi20(Http, FMediaCredentials);
    R.AcceptEncoding = "gzip";
    TMediaUpload Up{Http,
                    "https://" + ApiHost + "/2/media/upload",
                    std::filesystem::path(FileName).filename().string(),
                    [this] { return NowLocal(); },
                    [this] { return NowUtcMs(); },
                    FPost->Closing,
                    {}};
    const TMediaAnswer A =
        Octets.size() <= Kind->OneShotLimit ? Up.OneShot(Octets, *Kind) : Up.Chunked(Octets, *Kind);
    Up.AwaitProcessing(A);
    Result = A.Id;
  });
  if (Failed)
    Result.clear();
  return Result;
}

}  // namespace quillot2
