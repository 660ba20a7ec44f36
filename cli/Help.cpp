#include "Help.h"

#include <cstdint>

#include "Arguments.h"
#include "Commands.h"
#include "Defaults.h"

namespace quillot2::cli {

namespace {

constexpr TExitStatus kExitStatuses[] = {
    {"0", "done"},
    {"1", "failed: the service refused, or the network or a file failed (the reason on stderr)"},
    {"2", "wrong usage or missing set-up; nothing was changed"},
    {"3",
     "posted, but a local file (the refreshed tokens, the tweet log, the traffic or error log) was "
     "not written"},
    {"4", "sign-in needed or expired: run tquillot2 login"},
    {"5", "folder busy: another program held it longer than --wait"},
    {"130, 143, 129", "interrupted by Ctrl-C, SIGTERM or SIGHUP (ended by that signal)"},
};

// The client's token-age limit to the second: "1 h 56 min 40 s".
std::string TokenAgeLimitText() {
  const std::int64_t S = session::kTokenAgeLimitMs / 1000;
  return std::to_string(S / 3600) + " h " + std::to_string(S % 3600 / 60) + " min " +
         std::to_string(S % 60) + " s";
}

// "  NAME                PADDED TEXT\n", the text from column Width on (or on a line of its own
// when the name is longer).
std::string Row(const std::string& Name, const std::string& Text, std::size_t Width) {
  const std::string Head = "  " + Name;
  if (Head.size() + 1 > Width)
    return Head + "\n" + std::string(Width, ' ') + Text + "\n";
  return Head + std::string(Width - Head.size(), ' ') + Text + "\n";
}

// The option lines of the options that belong to exactly Command ("" for those of every command).
std::string OptionRows(const std::string& Command) {
  std::string Out;
  for (const TOptionRule& O : OptionRules()) {
    const std::string Where = O.Commands;
    if (Where.substr(0, Where.find(' ')) != Command)
      continue;
    const std::string Value = *O.ValueName ? std::string(" ") + O.ValueName : std::string();
    Out += Row(O.Name + Value, O.Help, 22);
  }
  return Out;
}

std::string ExitStatusRows() {
  std::string Out;
  for (const TExitStatus& S : ExitStatuses())
    Out += Row(S.Codes, S.Meaning, 17);
  return Out;
}

}  // namespace

std::span<const TExitStatus> ExitStatuses() {
  return kExitStatuses;
}

std::string VersionText() {
  return std::string("tquillot2 ") + QUILLOT2_VERSION + "\n";
}

std::string GeneralHelp() {
  return "usage: tquillot2 [OPTIONS] COMMAND [ARGUMENTS]\n"
         "Signs in to the Twitter API and posts, from a terminal or a script.\n"
         "\n"
         "Commands:\n"
         "  status                   what is authorized, the scopes and the age of the tokens\n"
         "  set NAME                 store a key read from standard input; NAME is consumer-key,\n"
         "                           consumer-secret, client-id or client-secret\n"
         "  login v1                 API 1.1 sign-in (OAuth 1.0a with a PIN)\n"
         "  login v2 [--scopes S] [--redirect URL]\n"
         "                           API 2.0 sign-in (OAuth 2.0 with PKCE) through the browser\n"
         "  post TEXT|-|--file FILE [--media FILE [--alt TEXT]]... [--reply-to ID] [--quote ID]\n"
         "                           post a tweet (- reads the text from standard input); prints\n"
         "                           its id\n"
         "  thread TEXT TEXT...|-    post a thread, each text replying to the one before\n"
         "  whoami                   the account the tokens belong to, as @name\n"
         "  logout v1|v2|all         sign out: revoke (v2) and forget the user tokens\n"
         "  help [COMMAND]           this text, or a command's own\n"
         "\n"
         "Options (before or after the command):\n" +
         OptionRows("") +
         "\n"
         "Folder: the token files and logs are kept in the folder --dir names, else in\n"
         "$TQUILLOT2_DIR, else in $XDG_CONFIG_HOME/tquillot2 (~/.config/tquillot2), which is\n"
         "made with mode 0700 when missing. '--dir .' works in the current folder, with the\n"
         "token files TQuillot2Demo keeps there. A command that writes waits for a folder another\n"
         "program uses (--wait).\n"
         "\n"
         "Environment: TQUILLOT2_DIR and XDG_CONFIG_HOME as above; BROWSER, the command that\n"
         "opens the sign-in page.\n"
         "\n"
         "Exit status:\n" +
         ExitStatusRows() +
         "Only the result goes to standard output; notes and errors go to standard error.\n";
}

std::string CommandHelp(const std::string& Command) {
  std::string Text;
  if (Command == "status")
    Text =
        "usage: tquillot2 status [--json]\n"
        "Shows the folder and, for API 1.1 and API 2.0, whether they are authorized, the keys\n"
        "(first 4 characters and their length; secrets only whether they are set), the scopes,\n"
        "the redirect address and how old the OAuth 2.0 tokens are. Never shows a secret.\n"
        "For each authorized API it asks the service which account the tokens belong to; when\n"
        "that fails the reason stands in its place. --json writes the same as one JSON object.\n"
        "Exits 4 when neither is authorized.\n";
  else if (Command == "set")
    Text =
        "usage: tquillot2 set consumer-key|consumer-secret|client-id|client-secret\n"
        "Reads the value from standard input (not echoed on a terminal), so it never lands\n"
        "in the shell's history or the process list, and stores it in the token file:\n"
        "  printf %s \"$SECRET\" | tquillot2 set client-secret\n"
        "A new consumer key or client ID drops the user tokens of that API, which belong to\n"
        "the old application.\n";
  else if (Command == "login")
    Text = std::string(
               "usage: tquillot2 login v1\n"
               "       tquillot2 login v2 [--scopes \"") +
           session::kDefaultScopes +
           "\"]\n"
           "                          [--redirect " +
           session::kDefaultLoopbackRedirect +
           "]\n"
           "v1: prints the authorization address, opens it in the browser, reads the PIN the\n"
           "    service shows from standard input and stores the API 1.1 tokens.\n"
           "v2: listens on 127.0.0.1 at the redirect address's port, opens the authorization\n"
           "    address in the browser and waits (at most 5 minutes, Ctrl-C ends the wait) for\n"
           "    the service to send the browser back; then trades the code for the tokens and\n"
           "    stores them. Register the redirect address with the application in the\n"
           "    developer portal. The scopes must include offline.access. Without the options\n"
           "    the stored scopes and loopback redirect address are used, else the defaults.\n"
           "Both check first that the folder can be written. The browser is the command in\n"
           "BROWSER, else xdg-open when a desktop session runs; without either, open the printed\n"
           "address yourself.\n";
  else if (Command == "post")
    Text =
        "usage: tquillot2 post [TEXT|-|--file FILE] [--media FILE [--alt TEXT]]...\n"
        "                      [--reply-to ID] [--quote ID] [--json]\n"
        "Posts the text through API 2.0 (refreshing tokens older than " +
        TokenAgeLimitText() +
        "\n"
        "first) and prints the new tweet's id. '-' reads the text from standard input, --file\n"
        "from a file (UTF-8; line ends at its end are dropped). A text that begins with '-'\n"
        "goes after '--': tquillot2 post -- \"-5 degrees\". --image uploads FILE (PNG, JPEG,\n"
        "WEBP up to 5 MiB, GIF up to 15 MiB) first, through API 2.0: with the OAuth 2.0 sign-in\n"
        "when its scopes include media.write, else signed with the API 1.1 sign-in ('login\n"
        "v1'). --media FILE (repeatable; --image is another name of it) attaches up to four\n"
        "images, or one GIF, or one video (MP4 or MOV, up to 512 MiB), each --alt TEXT (at most\n"
        "1000 characters) describing the --media before it; TEXT may then be \"\". --reply-to ID\n"
        "answers the tweet ID, --quote ID quotes it. A command line that breaks these rules\n"
        "exits 2 before anything is sent. On a terminal, standard error shows the upload's\n"
        "progress. --json prints one JSON object: the id, the scopes, the files (media_ids).\n"
        "Exits 4 when a sign-in is needed, 3 when the tweet went out but the refreshed tokens,\n"
        "the tweet log, HttpLog.txt or HttpError.log could not be written.\n";
  else if (Command == "thread")
    Text =
        "usage: tquillot2 thread TEXT TEXT... | tquillot2 thread -\n"
        "Posts each text as a tweet replying to the one before, and prints each new tweet's id\n"
        "as it goes out. '-' reads one text a line from standard input (empty lines are\n"
        "skipped). A failure stops the thread: the ids printed are the posts that went out, and\n"
        "standard error says which post failed and why. Exits 4 when a sign-in is needed, 3\n"
        "when the posts went out but the refreshed tokens or a log could not be written.\n";
  else if (Command == "whoami")
    Text =
        "usage: tquillot2 whoami [--json]\n"
        "Asks the service which account the stored tokens belong to and prints @name: with the\n"
        "API 2.0 bearer when API 2.0 is authorized, else signed with the API 1.1 tokens.\n"
        "--json prints one JSON object with the username and the user id. Exits 4 when\n"
        "nothing is authorized, 1 when the service could not tell.\n";
  else if (Command == "logout")
    Text =
        "usage: tquillot2 logout v1|v2|all\n"
        "v2: revokes the refresh token and the bearer at the service, then forgets them.\n"
        "v1: forgets the access token pair; the service offers no revocation for it, so\n"
        "    withdraw the application under the account's connected apps to end it there.\n"
        "The keys stay. A failed revocation still forgets the tokens and exits 1: they may\n"
        "stay valid until they expire.\n";
  else if (Command == "help")
    Text =
        "usage: tquillot2 help [COMMAND]\n"
        "Shows the general help, or a command's own (as COMMAND --help does).\n";
  else
    return GeneralHelp();
  const std::string Own = OptionRows(Command);
  return Own.empty() ? Text : Text + "Options:\n" + Own;
}

}  // namespace quillot2::cli
