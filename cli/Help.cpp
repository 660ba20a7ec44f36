#include "Help.h"

#include <cstdint>

#include "Defaults.h"

namespace quillot2::cli {

namespace {

// The client's token-age limit to the second: "1 h 56 min 40 s".
std::string TokenAgeLimitText() {
  const std::int64_t S = session::kTokenAgeLimitMs / 1000;
  return std::to_string(S / 3600) + " h " + std::to_string(S % 3600 / 60) + " min " +
         std::to_string(S % 60) + " s";
}

}  // namespace

std::string GeneralHelp() {
  return "usage: tquillot2 COMMAND [ARGUMENTS] [OPTIONS]\n"
         "Signs in to the Twitter API and posts, from a terminal or a script.\n"
         "\n"
         "Commands:\n"
         "  status                   what is authorized, the scopes and the age of the tokens\n"
         "  set NAME                 store a key read from standard input; NAME is consumer-key,\n"
         "                           consumer-secret, client-id or client-secret\n"
         "  login v1                 API 1.1 sign-in (OAuth 1.0a with a PIN)\n"
         "  login v2 [--scopes S] [--redirect URL]\n"
         "                           API 2.0 sign-in (OAuth 2.0 with PKCE) through the browser\n"
         "  post TEXT [--image FILE] post a tweet; prints its id\n"
         "  help [COMMAND]           this text, or a command's own\n"
         "\n"
         "Options of every command:\n"
         "  --dir DIR          folder of the token files and logs (default: the current folder)\n"
         "  --api-host HOST    --upload-host HOST    --web-host HOST\n"
         "                     the service's hosts, each may carry :port\n"
         "  --ca-file FILE     PEM file of trusted roots used instead of the system's\n"
         "\n"
         "Exit status: 0 done; 1 the service refused or the network or a file failed (the reason\n"
         "on standard error); 2 wrong usage or missing set-up. Only the result goes to standard\n"
         "output.\n";
}

std::string CommandHelp(const std::string& Command) {
  if (Command == "status")
    return "usage: tquillot2 status\n"
           "Shows for API 1.1 and API 2.0 whether they are authorized, the keys (first 4\n"
           "characters and their length; secrets only whether they are set), the scopes, the\n"
           "redirect address and how old the OAuth 2.0 tokens are. Never shows a secret.\n";
  if (Command == "set")
    return "usage: tquillot2 set consumer-key|consumer-secret|client-id|client-secret\n"
           "Reads the value from standard input (not echoed on a terminal), so it never lands\n"
           "in the shell's history or the process list, and stores it in the token file:\n"
           "  printf %s \"$SECRET\" | tquillot2 set client-secret\n"
           "A new consumer key or client ID drops the user tokens of that API, which belong to\n"
           "the old application.\n";
  if (Command == "login")
    return std::string(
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
           "The browser is the command in BROWSER, else xdg-open when a desktop session runs;\n"
           "without either, open the printed address yourself.\n";
  if (Command == "post")
    return "usage: tquillot2 post TEXT [--image FILE]\n"
           "Posts TEXT through API 2.0 (refreshing tokens older than " +
           TokenAgeLimitText() +
           " first)\n"
           "and prints the new tweet's id. --image uploads FILE (PNG, JPEG, WEBP, BMP up to\n"
           "5 MB, GIF up to 15 MB) first: through API 2.0 when the stored scopes include\n"
           "media.write, else through API 1.1, which needs 'login v1' and a service that still\n"
           "serves it. A text that begins with '-' goes after '--'.\n";
  return GeneralHelp();
}

}  // namespace quillot2::cli
