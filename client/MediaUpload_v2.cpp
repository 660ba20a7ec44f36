// Media upload through API 2.0 with the OAuth 2.0 user token (scope media.write): an image of up
// to 5 MB in one multipart POST to /2/media/upload; a GIF of up to 15 MB in the chunked form
// (initialize, append segments of at most 4 MiB, finalize), then, while the service still
// processes it, its status until it succeeded or failed. Gives the media id of the tweet.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "HttpClient.h"
#include "JsonText.h"
#include "MediaUpload.h"
#include "PostState.h"
#include "TQuillot2ClassUnit.h"
#include "TextDecoding.h"

namespace quillot2 {

const char* const kImageNotUploaded =
    "image not uploaded: authorize API 2.0 with media.write, or API 1.1";

TUploadPath ChooseUploadPath(TAuthState V1, TAuthState V2, const std::string& Scopes) {
  if (V2 == osAuthorized) {
    std::size_t Pos = 0;
    while (Pos <= Scopes.size()) {
      std::size_t End = Scopes.find(' ', Pos);
      if (End == std::string::npos)
        End = Scopes.size();
      if (std::string_view(Scopes).substr(Pos, End - Pos) == "media.write")
        return upApi20;
      Pos = End + 1;
    }
  }
  return V1 == osAuthorized ? upApi11 : upNone;
}

namespace {

const char* const kUploadPrefix = "TQuillot2.UploadImage_v2: ";
const char* const kCrLf = "\r\n";

constexpr std::size_t kOneShotLimit = 5u << 20;  // images in one request
constexpr std::size_t kGifLimit = 15u << 20;     // GIFs in the chunked form
constexpr std::size_t kSegmentSize = 4u << 20;   // octets of one append
constexpr std::int64_t kProcessingLimitMs = 60000;
constexpr std::int64_t kLongestCheckAfterS = 3600;

// A failed upload that is not a failed request: a file the service would refuse, an answer
// without what the next step needs, processing that failed.
class EMediaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The media type of an image by its first octets: PNG, JPEG, GIF, WEBP or BMP; null otherwise.
const char* ImageType(const std::string& Octets) {
  const std::string_view O(Octets);
  if (O.starts_with("\x89PNG\r\n\x1a\n"))
    return "image/png";
  if (O.starts_with("\xFF\xD8\xFF"))
    return "image/jpeg";
  if (O.starts_with("GIF87a") || O.starts_with("GIF89a"))
    return "image/gif";
  if (O.size() >= 12 && O.starts_with("RIFF") && O.substr(8, 4) == "WEBP")
    return "image/webp";
  if (O.size() >= 14 && O.starts_with("BM"))
    return "image/bmp";
  return nullptr;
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
  FHttpError = false;

  std::exception_ptr LogFailure;
  {
    std::string Octets;
    std::string Response;
    try {
      if (!IdHTTP)
        throw EHttpError("The HTTP client could not be made");
      // Sizes are checked before anything is read or sent.
      std::error_code Ec;
      const std::uintmax_t Size = std::filesystem::file_size(FileName, Ec);
      if (!Ec && Size > kGifLimit)
        throw EMediaError("the file holds " + std::to_string(Size) +
                          " octets; images go up to 5 MB, GIFs to 15 MB");
      // Read with room for the parts around it: an image of one request is sent from here.
      AppendFileOctets(FileName, Octets, 1024 + 2 * FileName.size());
      const char* Type = ImageType(Octets);
      if (!Type)
        throw EMediaError("\"" + FileName + "\" is not a PNG, JPEG, WEBP, GIF or BMP image");
      const bool Gif = std::string_view(Type) == "image/gif";
      if (Octets.size() > (Gif ? kGifLimit : kOneShotLimit))
        throw EMediaError("the image holds " + std::to_string(Octets.size()) +
                          " octets; images go up to 5 MB, GIFs to 15 MB");
      const std::string Category = Gif ? "tweet_gif" : "tweet_image";
      const std::string Name = std::filesystem::path(FileName).filename().string();
      const std::string Base = "https://" + ApiHost + "/2/media/upload";

      TRequestSettings& R = IdHTTP->Request;
      R.BasicAuthentication = false;
      R.CustomHeaders.clear();
      R.CustomHeaders.emplace_back("Authorization", "Bearer " + v2_BearerToken);
      R.AcceptEncoding = "gzip";
      auto PostMultipart = [&](const std::string& Url, const std::string& B,
                               const std::string& Body) {
        R.ContentType = "multipart/form-data; boundary=" + B;
        Response.clear();
        IdHTTP->Post(Url, Body, Response);
        return ReadMediaAnswer(Response);
      };

      TMediaAnswer A;
      std::string Id;
      if (Octets.size() <= kOneShotLimit) {
        // The parts are put around the octets where they were read, without another copy.
        const std::string B = MultipartBoundary(NowLocal());
        std::string& Body = Octets;
        Body.insert(0, PartHead(B, {"media", Name, Type, {}}));
        Body += kCrLf + PartHead(B, {"media_category", "", "", {}}) + Category + kCrLf + Closing(B);
        A = PostMultipart(Base, B, Body);
        Id = A.Id;
        if (Id.empty())
          throw EMediaError("the answer holds no media id");
      } else {
        R.ContentType = "application/json";
        const std::string Init = "{\"media_type\":\"" + std::string(Type) +
                                 "\",\"total_bytes\":" + std::to_string(Octets.size()) +
                                 ",\"media_category\":\"" + Category + "\"}";
        Response.clear();
        IdHTTP->Post(Base + "/initialize", Init, Response);
        Id = ReadMediaAnswer(Response).Id;
        if (Id.empty())
          throw EMediaError("the answer to initialize holds no media id");
        const std::string_view All(Octets);
        for (std::size_t Off = 0, Index = 0; Off < All.size(); Off += kSegmentSize, ++Index) {
          const std::string B = MultipartBoundary(NowLocal());
          PostMultipart(Base + "/" + Id + "/append", B,
                        MultipartBody(B, {{"media", Name, "application/octet-stream",
                                           All.substr(Off, kSegmentSize)},
                                          {"segment_index", "", "", std::to_string(Index)}}));
        }
        R.ContentType.clear();
        Response.clear();
        IdHTTP->Post(Base + "/" + Id + "/finalize", std::string(), Response);
        A = ReadMediaAnswer(Response);
      }

      // The service may still be processing the media: ask again after the time it names, until
      // it succeeded or failed, for at most a minute in all.
      const std::int64_t Deadline = NowUtcMs() + kProcessingLimitMs;
      while (A.State == "pending" || A.State == "in_progress") {
        const std::int64_t WaitMs = A.CheckAfterS * 1000;
        if (NowUtcMs() + WaitMs > Deadline)
          throw EMediaError("the service did not finish processing the media within 60 s");
        const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
        while (std::chrono::steady_clock::now() < Until) {
          if (FPost->Closing.load(std::memory_order_acquire))
            throw EHttpError("Request aborted");
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        R.ContentType.clear();
        Response.clear();
        IdHTTP->Get(Base + "?command=STATUS&media_id=" + Id, Response);
        A = ReadMediaAnswer(Response);
      }
      if (A.State == "failed")
        throw EMediaError("the service could not process the media" +
                          (A.Error.empty() ? std::string() : ": " + A.Error));
      if (!A.State.empty() && A.State != "succeeded")
        throw EMediaError("unknown processing state of the media: " + A.State.substr(0, 64));
      Result = Id;
    } catch (...) {
      Result.clear();
      Failed = true;
      FailRequest(kUploadPrefix, LogFailure);
    }
  }
  EndRequest(LogFailure);
  return Result;
}

}  // namespace quillot2
