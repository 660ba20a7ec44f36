// What a front end built on the installed headers uses: the client object and its error code, the
// token texts' members and JSON, the encoding routines and the date texts. Exits 1 with a message
// when something does not hold. The argument is a scratch folder for the client's files.
#include <filesystem>
#include <iostream>
#include <string>

#include "TQuillot2ClassUnit.h"
#include "token/JsonText.h"
#include "token/TokenMembers.h"

namespace {

int Failures = 0;

void Check(bool Holds, const char* What) {
  if (!Holds) {
    std::cerr << "does not hold: " << What << "\n";
    ++Failures;
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quillot2;
  if (argc != 2)
    return 2;
  const std::filesystem::path Logs = std::filesystem::path(argv[1]) / "logs";
  std::filesystem::create_directories(Logs);
  {
    TQuillot2 Client;
    Client.LogFolder = Logs.string();
    Client.v2_Tokens(R"({"client_id":"id","refresh_token":"rt","bearer_token":"bt"})");
    Check(Client.AuthState_v2() == osAuthorized, "a token text is taken in");
    Check(Client.LastErrorCode() == TErrorCode{}, "no error code before a request");
    rapidjson::Document Doc;
    Check(ParseJson(Client.v2_Tokens(), Doc) && Doc.IsObject(), "the token text is JSON");
    std::string Value;
    Check(TryGetJsonString(Doc, std::string(kTokenMembers_v2[tm2BearerToken].Name), Value) &&
              Value == "bt",
          "the bearer token is read back by its member");
  }
  Check(std::filesystem::is_empty(Logs), "a client that sends nothing writes nothing");
  // RFC 7636, appendix B.
  Check(CodeChallengeS256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk") ==
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM",
        "the S256 challenge of the published vector");
  Check(UrlEncode("a b/c") == "a%20b%2Fc", "percent-encoding");
  TDateTime At = 0;
  Check(TextToDateTime("2024-05-01T21:07:33.250Z", At) && At != 0, "a date text is read");
  return Failures == 0 ? 0 : 1;
}
