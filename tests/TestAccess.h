// Reaches the private members of TQuillot2 that tests look at.
#pragma once

#include "TQuillot2ClassUnit.h"
#include "http/HttpClient.h"
#include "log/TrafficLog.h"

namespace quillot2 {

struct TQuillot2TestAccess {
  static THttpClient* Http(TQuillot2& C) { return C.IdHTTP.get(); }
  static TTrafficLog* Log(TQuillot2& C) { return C.Log.get(); }
  static void InitHttp(TQuillot2& C) { C.InitHttp(); }
  static void ResetHttp(TQuillot2& C) { C.ResetHttp(); }
  // Opens the traffic log as the first request of an operation does.
  static void OpenTrafficLog(TQuillot2& C) { C.OpenTrafficLog(); }
  static void LogHttpError(TQuillot2& C, const char* Prefix, const std::string& Message) {
    C.LogHttpError(Prefix, Message, {eoNone, ekOther, 0});
  }
  static std::string Signature_v1(TQuillot2& C, int Method, const std::string& Url) {
    return C.Signature_v1(Method, Url);
  }
  static std::string RequestTokenHeader(TQuillot2& C, const std::string& Sig) {
    return C.AuthorizationHeader_v1(TQuillot2::orRequestToken, Sig);
  }
  static std::string AccessTokenHeader(TQuillot2& C, const std::string& Sig) {
    return C.AuthorizationHeader_v1(TQuillot2::orAccessToken, Sig);
  }
  static std::string MediaUploadHeader(TQuillot2& C, const std::string& Sig) {
    return C.AuthorizationHeader_v1(TQuillot2::orMediaUpload, Sig);
  }
  static std::string UploadImage(TQuillot2& C, const std::string& FileName) {
    return C.UploadImage(FileName);
  }
  static std::string UploadImage_v2(TQuillot2& C, const std::string& FileName, bool& Failed) {
    return C.UploadImage_v2(FileName, Failed);
  }
  static std::string UploadMedia_v2(TQuillot2& C, const TPostMedia& Media, std::size_t Index,
                                    bool& Failed) {
    return C.UploadMedia_v2(Media, Index, Failed);
  }
  static std::string AuthorizeUrl_v2(TQuillot2& C) { return C.AuthorizeUrl_v2(); }
  static bool ParseTokens_v2(TQuillot2& C, std::string& Text) { return C.ParseTokens_v2(Text); }
  static std::string DoRefreshTokens_v2(TQuillot2& C) { return C.DoRefreshTokens_v2(); }
  static std::string DoPostTweet_v2(TQuillot2& C, const std::string& Text,
                                    const std::string& MediaId) {
    return C.DoPostTweet_v2(Text, MediaId);
  }
  static TDateTime NowLocal(TQuillot2& C) { return C.NowLocal(); }
  // What the destructor does first: stops a running post, and every request from then on.
  static void StopPosting(TQuillot2& C) { C.StopPosting(); }
  // Makes the client look as if a post were running (the busy rule), without starting a worker.
  static void SetBusy(TQuillot2& C, bool Busy) { C.FBusy.store(Busy); }
};

}  // namespace quillot2
