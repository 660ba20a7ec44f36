// tquillot2 init: the first set-up, walked through on a terminal as a person meets it: where the
// keys come from, entering them unseen, the callback address to register, the sign-in, and a check
// of the account. Each step says what it does; every value goes where "set" and "login" put it.
#include <cstdio>
#include <string>

#include "CommandParts.h"
#include "Commands.h"
#include "Defaults.h"
#include "LoopbackListener.h"
#include "Output.h"
#include "Terminal.h"
#include "TokenFiles.h"
#include "UserFolder.h"

namespace quillot2::cli {

using namespace session;

namespace {

// One prompt of step 1. Required matters only while nothing is stored for the key: pressing Enter
// then ends the set-up instead of skipping the key.
struct TKeyStep {
  TAppKey Key;
  const char* Label;
  bool Required;
};

// The keys in the order the portal shows them to an OAuth 2.0 application; the API 1.1 pair is
// only needed for API 1.1.
constexpr TKeyStep kKeySteps[] = {
    {akClientId, "OAuth 2.0 Client ID", true},
    {akClientSecret, "OAuth 2.0 Client Secret (empty for a public client)", false},
    {akConsumerKey, "API Key (consumer key; Enter skips API 1.1)", false},
    {akConsumerSecret, "API Key Secret (consumer secret)", false},
};

// Reads one answer from standard input. Gives kExitOk, or the status of the failure it told.
int Ask(const std::string& Prompt, bool Hidden, TInterruptWatch& Watch, std::string& Answer) {
  // The prompt goes to standard error, which keeps it out of redirected output. It ends without a
  // newline, so it is flushed before the read waits.
  std::fputs(Prompt.c_str(), stderr);
  std::fflush(stderr);
  switch (ReadInputLine(Answer, Hidden, Watch)) {
    case TLineResult::Line:
      Answer = Trimmed(Answer);
      return kExitOk;
    case TLineResult::Interrupted:
      Say("\ntquillot2: interrupted; what was entered before is stored");
      // No return or break follows: this relies on EndAsInterrupted not coming back, or control
      // would run on into the end-of-input case.
      Watch.EndAsInterrupted();
    case TLineResult::EndOfInput:
      Say("");
      return Usage(
          "init: standard input ended before the set-up did; what was entered before is "
          "stored: run tquillot2 init again",
          "init");
    case TLineResult::TooLong:
      return Usage("init: the answer is too long", "init");
    case TLineResult::Failed:
      break;
  }
  return Fail("standard input cannot be read: run tquillot2 init again");
}

}  // namespace

// Each key is stored as soon as it is entered, so a run that stops halfway keeps the earlier ones
// and the next run marks them "[stored]". The first step that fails ends the set-up with its
// status.
int Init(const TArguments& A, TTokenFolder& Folder, TInterruptWatch& Watch) {
  if (const int Failed = TakeFolder(A, Folder, &Watch))
    return Failed;
  Say("tquillot2 init sets up " + Printable(Folder.Folder()) + " in four steps (Ctrl-C stops).");
  Say("");
  Say("Step 1 of 4: the application's keys");
  Say("  They come from the developer portal, " + std::string(kDeveloperPortal) +
      ": open your project's app, then \"Keys and tokens\". Typing is not shown; Enter keeps a "
      "key already stored.");
  for (const TKeyStep& Step : kKeySteps) {
    const std::string Stored = Folder.AppKey(Step.Key);
    std::string Value;
    if (const int Failed =
            Ask(std::string("  ") + Step.Label + (Stored.empty() ? "" : " [stored]") + ": ", true,
                Watch, Value))
      return Failed;
    // Enter never clears a key: a stored one stays, an absent optional one is passed over.
    // Skipping the API Key does not skip the prompt for its secret.
    if (Value.empty()) {
      if (Step.Required && Stored.empty())
        return Usage(
            "init: the client ID is needed for the sign-in; nothing more was stored: run "
            "tquillot2 init again with it at hand",
            "init");
      continue;
    }
    // The bytes are read as unsigned so that non-ASCII text passes: 0xC3 would be -61 as a signed
    // char, and so count as below 0x20.
    for (unsigned char C : Value)
      if (C < 0x20 || C == 0x7F)
        return Usage("init: the value holds control characters; it was not stored", "init");
    // Entering the stored value again writes nothing and keeps the remembered account. That
    // account is forgotten only when StoreAppKey returns true for a different value, and only for
    // the API generation the key belongs to.
    if (Value != Stored && Folder.StoreAppKey(Step.Key, Value))
      ForgetAccount(ApiOf(Step.Key), Folder);
  }
  Say("  Stored in " + Folder.PathOf(kV2File) + " and " + Folder.PathOf(kV1File) +
      ", the secrets protected for you.");

  // A stored callback address is kept only if it parses as a loopback address; otherwise the
  // default replaces it. Only the verdict counts here, so Unused and Why are not read.
  std::string Redirect = Folder.V2().Get(tm2RedirectUrl);
  TLoopbackAddress Unused;
  std::string Why;
  if (!ParseLoopbackAddress(Redirect, Unused, Why))
    Redirect = kDefaultLoopbackRedirect;
  Say("");
  Say("Step 2 of 4: the callback address");
  Say("  In the portal, under the app's \"User authentication settings\", turn on OAuth 2.0 "
      "(type: Native App, or Web App), and add this to \"Callback URI / Redirect URL\" exactly "
      "as written:");
  Say("    " + Redirect);
  std::string Answer;
  // Only the Enter is awaited; what was typed is ignored.
  if (const int Failed = Ask("  Press Enter once it is saved there: ", false, Watch, Answer))
    return Failed;

  Say("");
  Say("Step 3 of 4: the sign-in");
  Say("  With a browser on this machine, the sign-in page opens in it. Without one (over SSH, "
      "say), you open the address in any browser and paste back where it was sent.");
  if (const int Failed = Ask("  Browser on this machine? [Y/n]: ", false, Watch, Answer))
    return Failed;
  // Copying A carries options such as the account and the timeouts into the sign-in.
  TArguments Login = A;
  Login.Command = "login";
  Login.Words = {"v2"};
  // Only the first character decides: "n" or "No" selects pasting, while an empty or any other
  // answer means the browser.
  Login.Paste = !Answer.empty() && (Answer[0] == 'n' || Answer[0] == 'N');
  // The sign-in must use the very address shown in step 2, since that is the one registered in the
  // portal.
  Login.Redirect = Redirect;
  Login.HasRedirect = true;
  if (const int Failed = Login_v2(Login, Folder, Watch))
    return Failed;

  // This step sends no request itself; it refers to the account line shown during the sign-in.
  Say("");
  Say("Step 4 of 4: the check");
  Say("  The account above is the one the service names for these tokens; tquillot2 whoami asks "
      "again at any time, tquillot2 status shows what is stored without asking.");
  // The hint names the account when it is not the default one: for "work" it reads tquillot2
  // --account work post "Hello".
  Say("  Done. Post with: tquillot2 " +
      (IsDefaultAccount(ChooseAccount(A.Account)) ? std::string()
                                                  : "--account " + ChooseAccount(A.Account) + " ") +
      "post \"Hello\"");
  return kExitOk;
}

}  // namespace quillot2::cli
