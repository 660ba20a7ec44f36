#include "Arguments.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "post/PostRequest.h"

namespace quillot2::cli {

namespace {

constexpr TOptionRule kOptions[] = {
    {"--dir", vkFolder, "DIR", "", "folder of the token files and logs (see Folder below)"},
    {"--account", vkText, "NAME", "",
     "the account to work with, kept apart inside the folder (see Accounts below)"},
    {"--wait", vkNumber, "SECONDS", "",
     "how long to wait for a folder another program uses (default 10)"},
    {"--timeout", vkNumber, "SECONDS", "",
     "the most one request to the service may take (default 120)"},
    {"--json", vkFlag, "", "",
     "status, whoami, post, thread, delete and edit: the result as one JSON object"},
    {"--api-host", vkText, "HOST", "", "the service's API host, may carry :port"},
    {"--upload-host", vkText, "HOST", "", "the API 1.1 upload host, may carry :port"},
    {"--web-host", vkText, "HOST", "", "the host of the sign-in pages, may carry :port"},
    {"--ca-file", vkFile, "FILE", "", "PEM file of trusted roots used instead of the system's"},
    {"--proxy", vkText, "URL", "",
     "the proxy of every request (default HTTPS_PROXY; \"\" for none; NO_PROXY hosts bypass it)"},
    {"--help", vkFlag, "", "", "this text, or a command's own (also -h)"},
    {"--version", vkFlag, "", "", "the program's name and version"},
    {"--online", vkFlag, "", "status", "also ask the service which account the tokens belong to"},
    {"--scopes", vkText, "S", "login v2", "the scopes to ask for, separated by blanks"},
    {"--redirect", vkText, "URL", "login v2", "the loopback address the browser comes back to"},
    {"--paste", vkFlag, "", "login v2",
     "no listener, no browser: paste the address the browser was sent to"},
    {"--file", vkFile, "FILE", "post", "read the tweet's text from FILE"},
    {"--image", vkFile, "FILE", "post", "upload FILE first and attach it to the tweet"},
    {"--media", vkFile, "FILE", "post thread",
     "attach FILE: up to 4 images, or one GIF, or one video (MP4, MOV); repeatable"},
    {"--alt", vkText, "TEXT", "post thread", "the alt text of the --media just before it"},
    {"--reply-to", vkText, "ID", "post thread",
     "post as a reply to the tweet ID (its id or address)"},
    {"--quote", vkText, "ID", "post", "quote the tweet ID (its id or address)"},
    {"--poll", vkText, "OPTION", "post", "a choice of a poll: 2 to 4 of them, 1 to 25 characters"},
    {"--poll-minutes", vkNumber, "N", "post",
     "how long the poll runs: 5 to 10080 minutes (default 1440, a day)"},
    {"--reply-settings", vkText, "WHO", "post",
     "who may reply: following, mentionedUsers, subscribers or verified"},
    {"--community", vkText, "ID", "post", "post to the community ID"},
    {"--long", vkFlag, "", "post edit",
     "the account may post texts up to 25,000 characters (Premium)"},
    {"--dry-run", vkFlag, "", "post edit",
     "check everything, send nothing: exit 0 when the post would go"},
};

constexpr TCommandRule kCommands[] = {
    {"init", "", "set up step by step: the keys, the callback address, the sign-in"},
    {"status", "", "what the folder holds: keys, sign-ins, scopes, the age of the tokens"},
    {"set", "consumer-key consumer-secret client-id client-secret",
     "store a key of the application, read from standard input"},
    {"login", "v1 v2", "sign in: v1 with a PIN, v2 through the browser"},
    {"post", "", "post a tweet and print its id"},
    {"thread", "", "post texts as a thread, each replying to the one before"},
    {"delete", "", "delete a tweet, named by its id or address"},
    {"edit", "", "post a new version of a tweet and print its id"},
    {"whoami", "", "the account the tokens belong to, as @name"},
    {"logout", "v1 v2 all", "sign out: revoke (v2) and forget the user tokens; the keys stay"},
    {"accounts", "", "the accounts kept in the folder, with their @names"},
    {"completion", "bash zsh", "print the shell completion script"},
    {"help", "init status set login post thread delete edit whoami logout accounts completion help",
     "the help, or a command's own"},
};

const TCommandRule* FindCommand(const std::string& Name) {
  for (const auto& C : kCommands)
    if (Name == C.Name)
      return &C;
  return nullptr;
}

std::vector<std::string> CommandNames() {
  std::vector<std::string> Names;
  for (const auto& C : kCommands)
    Names.emplace_back(C.Name);
  return Names;
}

// The edits (insert, delete, replace, swap of neighbours) that turn A into B.
std::size_t EditDistance(const std::string& A, const std::string& B) {
  std::vector<std::vector<std::size_t>> D(A.size() + 1, std::vector<std::size_t>(B.size() + 1));
  for (std::size_t I = 0; I <= A.size(); ++I)
    D[I][0] = I;
  for (std::size_t J = 0; J <= B.size(); ++J)
    D[0][J] = J;
  for (std::size_t I = 1; I <= A.size(); ++I)
    for (std::size_t J = 1; J <= B.size(); ++J) {
      const std::size_t Cost = A[I - 1] == B[J - 1] ? 0 : 1;
      D[I][J] = std::min({D[I - 1][J] + 1, D[I][J - 1] + 1, D[I - 1][J - 1] + Cost});
      if (I > 1 && J > 1 && A[I - 1] == B[J - 2] && A[I - 2] == B[J - 1])
        D[I][J] = std::min(D[I][J], D[I - 2][J - 2] + 1);
    }
  return D[A.size()][B.size()];
}

std::string DidYouMean(const std::string& Word, const std::vector<std::string>& Candidates) {
  const std::string Near = Nearest(Word, Candidates);
  return Near.empty() ? std::string() : ": did you mean " + Near + "?";
}

// The reason an option that is none is wrong, with what was likely meant.
std::string UnknownOption(const std::string& Name, const std::string& Command) {
  std::vector<std::string> Names;
  for (const auto& O : kOptions)
    Names.emplace_back(O.Name);
  const std::string Near = Nearest(Name, Names);
  if (!Near.empty())
    return "unknown option " + Name + ": did you mean " + Near + "?";
  if (Command.empty() || Command == "post")
    return "unknown option " + Name +
           " (a text that begins with '-' goes after '--': tquillot2 post -- TEXT)";
  return "unknown option " + Name + " (tquillot2 help " + Command + " lists the options)";
}

// Reads the value of --wait or --timeout: whole seconds from 0 to kMaxWaitSeconds.
bool ReadSeconds(const std::string& Text, int& Seconds) {
  const char* End = Text.data() + Text.size();
  const auto R = std::from_chars(Text.data(), End, Seconds);
  return R.ec == std::errc() && R.ptr == End && Seconds >= 0 && Seconds <= kMaxWaitSeconds;
}

// The checks of the words each command takes.
std::string CheckWords(const TArguments& A) {
  const std::string& C = A.Command;
  const std::size_t N = A.Words.size();
  if (C == "help") {
    if (N > 1)
      return "help takes at most one command";
    if (N == 1 && !FindCommand(A.Words[0]))
      return "help: unknown command '" + A.Words[0] + "'" + DidYouMean(A.Words[0], CommandNames());
  } else if (C == "status" || C == "accounts" || C == "init") {
    if (N != 0)
      return C + " takes no arguments";
  } else if (C == "completion") {
    if (N != 1 || (A.Words[0] != "bash" && A.Words[0] != "zsh"))
      return "completion takes bash or zsh" +
             (N == 1 ? DidYouMean(A.Words[0], {"bash", "zsh"}) : "");
  } else if (C == "set") {
    if (N != 1)
      return "set takes one name: consumer-key, consumer-secret, client-id or client-secret "
             "(the value comes from standard input)";
    const auto& Names = SettingNames();
    if (std::find(Names.begin(), Names.end(), A.Words[0]) == Names.end())
      return "set: unknown name '" + A.Words[0] +
             "' (consumer-key, consumer-secret, client-id, client-secret)" +
             DidYouMean(A.Words[0], Names);
  } else if (C == "login") {
    if (N != 1 || (A.Words[0] != "v1" && A.Words[0] != "v2"))
      return "login takes v1 or v2" + (N == 1 ? DidYouMean(A.Words[0], {"v1", "v2"}) : "");
    if (A.Words[0] == "v1" && (A.HasScopes || A.HasRedirect || A.Paste))
      return "--scopes, --redirect and --paste belong to 'login v2'";
  } else if (C == "whoami") {
    if (N != 0)
      return "whoami takes no arguments";
  } else if (C == "logout") {
    if (N != 1 || (A.Words[0] != "v1" && A.Words[0] != "v2" && A.Words[0] != "all"))
      return "logout takes v1, v2 or all" +
             (N == 1 ? DidYouMean(A.Words[0], {"v1", "v2", "all"}) : "");
  } else if (C == "thread") {
    if (N == 0)
      return "thread needs its texts: TEXT TEXT..., or - (one text a line on standard input)";
    if (N > 1 && std::find(A.Words.begin(), A.Words.end(), "-") != A.Words.end())
      return "thread takes its texts as words or, with - alone, from standard input";
  } else if (C == "delete") {
    if (N != 1)
      return "delete takes one tweet: its id or its address";
    if (TweetIdOf(A.Words[0]).empty())
      return "delete: '" + A.Words[0] + "' is no tweet id (1 to 19 digits) or tweet address";
  } else if (C == "edit") {
    if (N != 2)
      return "edit takes the tweet (its id or address) and the new text: edit ID TEXT, or "
             "edit ID - (the text from standard input)";
    if (TweetIdOf(A.Words[0]).empty())
      return "edit: '" + A.Words[0] + "' is no tweet id (1 to 19 digits) or tweet address";
    if (A.Words[1].empty())
      return "edit: the text is empty";
  } else if (C == "post") {
    if (A.HasPollMinutes && A.PollOptions.empty())
      return "--poll-minutes belongs to a poll: give its choices with --poll";
    if (A.HasFile && N > 0)
      return "post takes its text once: as TEXT, as - (standard input) or with --file";
    if (N == 0 && !A.HasFile && A.Media.empty())
      return "post needs the text of the tweet: TEXT, - (standard input) or --file FILE";
    if (N > 1)
      return "post takes one text: put the tweet in quotes";
    if (N == 1 && A.Words[0].empty() && A.Media.empty())
      return "post: the text is empty";
  }
  return {};
}

}  // namespace

std::vector<std::string> SplitWords(const std::string& Text) {
  std::vector<std::string> Words;
  std::size_t At = 0;
  while (At < Text.size()) {
    const std::size_t End = std::min(Text.find(' ', At), Text.size());
    if (End > At)
      Words.push_back(Text.substr(At, End - At));
    At = End + 1;
  }
  return Words;
}

std::span<const TOptionRule> OptionRules() {
  return kOptions;
}

std::span<const TCommandRule> CommandRules() {
  return kCommands;
}

bool BelongsTo(const TOptionRule& Option, const std::string& Command) {
  const std::vector<std::string> Where = SplitWords(Option.Commands);
  return Where.empty() || std::find(Where.begin(), Where.end(), Command) != Where.end();
}

const std::vector<std::string>& SettingNames() {
  static const std::vector<std::string> Names = SplitWords(FindCommand("set")->Words);
  return Names;
}

std::string Nearest(const std::string& Word, const std::vector<std::string>& Candidates) {
  const std::size_t Letters = Word.size() - std::min(Word.find_first_not_of('-'), Word.size());
  if (Letters < 2)
    return {};  // "-5" is no misspelling of "-h"
  std::vector<std::string> Begun;
  for (const auto& C : Candidates)
    if (C.size() > Word.size() && C.compare(0, Word.size(), Word) == 0)
      Begun.push_back(C);
  if (Begun.size() == 1)
    return Begun.front();
  const std::size_t Most = Letters <= 3 ? 1 : 2;
  std::string Best;
  std::size_t BestDistance = Most + 1;
  bool Tie = false;
  for (const auto& C : Candidates) {
    const std::size_t D = EditDistance(Word, C);
    if (D < BestDistance) {
      Best = C;
      BestDistance = D;
      Tie = false;
    } else if (D == BestDistance) {
      Tie = true;
    }
  }
  return Tie || BestDistance == 0 ? std::string() : Best;
}

std::string ParseArguments(int Argc, const char* const* Argv, TArguments& A) {
  A = TArguments();
  struct TBinding {
    const char* Name;
    std::string* Value;
    bool* Given;
  };
  const TBinding Bindings[] = {
      {"--dir", &A.Dir, nullptr},
      {"--account", &A.Account, nullptr},
      {"--online", nullptr, &A.Online},
      {"--paste", nullptr, &A.Paste},
      {"--api-host", &A.ApiHost, nullptr},
      {"--upload-host", &A.UploadHost, nullptr},
      {"--web-host", &A.WebHost, nullptr},
      {"--ca-file", &A.CaFile, nullptr},
      {"--proxy", &A.Proxy, &A.HasProxy},
      {"--scopes", &A.Scopes, &A.HasScopes},
      {"--redirect", &A.Redirect, &A.HasRedirect},
      {"--image", &A.Image, &A.HasImage},
      {"--media", nullptr, nullptr},
      {"--alt", nullptr, &A.HasAlt},
      {"--reply-to", &A.ReplyTo, &A.HasReplyTo},
      {"--quote", &A.QuoteId, &A.HasQuote},
      {"--file", &A.File, &A.HasFile},
      {"--poll", nullptr, nullptr},
      {"--poll-minutes", nullptr, &A.HasPollMinutes},
      {"--reply-settings", &A.ReplySettings, nullptr},
      {"--community", &A.CommunityId, nullptr},
      {"--long", nullptr, &A.Long},
      {"--dry-run", nullptr, &A.DryRun},
      {"--help", nullptr, &A.Help},
      {"--version", nullptr, &A.Version},
      {"--json", nullptr, &A.Json},
      {"--wait", nullptr, nullptr},
      {"--timeout", nullptr, nullptr},
  };

  std::vector<std::string> Positional;
  std::set<const TOptionRule*> Given;
  std::string Unknown;
  bool OptionsEnded = false;
  for (int I = 1; I < Argc; ++I) {
    const std::string Arg = Argv[I];
    if (OptionsEnded || Arg.size() < 2 || Arg[0] != '-') {
      Positional.push_back(Arg);
      continue;
    }
    if (Arg == "--") {
      OptionsEnded = true;
      continue;
    }
    const std::size_t Eq = Arg.find('=');
    const std::string Name = Arg == "-h" ? std::string("--help") : Arg.substr(0, Eq);
    const auto* Option = std::find_if(std::begin(kOptions), std::end(kOptions),
                                      [&](const TOptionRule& O) { return Name == O.Name; });
    if (Option == std::end(kOptions)) {
      // Told once the command is known, which decides the hint.
      if (Unknown.empty())
        Unknown = Name;
      continue;
    }
    Given.insert(Option);
    const auto* Bound = std::find_if(std::begin(Bindings), std::end(Bindings),
                                     [&](const TBinding& B) { return Name == B.Name; });
    if (Option->Kind == vkFlag) {
      if (Eq != std::string::npos)
        return Name + " takes no value";
      *Bound->Given = true;
      continue;
    }
    std::string Value;
    if (Eq != std::string::npos) {
      Value = Arg.substr(Eq + 1);
    } else if (I + 1 < Argc) {
      Value = Argv[++I];
    } else {
      return Name + " needs a value";
    }
    // --proxy "" is a value: no proxy, whatever the environment names.
    if (Value.empty() && Name != "--proxy")
      return Name + " needs a value";
    if (Name == "--wait") {
      if (!ReadSeconds(Value, A.WaitSeconds))
        return "--wait takes whole seconds from 0 to " + std::to_string(kMaxWaitSeconds) +
               ", not '" + Value + "'";
      continue;
    }
    if (Name == "--timeout") {
      if (!ReadSeconds(Value, A.TimeoutSeconds) || A.TimeoutSeconds == 0)
        return "--timeout takes whole seconds from 1 to " + std::to_string(kMaxWaitSeconds) +
               ", not '" + Value + "'";
      continue;
    }
    if (Name == "--poll") {
      A.PollOptions.push_back(Value);
      continue;
    }
    if (Name == "--poll-minutes") {
      const char* End = Value.data() + Value.size();
      const auto R = std::from_chars(Value.data(), End, A.PollMinutes);
      if (R.ec != std::errc() || R.ptr != End)
        return "--poll-minutes takes whole minutes from 5 to 10080, not '" + Value + "'";
      A.HasPollMinutes = true;
      continue;
    }
    if (Name == "--media" || Name == "--image") {
      // The texts of a thread stand before the options of their post: the command and the
      // texts seen so far tell which post this file belongs to.
      A.Media.push_back(
          {Value, {}, Name == "--image", Positional.size() >= 2 ? Positional.size() - 2 : 0});
      if (Name == "--media")
        continue;
    }
    if (Name == "--alt") {
      if (A.Media.empty())
        return "--alt needs a --media before it: --media FILE --alt TEXT";
      if (!A.Media.back().Alt.empty())
        return "--alt given twice for --media " + A.Media.back().File;
      A.Media.back().Alt = Value;
      A.HasAlt = true;
      continue;
    }
    *Bound->Value = Value;
    if (Bound->Given)
      *Bound->Given = true;
  }

  if (!Positional.empty()) {
    A.Command = Positional.front();
    A.Words.assign(Positional.begin() + 1, Positional.end());
  }
  // A tweet's address stands for its id.
  for (std::string* Id : {&A.ReplyTo, &A.QuoteId})
    if (const std::string Named = TweetIdOf(*Id); !Named.empty())
      *Id = Named;
  const bool Known = FindCommand(A.Command) != nullptr;
  if (!Unknown.empty())
    return UnknownOption(Unknown, Known ? A.Command : std::string());
  if (Positional.empty()) {
    // A person trying the program: the commands and where to begin.
    A.Command = "help";
    A.NoCommand = !A.Help && !A.Version;
    return {};
  }
  if (!Known)
    return "unknown command '" + A.Command + "'" + DidYouMean(A.Command, CommandNames());
  if (A.Command != "help")
    for (const TOptionRule* O : Given)
      if (!BelongsTo(*O, A.Command))
        return std::string(O->Name) + " belongs to '" + O->Commands + "'";
  if (A.Help || A.Version)
    return {};  // the command's help (or the version), whatever else was given
  return CheckWords(A);
}

}  // namespace quillot2::cli
