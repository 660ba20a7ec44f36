// tquillot2 status and tquillot2 set: the token files' keys and states, shown and entered.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "CommandParts.h"
#include "Commands.h"
#include "JsonOut.h"
#include "KnownAccount.h"
#include "Output.h"
#include "Terminal.h"
#include "TokenFiles.h"
#include "UserFolder.h"

namespace quillot2::cli {

using namespace session;

namespace {

std::int64_t NowUtcMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The line of "tokens obtained": when, how long ago, and whether the next post refreshes them.
std::string TokenAgeText(const TTokens_v2& V2) {
  const TDateTime ObtainedAtLocal = ObtainedAt(V2);
  if (ObtainedAtLocal == 0)
    return "unknown (refreshed before the next post)";
  const TDateTime Now = UtcMsToLocal(NowUtcMs());
  const std::int64_t Age = Now - ObtainedAtLocal;
  return V2.Get(tm2BearerTokenObtainedAt) + " (" +
         (Age < 0 ? "in the future" : Duration(Age) + " ago") +
         (RefreshedBeforePost(V2, Now) ? "; refreshed before the next post" : "") + ")";
}

// When the OAuth 2.0 tokens were obtained and whether the next post refreshes them, for --json.
void AddTokenAge(TJsonObject& Json, const TTokens_v2& V2) {
  const TDateTime ObtainedAtLocal = ObtainedAt(V2);
  const TDateTime Now = UtcMsToLocal(NowUtcMs());
  if (ObtainedAtLocal == 0) {
    Json.Null("tokens_obtained_at").Null("token_age_seconds");
  } else {
    Json.Str("tokens_obtained_at", V2.Get(tm2BearerTokenObtainedAt))
        .Int("token_age_seconds", (Now - ObtainedAtLocal) / 1000);
  }
  Json.Bool("refreshed_before_next_post", RefreshedBeforePost(V2, Now));
}

// A key as --json shows it: whether it is set, its length and (unless it is a secret) its first
// 4 characters, as the status text shows them.
TJsonObject KeyJson(const std::string& Value, bool Secret) {
  TJsonObject Json;
  Json.Bool("set", !Value.empty());
  if (Value.empty())
    return Json;
  std::size_t Length = 0;
  const std::string First = FirstCharacters(Value, 4, Length);
  if (!Secret)
    Json.Str("first", First);
  return Json.Int("length", static_cast<std::int64_t>(Length));
}

// status --json: the folder and, for each generation, what the status text shows. Client, when
// there is one (--online), is asked for the account of each authorized generation; else the
// account the service last named is shown, when there is one.
TJsonObject StatusJson(const TTokenFolder& Folder, const TTokens_v1& V1, const TTokens_v2& V2,
                       TQuillot2* Client) {
  // Members that stand in the output as they stand in the token files take the files' names.
  auto Name_v1 = [](TTokenMember_v1 M) { return std::string(kTokenMembers_v1[M].Name); };
  auto Name_v2 = [](TTokenMember_v2 M) { return std::string(kTokenMembers_v2[M].Name); };
  TJsonObject Api11, Api20;
  Api11.Bool("authorized", V1.Authorized())
      .Obj(Name_v1(tm1ConsumerKey), KeyJson(V1.Get(tm1ConsumerKey), false))
      .Obj("consumer_secret", KeyJson(V1.Get(tm1ConsumerKeySecret), true))
      .Bool("access_token_set", !V1.Get(tm1AccessToken).empty());
  Api20.Bool("authorized", V2.Authorized())
      .Obj(Name_v2(tm2ClientId), KeyJson(V2.Get(tm2ClientId), false))
      .Obj("client_secret", KeyJson(V2.Get(tm2ClientIdSecret), true))
      .Strs(Name_v2(tm2Scopes), SplitWords(V2.Get(tm2Scopes)))
      .Str(Name_v2(tm2RedirectUrl), V2.Get(tm2RedirectUrl));
  if (V2.Authorized())
    AddTokenAge(Api20, V2);
  const TKnownAccounts Known = ReadKnownAccounts(Folder.Folder());
  auto Account = [&](TAPIVersion Api) {
    if (Client)
      return AccountJson(*Client, Api, Folder);
    TJsonObject Json;
    Json.Str("username", Known.Of(Api).Username).Str("id", Known.Of(Api).Id);
    return Json;
  };
  if (V1.Authorized() && (Client || Known.Api11.Known()))
    Api11.Obj("account", Account(av11));
  if (V2.Authorized() && (Client || Known.Api20.Known()))
    Api20.Obj("account", Account(av20));
  TJsonObject Json;
  return Json.Str("folder", Folder.Folder()).Obj("api_1_1", Api11).Obj("api_2_0", Api20);
}

// The names "set" takes (SettingNames), the key each stands for and its name in messages.
struct TSetting {
  const char* Name;
  TAppKey Key;
  const char* Label;
};
constexpr TSetting kSettings[] = {
    {"consumer-key", akConsumerKey, "consumer key"},
    {"consumer-secret", akConsumerSecret, "consumer secret"},
    {"client-id", akClientId, "client ID"},
    {"client-secret", akClientSecret, "client secret"},
};

}  // namespace

int Status(const TArguments& A, TTokenFolder& Folder) {
  const TTokens_v1& V1 = Folder.V1();
  const TTokens_v2& V2 = Folder.V2();
  const bool Any = V1.Authorized() || V2.Authorized();
  // status shows what the folder holds and costs no request; --online also asks the service
  // which account each authorized generation's tokens belong to.
  const auto Client = Any && A.Online ? MakeClient(A, Folder) : nullptr;
  const TKnownAccounts Known = ReadKnownAccounts(Folder.Folder());
  auto KnownText = [&](TAPIVersion Api) {
    const TAccount& K = Known.Of(Api);
    return K.Known() ? "@" + K.Username + " (id " + K.Id + ", as last told by the service)"
                     : std::string("not known yet (tquillot2 whoami asks the service)");
  };
  if (A.Json) {
    std::fputs((StatusJson(Folder, V1, V2, Client.get()).Text() + "\n").c_str(), stdout);
    return Any ? kExitOk : kExitSignIn;
  }
  std::string Out = "folder: " + Printable(Folder.Folder()) + "\n";
  auto Line = [&](const char* Label, const std::string& Value) {
    Out += std::string("  ") + Label + std::string(18 - std::strlen(Label), ' ') +
           Printable(Value) + "\n";
  };
  Out += std::string("API 1.1 (OAuth 1.0a; tweets and images when API 2.0 cannot): ") +
         (V1.Authorized() ? "authorized" : "not authorized") + "\n";
  Line("consumer key", KeyText(V1.Get(tm1ConsumerKey)));
  Line("consumer secret", SecretText(V1.Get(tm1ConsumerKeySecret)));
  Line("access token", V1.Get(tm1AccessToken).empty() ? "not set" : "set");
  if (V1.Authorized())
    Line("account", Client ? AccountText(*Client, av11, Folder) : KnownText(av11));

  Out += std::string("API 2.0 (OAuth 2.0; tweets, images with media.write): ") +
         (V2.Authorized() ? "authorized" : "not authorized") + "\n";
  Line("client id", KeyText(V2.Get(tm2ClientId)));
  Line("client secret", SecretText(V2.Get(tm2ClientIdSecret)));
  const std::string Scopes = V2.Get(tm2Scopes);
  const std::string Redirect = V2.Get(tm2RedirectUrl);
  // After a sign-in or a refresh: the scopes the service granted, which may be fewer than asked.
  Line("scopes", Scopes.empty() ? "not set" : Scopes);
  Line("redirect address", Redirect.empty() ? "not set" : Redirect);
  if (V2.Authorized()) {
    Line("tokens obtained", TokenAgeText(V2));
    Line("account", Client ? AccountText(*Client, av20, Folder) : KnownText(av20));
  }
  std::fputs(Out.c_str(), stdout);
  if (!Any)
    Say("tquillot2: nothing is signed in here: sign in with tquillot2 login v2 (tweets) and "
        "tquillot2 login v1 (API 1.1), or name the folder that holds the tokens with --dir or " +
        std::string(kUserFolderVariable));
  return Any ? kExitOk : kExitSignIn;
}

int Set(const TArguments& A, TTokenFolder& Folder, TInterruptWatch& Watch) {
  const std::string& Name = A.Words[0];
  const TSetting* S = nullptr;
  for (const auto& Each : kSettings)
    if (Name == Each.Name)
      S = &Each;
  if (!S)
    return Usage("set: unknown name '" + Name + "'", "set");

  if (const int Failed = TakeFolder(A, Folder, &Watch))
    return Failed;
  const std::string Current = Folder.AppKey(S->Key);
  if (InputIsTerminal())
    std::fputs((std::string(S->Label) + " (typing is not shown): ").c_str(), stderr);
  std::string Value;
  switch (ReadInputLine(Value, true, Watch)) {
    case TLineResult::Line:
      break;
    case TLineResult::Interrupted:
      Say("tquillot2: interrupted; nothing stored");
      Watch.EndAsInterrupted();
    case TLineResult::EndOfInput:
      return Usage("set: no value on standard input; nothing stored", "set");
    case TLineResult::TooLong:
      return Usage("set: the value is too long; nothing stored", "set");
    case TLineResult::Failed:
      return Fail("set: standard input cannot be read; nothing stored");
  }
  Value = Trimmed(Value);
  if (Value.empty())
    return Usage("set: the value is empty; nothing stored", "set");
  for (unsigned char C : Value)
    if (C < 0x20 || C == 0x7F)
      return Usage("set: the value holds control characters; nothing stored", "set");

  if (Current == Value) {
    Say(std::string(S->Label) + " unchanged");
    return kExitOk;
  }
  const bool Dropped = Folder.StoreAppKey(S->Key, Value);
  const bool IsV1 = ApiOf(S->Key) == av11;
  Say(std::string(S->Label) + " stored in " + Folder.PathOf(TokenFileName(ApiOf(S->Key))));
  if (Dropped)
    ForgetAccount(ApiOf(S->Key), Folder);
  if (Dropped)
    Say(std::string("the ") + (IsV1 ? "API 1.1" : "API 2.0") +
        " tokens of the previous application were dropped: run tquillot2 login " +
        (IsV1 ? "v1" : "v2"));
  return kExitOk;
}

}  // namespace quillot2::cli
