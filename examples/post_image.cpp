// A program on the installed component, without an event loop: it reads the tokens that
// "tquillot2 login" (or TQuillot2Demo) stored in the per-user folder, or in the folder --dir names,
// posts a text with an image and its alt text, and prints the new tweet's id. Tokens the service
// rotates during the post are written back to the folder at once, so tquillot2 goes on with them.
//
//   post_image [--dir DIR] [--api-host HOST] [--ca-file PEM] TEXT IMAGE [ALT]
//
// Exit status: 0 posted, 1 failed (the reason on standard error), 2 wrong arguments, 5 the folder
// is in use by another program.
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include <quillot2/TQuillot2ClassUnit.h>
#include <quillot2/TokenFolder.h>
#include <quillot2/UserFolder.h>

int main(int argc, char** argv) {
  using namespace quillot2;
  std::string Dir, ApiHost, CaFile;
  std::vector<std::string> Words;
  for (int I = 1; I < argc; ++I) {
    const std::string A = argv[I];
    if ((A == "--dir" || A == "--api-host" || A == "--ca-file") && I + 1 < argc)
      (A == "--dir" ? Dir : A == "--api-host" ? ApiHost : CaFile) = argv[++I];
    else
      Words.push_back(A);
  }
  if (Words.size() < 2 || Words.size() > 3) {
    std::fputs("usage: post_image [--dir DIR] [--api-host HOST] [--ca-file PEM] TEXT IMAGE [ALT]\n",
               stderr);
    return 2;
  }
  try {
    // --dir, else TQUILLOT2_DIR, else $XDG_CONFIG_HOME/tquillot2: where tquillot2 keeps them.
    const session::TUserFolder Folder = session::ChooseUserFolder(Dir);
    session::TTokenFolder Tokens({}, Folder.Path);
    if (!Tokens.Lock()) {
      std::fprintf(stderr, "post_image: the token files in %s are in use\n", Folder.Path.c_str());
      return 5;
    }
    TQuillot2 Client;
    Client.LogFolder = Folder.Path;
    if (!ApiHost.empty())
      Client.ApiHost = ApiHost;
    Client.CaFile = CaFile;
    Tokens.GiveTo(Client);
    Tokens.Keep(Client, [](const std::string& File, const std::string& Why) {
      std::fprintf(stderr, "post_image: %s not written: %s\n", File.c_str(), Why.c_str());
    });

    // No event loop: RunOnMainThread stays empty, so the outcome comes on the client's worker.
    std::promise<TPostOutcome> Done;
    TPostRequest Request;
    Request.Text = Words[0];
    Request.Media.push_back({Words[1], Words.size() > 2 ? Words[2] : ""});
    Client.Post(Request, [&Done](const TPostOutcome& O) { Done.set_value(O); });
    const TPostOutcome Outcome = Done.get_future().get();

    for (const std::string& W : Outcome.Warnings)
      std::fprintf(stderr, "post_image: note: %s\n", W.c_str());
    if (!Outcome.Posted()) {
      std::fprintf(stderr, "post_image: %s\n", Outcome.Message.c_str());
      return 1;
    }
    std::printf("%s\n", Outcome.TweetId.c_str());
    return 0;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "post_image: %s\n", E.what());
    return 1;
  }
}
