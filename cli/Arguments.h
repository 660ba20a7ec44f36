// The command line of tquillot2: a command, its words and options, checked before anything is
// read or written. The tables of commands and options here are also what the help, the manual
// page and the shell completions are made from.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillot2::cli {

// What follows an option, for the parser, the help and the completions.
enum TValueKind : std::uint8_t {
  vkFlag,    // nothing
  vkText,    // a word
  vkFile,    // a file's name
  vkFolder,  // a folder's name
  vkNumber,  // a whole number
};

struct TOptionRule {
  const char* Name;  // "--dir"
  TValueKind Kind;
  const char* ValueName;  // "DIR" in the help; "" for a flag
  const char* Commands;   // the commands it belongs to, blank-separated; "" for every command
  const char* Help;       // one line for the help
};

struct TCommandRule {
  const char* Name;
  const char* Words;  // the words it takes, blank-separated, when it takes a fixed set; else ""
  const char* Help;   // one line for the completions
};

// Every option, in the order the help lists them.
std::span<const TOptionRule> OptionRules();
// Every command, in the order the help lists them.
std::span<const TCommandRule> CommandRules();
// True when the option belongs to Command (every command's options belong to all).
bool BelongsTo(const TOptionRule& Option, const std::string& Command);

// How long a command waits for a folder that another program uses, unless --wait says otherwise.
inline constexpr int kDefaultWaitSeconds = 10;
// The longest wait --wait takes: a day.
inline constexpr int kMaxWaitSeconds = 86400;
// The most one request may take, unless --timeout says otherwise (the client's own default).
inline constexpr int kDefaultTimeoutSeconds = 120;

struct TArguments {
  std::string Command;             // "help", "status", "set", "login", "post", "delete", ...
  std::vector<std::string> Words;  // what follows the command ("v2", "consumer-key", the text)
  bool NoCommand = false;          // none given: the overview of the commands
  bool Help = false;               // --help / -h
  bool Version = false;            // --version
  bool Json = false;               // --json
  int WaitSeconds = kDefaultWaitSeconds;
  int TimeoutSeconds = kDefaultTimeoutSeconds;  // --timeout: 1 to kMaxWaitSeconds
  std::string Dir, ApiHost, UploadHost, WebHost, CaFile;
  std::string Account;  // --account; "" for TQUILLOT2_ACCOUNT, else the folder's own
  bool Online = false;  // status --online: also ask the service for the account
  bool Paste = false;   // login v2 --paste: the redirected address comes from standard input
  std::string Proxy;    // --proxy; with HasProxy "" means none, without it the environment's
  bool HasProxy = false;
  bool HasScopes = false, HasRedirect = false, HasImage = false, HasFile = false;
  std::string Scopes, Redirect, Image, File;
  // post's files in the order given (--media, and --image as another name of it), each with the
  // --alt that followed it; the tweets it replies to and quotes (--reply-to, --quote).
  struct TMediaArg {
    std::string File, Alt;
    bool FromImage = false;  // given as --image
    std::size_t Post = 0;    // thread: the index of the text it follows (0 also before the first)
  };
  std::vector<TMediaArg> Media;
  bool HasAlt = false, HasReplyTo = false, HasQuote = false;
  // The ids: what --reply-to and --quote gave, a tweet's address turned into its id.
  std::string ReplyTo, QuoteId;
  // post's poll (--poll, --poll-minutes), who may reply, the community; --long, --dry-run.
  std::vector<std::string> PollOptions;
  int PollMinutes = 0;
  bool HasPollMinutes = false;
  std::string ReplySettings, CommunityId;
  bool Long = false, DryRun = false;
  // edit: the id of the tweet that the post is the new version of (its Words then hold the text).
  std::string EditOf;
};

// How long a poll runs unless --poll-minutes says otherwise: a day, as the service's own page
// offers.
inline constexpr int kDefaultPollMinutes = 1440;

// The words of Text, which blanks separate (the scopes of a token text, say).
std::vector<std::string> SplitWords(const std::string& Text);

// The names "set" accepts, in the order the help lists them.
const std::vector<std::string>& SettingNames();

// Reads argv[1..]. Options may stand before or after the command, as "--name value" or
// "--name=value"; "--" ends the options (a tweet text may then begin with "-"). Gives "" and
// fills A, or the reason the command line is wrong (for a usage line on standard error), with the
// nearest right spelling of a mistyped command, option or name. "--help" or "--version" alone is
// right; no command at all gives the command "help" with NoCommand set.
std::string ParseArguments(int Argc, const char* const* Argv, TArguments& A);

// Of Candidates, the one Word most likely misspells: the only one it begins (at least two
// characters), else the only nearest within a few edits (one for short words). "" when none, and
// for a word of less than two letters.
std::string Nearest(const std::string& Word, const std::vector<std::string>& Candidates);

}  // namespace quillot2::cli
