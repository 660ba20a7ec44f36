// tquillot2 whoami and tquillot2 logout, and the account line that login and status show: which
// account the stored tokens belong to, and the sign-out of either generation.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "CommandParts.h"
#include "Commands.h"
#include "JsonOut.h"
#include "KnownAccount.h"
#include "Messages.h"
#include "Output.h"
#include "TokenFiles.h"
#include "UserFolder.h"
#include "log/FileLog.h"

namespace quillot2::cli {

using namespace session;

namespace {

const char* ApiName(TAPIVersion Api) {
  return Api == av11 ? "API 1.1" : "API 2.0";
}

// Why the last GetAccount gave no account, in the user's words.
std::string AccountFailure(const TQuillot2& Client, const TTokenFolder& Folder) {
  return ExplainClientError(Client.LastErrorCode(), Client.LastError(),
                            "the service named no account", Folder.Folder())
      .Message;
}

// Signs a generation out: API 2.0 revokes at the service first. Then the user tokens are dropped
// from its token file whatever the service said; the keys stay. Gives kExitOk, or kExitFailed
// when a revocation failed (the tokens are forgotten all the same).
int SignOut(TAPIVersion Api, TQuillot2& Client, TTokenFolder& Folder) {
  const bool Held = Api == av11
                        ? Folder.V1().Authorized() || !Folder.V1().Get(tm1AccessToken).empty()
                        : Folder.V2().Authorized() || !Folder.V2().Get(tm2RefreshToken).empty() ||
                              !Folder.V2().Get(tm2BearerToken).empty();
  if (!Held) {
    Say(std::string(ApiName(Api)) + ": not signed in; nothing to do");
    return kExitOk;
  }
  bool Revoked = true;
  std::string Why;
  if (Api == av20) {
    Revoked = Client.SignOut_v2();
    if (!Revoked) {
      // Nothing to try again: the tokens are gone here either way.
      const TClientError E = ReadClientError(Client.LastErrorCode(), Client.LastError());
      Why = (E.Status != 0 ? "HTTP " : "") + E.Detail + "; details in " +
            Folder.PathOf(kErrorLogFile);
    }
    TTokens_v2 V2 = Folder.V2();
    V2.DropUserTokens();
    Folder.Write(V2);
  } else {
    Client.SignOut_v1();
    TTokens_v1 V1 = Folder.V1();
    V1.DropUserTokens();
    Folder.Write(V1);
  }
  ForgetAccount(Api, Folder);
  const std::string File = Folder.PathOf(TokenFileName(Api));
  if (Api == av11)
    Say("API 1.1 signed out: the access token pair is forgotten (" + File +
        "; the keys stay). The service offers no revocation for it: to withdraw the "
        "application's access, remove it under the account's connected apps.");
  else if (Revoked)
    Say("API 2.0 signed out: the refresh token and the bearer are revoked at the service and "
        "forgotten (" +
        File + "; the keys stay)");
  else
    FailWith(kExitFailed, "API 2.0 tokens forgotten (" + File +
                              "; the keys stay), but the service did not confirm their "
                              "revocation (" +
                              Why + "): they may stay valid until they expire");
  return Revoked ? kExitOk : kExitFailed;
}

}  // namespace

// Asks the service for the account of Api's tokens and keeps the answer beside the token files,
// for status and accounts to show without asking. Not being able to keep it is no failure: those
// then say that the account is not known.
TAccount AskAccount(TQuillot2& Client, TAPIVersion Api, const TTokenFolder& Folder) {
  const TAccount Account = Client.GetAccount(Api);
  if (Account.Known()) {
    try {
      RememberAccount(Folder.Folder(), Api, Account);
    } catch (const std::exception&) {
    }
  }
  return Account;
}

// Forgets the account of Api's tokens once they are gone; see AskAccount.
void ForgetAccount(TAPIVersion Api, const TTokenFolder& Folder) {
  try {
    RememberAccount(Folder.Folder(), Api, {});
  } catch (const std::exception&) {
  }
}

std::string AccountText(TQuillot2& Client, TAPIVersion Api, const TTokenFolder& Folder) {
  const TAccount Account = AskAccount(Client, Api, Folder);
  return Account.Known() ? "@" + Account.Username + " (id " + Account.Id + ")"
                         : "unknown: " + AccountFailure(Client, Folder);
}

TJsonObject AccountJson(TQuillot2& Client, TAPIVersion Api, const TTokenFolder& Folder) {
  const TAccount Account = AskAccount(Client, Api, Folder);
  TJsonObject Json;
  if (Account.Known())
    Json.Str("username", Account.Username).Str("id", Account.Id);
  else
    Json.Str("error", AccountFailure(Client, Folder));
  return Json;
}

void TellAccount(TQuillot2& Client, TAPIVersion Api, const TTokenFolder& Folder) {
  const TAccount Account = AskAccount(Client, Api, Folder);
  if (Account.Known())
    Say("signed in as @" + Account.Username);
  else
    Say("tquillot2: the account could not be told: " + AccountFailure(Client, Folder));
}

int WhoAmI(const TArguments& A, TTokenFolder& Folder) {
  // API 2.0 first: it is the one that posts.
  const TAPIVersion Api = Folder.V2().Authorized() ? av20 : av11;
  if (!Folder.V2().Authorized() && !Folder.V1().Authorized())
    return FailWith(kExitSignIn,
                    "nothing is signed in here: sign in with tquillot2 login v2 (or login v1), or "
                    "name the folder that holds the tokens with --dir or " +
                        std::string(kUserFolderVariable));
  const auto Client = MakeClient(A, Folder);
  const TAccount Account = AskAccount(*Client, Api, Folder);
  if (!Account.Known())
    return FailWith(kExitFailed, AccountFailure(*Client, Folder));
  if (A.Json) {
    TJsonObject Json;
    Json.Str("username", Account.Username).Str("id", Account.Id);
    std::fputs((Json.Text() + "\n").c_str(), stdout);
  } else {
    std::fputs(("@" + Account.Username + "\n").c_str(), stdout);
  }
  return kExitOk;
}

int Logout(const TArguments& A, TTokenFolder& Folder, TInterruptWatch& Watch) {
  if (const int Failed = TakeFolder(A, Folder, &Watch))
    return Failed;
  const auto Client = MakeClient(A, Folder);
  const std::string& Which = A.Words[0];
  int Exit = kExitOk;
  // API 2.0 first: its revocation is the part that can fail. A signal cancels it; the tokens are
  // then forgotten as after a refused revocation, which SignOut says, and the run ends there.
  if (Which == "v2" || Which == "all") {
    {
      const TInterruptRelay Relay(Watch, [&Client] { Client->Cancel(); });
      Exit = SignOut(av20, *Client, Folder);
    }
    if (Watch.Pending()) {
      Say(Which == "all" ? "tquillot2: interrupted; API 1.1 is still signed in"
                         : "tquillot2: interrupted");
      Watch.EndAsInterrupted();
    }
  }
  if (Which == "v1" || Which == "all") {
    const int Exit1 = SignOut(av11, *Client, Folder);
    Exit = Exit != kExitOk ? Exit : Exit1;
  }
  return Exit;
}

int Accounts(const TArguments& A, const std::string& Top) {
  const std::string Current = ChooseAccount(A.Account);
  struct TEntry {
    std::string Name, Folder;
  };
  std::vector<TEntry> Entries;
  // The folder's own account is listed when it holds token files.
  if (::access((Top + "/" + kV1File).c_str(), F_OK) == 0 ||
      ::access((Top + "/" + kV2File).c_str(), F_OK) == 0)
    Entries.push_back({kDefaultAccountName, Top});
  for (const std::string& Name : AccountNames(Top))
    Entries.push_back({Name, AccountFolder(Top, Name)});

  const auto IsCurrent = [&](const std::string& Name) {
    return IsDefaultAccount(Current) ? IsDefaultAccount(Name) : Name == Current;
  };
  if (A.Json) {
    std::vector<TJsonObject> List;
    for (const TEntry& E : Entries) {
      const TAccount Known = ReadKnownAccounts(E.Folder).Posting();
      TJsonObject One;
      One.Str("name", E.Name).Str("folder", E.Folder).Bool("current", IsCurrent(E.Name));
      if (Known.Known())
        One.Str("username", Known.Username).Str("id", Known.Id);
      List.push_back(One);
    }
    TJsonObject Json;
    Json.Str("folder", Top).Objs("accounts", List);
    std::fputs((Json.Text() + "\n").c_str(), stdout);
    return kExitOk;
  }
  if (Entries.empty()) {
    Say("tquillot2: no account is kept in " + Printable(Top) +
        " yet: tquillot2 init sets one up (tquillot2 --account NAME init for a named one)");
    return kExitOk;
  }
  std::size_t Width = 0;
  for (const TEntry& E : Entries)
    Width = std::max(Width, E.Name.size());
  std::string Out;
  for (const TEntry& E : Entries) {
    const TAccount Known = ReadKnownAccounts(E.Folder).Posting();
    Out +=
        (IsCurrent(E.Name) ? "* " : "  ") + E.Name + std::string(Width - E.Name.size() + 2, ' ') +
        (Known.Known() ? "@" + Known.Username : std::string("(@name not known yet: whoami asks)")) +
        "\n";
  }
  std::fputs(Out.c_str(), stdout);
  return kExitOk;
}

}  // namespace quillot2::cli
