// Media upload: one image file in one multipart POST to the API 1.1 upload endpoint, signed with
// OAuth 1.0a; gives the media id that the tweet then refers to. The file must be one of the media
// table's images or GIFs within the one-request limit (MediaKinds.h), checked on the one open
// descriptor it is read from: whatever else a path leads to (a key file, a FIFO, a growing file)
// is refused before anything is sent.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "TQuillot2ClassUnit.h"
#include "http/AnswerReaders.h"
#include "http/HttpClient.h"
#include "log/FileLog.h"
#include "log/TrafficLog.h"
#include "media/MediaFile.h"
#include "media/MediaKinds.h"
#include "media/MediaUpload.h"
#include "token/JsonText.h"

namespace quillot2 {

namespace {

const char* const kCrLf = "\r\n";

}  // namespace

// "--------" followed by the local date-time as "mmddyyhhnnsszzz": 23 characters.
std::string MultipartBoundary(TDateTime Local) {
  const TDateParts P = DecodeDateTime(Local);
  char Text[32];
  std::snprintf(Text, sizeof Text, "--------%02u%02u%02d%02d%02d%02d%03d", P.Month, P.Day,
                ((P.Year % 100) + 100) % 100, P.Hour, P.Minute, P.Second, P.Millisecond);
  return Text;
}

// The file name as the part header carries it: printable ASCII as it stands; any other name
// (non-ASCII, control characters, or a quotation mark or backslash that would end or escape
// the quoted value) as one RFC 2047 encoded word of its UTF-8 octets.
std::string PartFileName(const std::string& Name) {
  bool Plain = true;
  for (unsigned char C : Name)
    if (C < 0x20 || C > 0x7E || C == '"' || C == '\\')
      Plain = false;
  if (Plain)
    return Name;
  return "=?UTF-8?B?" + Base64(Name) + "?=";
}

// In: the path of a local file. Out: the media id of the upload, or "" (no file there, a failed
// request, an answer without "media_id_string"). Failures go to "HttpError.log"; raises only
// when that log cannot be written.
std::string TQuillot2::UploadImage(const std::string& FileName) {
  std::string Result;

  // No file there (a link counts by its target; a directory does not count): nothing happens.
  {
    std::error_code Ec;
    const auto Status = std::filesystem::status(FileName, Ec);
    if (Ec || !std::filesystem::exists(Status) || std::filesystem::is_directory(Status))
      return Result;
  }

  v1_CallBack.clear();
  v1_Verifier.clear();
  v1_Status.clear();

  const std::string Url = "https://" + UploadHost + "/1.1/media/upload.json";
  const std::string Signature = Signature_v1(1, Url);
  const std::string Authorization = AuthorizationHeader_v1(orMediaUpload, Signature);

  const bool Done = RunRequest(rkUploadImage, [&](THttpClient& Http) {
    const std::string B = MultipartBoundary(NowLocal());
    TRequestSettings& R = Http.Request;
    R.CustomHeaders.emplace_back("Authorization", Authorization);
    R.ContentType = "multipart/form-data; boundary=" + B;
    R.AcceptEncoding = "gzip";
    // The body and the answer are released when the request ends, before the clean-up.
    std::string Body;
    const std::string Name = std::filesystem::path(FileName).filename().string();
    Body += "--" + B + kCrLf;
    Body += "Content-Disposition: form-data; name=\"media\"; filename=\"" + PartFileName(Name) +
            "\"" + kCrLf;
    Body += std::string("Content-Type: application/octet-stream") + kCrLf;
    Body += std::string("Content-Transfer-Encoding: binary") + kCrLf;
    Body += kCrLf;
    const std::string Closing = kCrLf + ("--" + B + "--") + kCrLf;
    // The file is opened once and checked before anything is sent: a kind of the media table
    // within its limit, and one this request can carry (no video, nothing chunked).
    const TMediaFile File(FileName);
    const TMediaKind& Kind = File.CheckedKind();
    if (File.Size() > Kind.OneShotLimit)
      throw EFileError("\"" + Name + "\" is a " + MediaClassName(Kind.Class) + " of " +
                       std::to_string(File.Size()) +
                       " octets: it goes up only through API 2.0 (sign in with media.write)");
    const std::size_t At = Body.size();
    const std::size_t Size = static_cast<std::size_t>(File.Size());
    Body.reserve(At + Size + Closing.size());
    Body.resize(At + Size);
    File.ReadAt(0, Size, Body.data() + At);
    File.CheckUnchanged();
    Body += Closing;

    std::string Response;
    {
      // The file's octets stay out of the traffic log.
      const TSentMediaScope InLog(Log.get(), At, Size);
      Http.Post(Url, Body, Response);
    }
    Result = ReadMediaId(Response);
  });
  if (!Done)
    Result.clear();
  return Result;
}

}  // namespace quillot2
