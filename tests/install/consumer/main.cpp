// What a front end built on the installed headers uses: the client object and its error code, the
// token texts' members and JSON, the encoding routines and the date texts, the outcome of a post
// refused before it starts, the refusal of protected token texts and the session layer's token
// folder. Exits 1 with a message when something does not hold. The argument is a scratch folder
// for the client's files.
#include <filesystem>
#include <iostream>
#include <string>

#include <quillot2/TQuillot2ClassUnit.h>
#include <quillot2/TokenFolder.h>
#include <quillot2/UserFolder.h>
#include <quillot2/token/JsonText.h>
#include <quillot2/token/TokenMembers.h>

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
  {
    // A refused post writes its error-log line: a folder of its own, apart from the one above.
    const std::filesystem::path Refused = std::filesystem::path(argv[1]) / "refused";
    std::filesystem::create_directories(Refused);
    TQuillot2 Client;
    Client.LogFolder = Refused.string();
    // A token file's protected values are no credential: refused, nothing changed.
    std::string Cause;
    try {
      Client.v2_Tokens(
          R"({"client_id":"id","refresh_token":"qp1:AAAA","bearer_token":"qp1:BBBB"})");
    } catch (const EProtectedTokenText& E) {
      Cause = E.what();
    }
    Check(Cause == "protected token text: read it through quillot2::session::TTokenFolder",
          "a protected token text is refused, naming the cause");
    Check(Client.v2_ClientID.empty() && Client.v2_BearerToken.empty() &&
              Client.AuthState_v2() == osNoneAuthorized,
          "a refused token text changes no field");
    // An empty request: one outcome, ekBadRequest, before Post returns false.
    int Outcomes = 0;
    TPostOutcome Got;
    const bool Started = Client.Post({}, [&](const TPostOutcome& O) {
      ++Outcomes;
      Got = O;
    });
    Check(!Started && Outcomes == 1 && Got.Code.Kind == ekBadRequest && !Got.Posted() &&
              !Got.Message.empty(),
          "an empty request gets one ekBadRequest outcome before Post returns false");
    Check(std::string(ToString(Got.Code.Kind)) == "ekBadRequest", "the kind has its name");
  }
  {
    // The session layer: an empty folder gives a client nothing, and the folder rule is public.
    const std::filesystem::path Folder = std::filesystem::path(argv[1]) / "folder";
    std::filesystem::create_directories(Folder);
    session::TTokenFolder Tokens({}, Folder.string());
    TQuillot2 Client;
    Client.LogFolder = Logs.string();
    Tokens.GiveTo(Client);
    Tokens.Keep(Client);
    Check(Client.AuthState_v2() == osNoneAuthorized, "an empty folder signs nothing in");
    Check(session::ChooseUserFolder(Folder.string()).Path == Folder.string(),
          "the folder named is the folder chosen");
  }
  // RFC 7636, appendix B.
  Check(CodeChallengeS256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk") ==
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM",
        "the S256 challenge of the published vector");
  Check(UrlEncode("a b/c") == "a%20b%2Fc", "percent-encoding");
  TDateTime At = 0;
  Check(TextToDateTime("2024-05-01T21:07:33.250Z", At) && At != 0, "a date text is read");
  return Failures == 0 ? 0 : 1;
}
