// Media upload: one image file in one multipart POST to the API 1.1 upload endpoint, signed with
// OAuth 1.0a; gives the media id that the tweet then refers to.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "AnswerReaders.h"
#include "FileLog.h"
#include "HttpClient.h"
#include "JsonText.h"
#include "MediaUpload.h"
#include "TQuillot2ClassUnit.h"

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

// Appends the whole content of a regular file to Out, with room for Extra more octets after it,
// so that a body of megabytes is built without being copied again. Opened read-only and without
// waiting (a FIFO or device must not stall the worker); anything but a regular file cannot be
// sent. Throws EFileError; Out may then hold part of the file.
void AppendFileOctets(const std::string& FileName, std::string& Out, std::size_t Extra) {
  auto Fail = [&](const std::string& Why) {
    return EFileError("Cannot open file \"" + FileName + "\". " + Why);
  };
  const int Fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (Fd < 0)
    throw Fail(std::generic_category().message(errno));
  struct stat St {};
  const std::string Why = ::fstat(Fd, &St) != 0  ? std::generic_category().message(errno)
                          : !S_ISREG(St.st_mode) ? "Not a regular file"
                                                 : "";
  if (!Why.empty()) {
    ::close(Fd);
    throw Fail(Why);
  }
  try {
    Out.reserve(Out.size() + static_cast<std::size_t>(St.st_size) + Extra);
    char Chunk[65536];
    for (;;) {
      const ssize_t Got = ::read(Fd, Chunk, sizeof Chunk);
      if (Got == 0)
        break;
      if (Got < 0) {
        if (errno == EINTR)
          continue;
        throw Fail(std::generic_category().message(errno));
      }
      Out.append(Chunk, static_cast<std::size_t>(Got));
    }
  } catch (...) {
    ::close(Fd);
    throw;
  }
  ::close(Fd);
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
    AppendFileOctets(FileName, Body, Closing.size());
    Body += Closing;

    std::string Response;
    Http.Post(Url, Body, Response);
    Result = ReadMediaId(Response);
  });
  if (!Done)
    Result.clear();
  return Result;
}

}  // namespace quillot2
