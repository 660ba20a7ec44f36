/*
 * Makes the texts the program shows about itself: the version, the short overview, the general
 * help, the help of one command, the examples, the files and the exit statuses. Fixed prose is
 * joined with rows built from the command, option and exit-status tables, which Row lays out in
 * two columns. CommandHelp falls back on GeneralHelp for a name it does not know. Nothing is
 * printed and no state is kept; the texts are returned as new strings ending in a newline, and
 * ManPage in Docs.cpp puts several of them into the manual page, relying on that newline.
 */
#include "Help.h"

#include <cstdint>

#include "Arguments.h"
#include "Commands.h"
#include "Defaults.h"

namespace quillot2::cli {

namespace {

// The codes are typed by hand and not taken from TExit in Commands.h, so a new or renumbered
// status has to be changed in both places. They are text so that one row can cover several: the
// last stands for 128 + 2, 128 + 15 and 128 + 1, which have no TExit value because the signal
// itself ends the process. The order here is the order in which the rows are printed.
constexpr TExitStatus kExitStatuses[] = {
    {"0", "done"},
    {"1", "failed: the service refused, or the network or a file failed (the reason on stderr)"},
    {"2", "wrong usage or missing set-up; nothing was changed"},
    {"3",
     "posted, but not everything as asked: an alt text was not taken, or a local file (the "
     "refreshed tokens, the tweet log, the traffic or error log) was not written"},
    {"4", "sign-in needed or expired: run tquillot2 login"},
    {"5", "folder busy: another program held it longer than --wait"},
    {"130, 143, 129", "interrupted by Ctrl-C, SIGTERM or SIGHUP (ended by that signal)"},
};

// The client's token-age limit to the second: "1 h 56 min 40 s".
std::string TokenAgeLimitText() {
  // The division drops a part of a second. With a limit of 7,000,000 ms, S is 7000: 7000 / 3600
  // gives 1 h, the remaining 3400 / 60 gives 56 min, and 7000 % 60 gives 40 s.
  const std::int64_t S = session::kTokenAgeLimitMs / 1000;
  // % and / have the same rank and run from left to right, so the minutes come from what is left
  // after whole hours. Zero parts are still printed: 7200 reads "2 h 0 min 0 s".
  return std::to_string(S / 3600) + " h " + std::to_string(S % 3600 / 60) + " min " +
         std::to_string(S % 60) + " s";
}

// "  NAME                PADDED TEXT\n", the text from column Width on (or on a line of its own
// when the name is longer).
std::string Row(const std::string& Name, const std::string& Text, std::size_t Width) {
  // Width counts from the start of the line and so includes this indent of two. "init" with a
  // Width of 14 makes a head of 6 characters, followed by 8 spaces.
  const std::string Head = "  " + Name;
  // The 1 keeps at least one space between name and text. With a Width of 22, a name of 19
  // characters makes a head of 21 and still fits; one of 20 makes 22 and sends the text to the
  // next line, indented by 22 spaces. The sizes are in bytes, so a name outside ASCII would shift
  // its text to the left.
  if (Head.size() + 1 > Width)
    return Head + "\n" + std::string(Width, ' ') + Text + "\n";
  // The test above leaves Width larger than the head here. Without it the unsigned subtraction
  // would wrap round to a huge count of spaces. Text is not wrapped, so a long one runs on past
  // the edge of the terminal.
  return Head + std::string(Width - Head.size(), ' ') + Text + "\n";
}

// The option lines of the options that belong to exactly Command ("" for those of every command).
std::string OptionRows(const std::string& Command) {
  // Stays empty when no option matches, which CommandHelp uses to leave out its "Options:"
  // heading.
  std::string Out;
  for (const TOptionRule& O : OptionRules()) {
    const std::string Where = O.Commands;
    // Compares the first word of the field alone, so an option that names several commands is
    // listed under the first of them, and "login v2" counts as "login". OptionNames in Docs.cpp
    // makes the same test for the completions; change both together, or help and completion will
    // disagree on where an option belongs.
    if (Where.substr(0, Where.find(' ')) != Command)
      continue;
    // ValueName must not be null, since its first character is read. A flag has an empty one and
    // gets no trailing space; with "FILE" the left column reads "--media FILE".
    const std::string Value = *O.ValueName ? std::string(" ") + O.ValueName : std::string();
    // "--media FILE" makes a head of 14 characters and gets 8 spaces up to column 22. Longer names
    // put their text on the next line, so one long option does not push the column out for the
    // others.
    Out += Row(O.Name + Value, O.Help, 22);
  }
  return Out;
}

std::string ExitStatusRows() {
  std::string Out;
  // 17 fits the longest code text: "130, 143, 129" has 13 characters, 15 with the indent, which
  // leaves two spaces before the meaning. A longer one may need a wider column here.
  for (const TExitStatus& S : ExitStatuses())
    Out += Row(S.Codes, S.Meaning, 17);
  return Out;
}

}  // namespace

std::span<const TExitStatus> ExitStatuses() {
  // The span points at the constant array, which lasts as long as the program, so a caller may
  // keep it and has nothing to free. Its length comes from the array type: an added row needs no
  // count changed.
  return kExitStatuses;
}

std::string VersionText() {
  // QUILLOT2_VERSION has to expand to text that can be appended to a string. The one newline at
  // the end is counted on: ManPage cuts exactly one character off to get the version for its title
  // line, and would lose part of the version if the newline went.
  return std::string("tquillot2 ") + QUILLOT2_VERSION + "\n";
}

std::string GeneralHelp() {
  // The command list is written out by hand, because it shows arguments and longer descriptions
  // than the table holds; a new command needs an entry here besides its row in CommandRules(). The
  // options and exit statuses come from their tables. Descriptions start after 27 characters, on
  // the next line where the usage is longer. Neighbouring literals merge before any + is applied,
  // so each + has a std::string on one side; two bare literals could not be added.
  return "usage: tquillot2 [OPTIONS] COMMAND [ARGUMENTS]\n"
         "Signs in to the Twitter API and posts, from a terminal or a script.\n"
         "\n"
         "Commands:\n"
         "  init                     set up step by step: the keys, the callback address, the\n"
         "                           sign-in, a check with whoami\n"
         "  status [--online]        what the folder holds: keys, sign-ins, scopes, the age of "
         "the\n"
         "                           tokens; asks the service nothing (--online: the account too)\n"
         "  set NAME                 store a key read from standard input; NAME is consumer-key,\n"
         "                           consumer-secret, client-id or client-secret\n"
         "  login v1                 API 1.1 sign-in (OAuth 1.0a with a PIN)\n"
         "  login v2 [--scopes S] [--redirect URL] [--paste]\n"
         "                           API 2.0 sign-in (OAuth 2.0 with PKCE) through the browser\n"
         "  post TEXT|-|--file FILE [--media FILE [--alt TEXT]]... [--reply-to ID] [--quote ID]\n"
         "                           post a tweet (- reads the text from standard input); prints\n"
         "                           its id\n"
         "  thread TEXT [--media FILE]... TEXT...|-\n"
         "                           post a thread, each text replying to the one before\n"
         "  delete ID                delete a tweet (its id or address)\n"
         "  edit ID TEXT|-           post a new version of a tweet; prints its id\n"
         "  whoami                   the account the tokens belong to, as @name\n"
         "  logout v1|v2|all         sign out: revoke (v2) and forget the user tokens\n"
         "  accounts                 the accounts kept in the folder, with their @names\n"
         "  completion bash|zsh      print the shell completion script\n"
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
         "Accounts: --account NAME (else $TQUILLOT2_ACCOUNT) keeps an account's keys, tokens and\n"
         "logs apart in the folder accounts/NAME inside the one above; NAME is up to 64 letters,\n"
         "digits, '.', '_' and '-', beginning with a letter or a digit. Without it (or with\n"
         "'default') the folder's own files are used. set, login and init make a new account's\n"
         "folder; 'tquillot2 accounts' lists them.\n"
         "\n"
         "Environment: TQUILLOT2_DIR, TQUILLOT2_ACCOUNT and XDG_CONFIG_HOME as above; BROWSER,\n"
         "the command that opens the sign-in page.\n"
         "\n"
         "Exit status:\n" +
         ExitStatusRows() +
         "Only the result goes to standard output; notes and errors go to standard error.\n";
}

std::string ExamplesText() {
  // The text holds "%s" as part of the shell examples, so it has to be written out as data and
  // never passed as a printf format. Explanations start after 38 characters, and a command too
  // long for that has its explanation on the next line. Option and command names are plain text
  // here and do not follow a change in the tables.
  return "  tquillot2 init                      set up: the keys, the callback address, the "
         "sign-in\n"
         "  printf %s \"$CLIENT_ID\" | tquillot2 set client-id\n"
         "                                      store a key without it reaching the history\n"
         "  tquillot2 login v2                  sign in through the browser\n"
         "  tquillot2 login v2 --paste          sign in on a machine without a browser\n"
         "  tquillot2 status                    what is stored; asks the service nothing\n"
         "  tquillot2 post \"Hello\"              post; prints the tweet's id\n"
         "  git log -1 --format=%s | tquillot2 post -\n"
         "                                      post the text read from standard input\n"
         "  tquillot2 post \"Chart\" --media chart.png --alt \"a rising line\"\n"
         "                                      post with an image and its alt text\n"
         "  tquillot2 --account work login v2   sign in the account \"work\", kept apart\n"
         "  tquillot2 accounts                  the accounts kept, with their @names\n"
         "  source <(tquillot2 completion bash) completion in the running bash\n";
}

std::string FilesText() {
  // "see Folder" points to the paragraph of that name in GeneralHelp, which the manual page prints
  // earlier, under DESCRIPTION; renaming that paragraph means changing this too. The file names
  // are plain text, so a file renamed elsewhere has to be renamed here by hand. The lock file's
  // line is indented like the others, so its dot is not the first character of the line.
  return "The folder (see Folder): ~/.config/tquillot2, or $XDG_CONFIG_HOME/tquillot2,\n"
         "$TQUILLOT2_DIR or --dir. In it, or in accounts/NAME for --account NAME:\n"
         "  v1_Tokens.json, v2_Tokens.json  the keys and tokens, their secrets protected for\n"
         "                                  the user; mode 0600\n"
         "  Account.json                    the @name the service last named for the tokens\n"
         "  .TQuillot2.lock                 locked while a program writes the token files\n"
         "  HttpLog.txt, HttpError.log      the traffic (credentials masked), failed requests\n"
         "  Tokens_v2.txt, Twitter.log      the last OAuth 2.0 token answer (masked), the posts\n"
         "$XDG_CONFIG_HOME/TQuillot2/token.key: the key of the secrets where no keyring answers.\n"
         "The completions: /usr/share/bash-completion/completions/tquillot2 and\n"
         "/usr/share/zsh/vendor-completions/_tquillot2 (tquillot2 completion prints them).\n";
}

std::string Overview() {
  // A shorter text than GeneralHelp: it gives no arguments, options or exit statuses, and points
  // to the help command for those.
  std::string Out =
      "tquillot2 signs in to the Twitter API and posts, from a terminal or a script.\n"
      "\n"
      "Commands:\n";
  // The names and one-line descriptions come straight from the table, so a new command appears
  // here without an edit. In 14 columns a name of up to 11 characters keeps its description beside
  // it: "completion" has 10, makes a head of 12 and gets two spaces. A name of 12 would put the
  // description on the next line.
  for (const TCommandRule& C : CommandRules())
    Out += Row(C.Name, C.Help, 14);
  // The closing advice is fixed text that names init, post and help, so renaming one of those
  // commands has to be done here as well.
  return Out +
         "\n"
         "First step: tquillot2 init\n"
         "  It tells where the application's keys come from, stores them, and signs you in.\n"
         "Then: tquillot2 post \"Hello\"\n"
         "\n"
         "tquillot2 help lists the options; tquillot2 help COMMAND tells a command's own.\n";
}

// The name is matched exactly, upper and lower case included. An unknown or empty one is no error:
// the last branch returns the general help at once, skipping the option section below, since that
// text already lists the common options. A caller that wants to reject an unknown command has to
// check the name itself.
std::string CommandHelp(const std::string& Command) {
  // Filled by the branch that matches. The one branch that does not fill it returns, so it is
  // never empty once the chain is done.
  std::string Text;
  // A command needs a branch here besides its row in CommandRules(). Where a default or an address
  // of the session code is shown, its constant is spliced in, and post takes the token age from
  // TokenAgeLimitText(), so these follow the code. Other figures, such as the image sizes and the
  // text length, are plain text that has to be changed by hand with the limit it describes. The
  // std::string around the first literal in init and login makes the + that follows a string
  // append, not a sum of two pointers.
  if (Command == "status")
    Text =
        "usage: tquillot2 status [--online] [--json]\n"
        "Shows what the folder holds, asking the service nothing: for API 1.1 and API 2.0,\n"
        "whether they are authorized, the keys (first 4 characters and their length; secrets\n"
        "only whether they are set), the scopes, the redirect address, how old the OAuth 2.0\n"
        "tokens are and the account the service last named (at the sign-in, or by whoami).\n"
        "Never shows a secret. --online also asks the service which account each authorized\n"
        "API's tokens belong to (a request each); when that fails the reason stands in its\n"
        "place. --json writes the same as one JSON object. Exits 4 when neither is authorized.\n";
  else if (Command == "init")
    Text = std::string(
               "usage: tquillot2 init\n"
               "Sets the program up on a terminal, step by step: where the application's keys\n"
               "come from (the developer portal, ") +
           session::kDeveloperPortal +
           "), each key\n"
           "entered without showing it (Enter keeps one already stored), the callback address\n"
           "to register with the application (" +
           std::string(session::kDefaultLoopbackRedirect) +
           "),\n"
           "the API 2.0 sign-in in the browser (or by pasting the address, where no browser\n"
           "runs), and a check with whoami. Run it again to change a key; with --account NAME\n"
           "it sets up that account.\n";
  else if (Command == "accounts")
    Text =
        "usage: tquillot2 accounts [--json]\n"
        "Lists the accounts kept in the folder: 'default' (the folder's own files) and each\n"
        "one made with --account NAME, with the @name the service last named for it (at the\n"
        "sign-in, or by whoami); '*' marks the one --account or TQUILLOT2_ACCOUNT selects.\n"
        "Asks the service nothing.\n";
  else if (Command == "completion")
    Text =
        "usage: tquillot2 completion bash|zsh\n"
        "Prints the completion script of the shell, the same the package installs:\n"
        "  source <(tquillot2 completion bash)        # in ~/.bashrc\n"
        "  tquillot2 completion zsh > ~/.zfunc/_tquillot2   # a folder of fpath\n";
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
               "       tquillot2 login v2 [--paste] [--scopes \"") +
           session::kDefaultScopes +
           "\"]\n"
           "                          [--redirect " +
           session::kDefaultLoopbackRedirect +
           "]\n"
           "v1: prints the authorization address, opens it in the browser, reads the PIN the\n"
           "    service shows from standard input and stores the API 1.1 tokens.\n"
           "v2: listens on the redirect address's port (127.0.0.1, or 127.0.0.1 and ::1 for\n"
           "    localhost), opens the authorization address in the browser and waits (at most\n"
           "    5 minutes, Ctrl-C ends the wait) for the service to send the browser back; then\n"
           "    trades the code for the tokens and stores them. Register the redirect address\n"
           "    with the application in the developer portal, exactly as passed. The scopes\n"
           "    must include offline.access. Without the options the stored scopes and loopback\n"
           "    redirect address are used, else the defaults.\n"
           "    --paste: for a machine without a browser (over SSH, say). No listener and no\n"
           "    browser: open the printed address in any browser, sign in, and paste the address\n"
           "    that browser was sent to (it fails to load; copy it from the address bar).\n"
           "Both check first that the folder can be written. The browser is the command in\n"
           "BROWSER, else xdg-open when a desktop session runs; without either, open the printed\n"
           "address yourself.\n";
  else if (Command == "post")
    Text =
        "usage: tquillot2 post [TEXT|-|--file FILE] [--media FILE [--alt TEXT]]...\n"
        "                      [--reply-to ID] [--quote ID] [--poll OPTION]... [--poll-minutes N]\n"
        "                      [--reply-settings WHO] [--community ID] [--long] [--dry-run]\n"
        "                      [--json]\n"
        "Posts the text through API 2.0 (refreshing tokens older than " +
        TokenAgeLimitText() +
        "\n"
        "first) and prints the new tweet's id. '-' reads the text from standard input, --file\n"
        "from a file (UTF-8; line ends at its end are dropped). A text that begins with '-'\n"
        "goes after '--': tquillot2 post -- \"-5 degrees\". --image uploads FILE (PNG, JPEG,\n"
        "WEBP up to 5 MiB, GIF up to 15 MiB) first, through API 2.0: with the OAuth 2.0 sign-in\n"
        "when its scopes include media.write, else signed with the API 1.1 sign-in ('login\n"
        "v1'). --media FILE (repeatable; --image is another name of it) attaches up to four\n"
        "images, or one GIF, or one video (MP4 or MOV, up to 512 MiB), each --alt TEXT (at\n"
        "most 1000 characters; images and GIFs only) describing the --media before it; TEXT may\n"
        "then be \"\". --reply-to ID answers the tweet ID, --quote ID quotes it (an ID may also\n"
        "be the tweet's address, https://x.com/NAME/status/ID). --poll OPTION (2 to 4 times, 1\n"
        "to 25 characters) posts a poll running --poll-minutes (5 to 10080, default 1440); not\n"
        "with media. --reply-settings following|mentionedUsers|subscribers|verified says who\n"
        "may reply; --community ID posts to a community. The text counts as the service counts\n"
        "it (a URL 23, an emoji 2, most CJK characters 2): over 280 it is refused unless --long\n"
        "is given or the service says the account may post up to 25,000 (Premium). A command\n"
        "line that breaks these rules exits 2 before anything is sent; --dry-run makes every\n"
        "check and sends nothing (exit 0: the post would go). On a terminal, standard error\n"
        "shows the upload's progress. --json prints one JSON object: the id, its url, the\n"
        "weighted length, the scopes, the files (media_ids).\n"
        "Exits 4 when a sign-in is needed, 3 when the tweet went out but an alt text was not\n"
        "taken, or the refreshed tokens, the tweet log, HttpLog.txt or HttpError.log could not\n"
        "be written.\n";
  else if (Command == "thread")
    Text =
        "usage: tquillot2 thread [--reply-to ID] TEXT [--media FILE [--alt TEXT]]...\n"
        "                        [TEXT [--media FILE [--alt TEXT]]...]... [--json]\n"
        "       tquillot2 thread [--reply-to ID] -\n"
        "Posts each text as a tweet replying to the one before, and prints each new tweet's id\n"
        "as it goes out. The --media after a text go with its post. --reply-to ID (or the\n"
        "tweet's address) hangs the first post under that tweet: the way to resume a thread\n"
        "that stopped. '-' reads one text a line from standard input (blank lines and a\n"
        "byte-order mark are skipped; input holding NUL is refused). Every post is checked\n"
        "before the first goes out. A failure stops the thread: the ids printed are the posts\n"
        "that went out, and standard error says which post failed and why. --json prints, at\n"
        "the end, {\"ids\":[...],\"urls\":[...]}.\n"
        "Exits 4 when a sign-in is needed, 3 when the posts went out but the refreshed tokens\n"
        "or a log could not be written.\n";
  else if (Command == "delete")
    Text =
        "usage: tquillot2 delete ID [--json]\n"
        "Deletes the tweet ID (its id, or its address https://x.com/NAME/status/ID) of the\n"
        "signed-in account and prints \"deleted\" and its address. Exits 0 when the service\n"
        "confirms, 1 when it refused (a tweet it does not know, or not the account's own), 4\n"
        "when a sign-in is needed.\n";
  else if (Command == "edit")
    Text =
        "usage: tquillot2 edit ID TEXT|- [--long] [--dry-run] [--json]\n"
        "Posts TEXT as the new version of the tweet ID (its id or address) and prints the new\n"
        "id. The service allows an edit within its edit window for accounts that may edit;\n"
        "its refusal is shown with its reason. The text is checked as post checks it.\n";
  else if (Command == "whoami")
    Text =
        "usage: tquillot2 whoami [--json]\n"
        "Asks the service which account the stored tokens belong to and prints @name: with the\n"
        "API 2.0 bearer when API 2.0 is authorized, else signed with the API 1.1 tokens. The\n"
        "name is kept for status and accounts, which ask nothing.\n"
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
  // Just the command's own options: those valid for every command are asked for with "" and stand
  // in the general help, so they are not repeated here.
  const std::string Own = OptionRows(Command);
  // The heading is added only when there are rows to go under it. It relies on the text above
  // ending in a newline; otherwise "Options:" would run on from the last sentence.
  return Own.empty() ? Text : Text + "Options:\n" + Own;
}

}  // namespace quillot2::cli
