#include "Arguments.h"

#include <algorithm>

namespace quillot2::cli {

const std::vector<std::string>& SettingNames() {
  static const std::vector<std::string> Names = {"consumer-key", "consumer-secret", "client-id",
                                                 "client-secret"};
  return Names;
}

std::string ParseArguments(int Argc, const char* const* Argv, TArguments& A) {
  A = TArguments();
  struct TValueOption {
    const char* Name;
    std::string* Value;
    bool* Given;
  };
  const TValueOption Options[] = {
      {"--dir", &A.Dir, nullptr},
      {"--api-host", &A.ApiHost, nullptr},
      {"--upload-host", &A.UploadHost, nullptr},
      {"--web-host", &A.WebHost, nullptr},
      {"--ca-file", &A.CaFile, nullptr},
      {"--scopes", &A.Scopes, &A.HasScopes},
      {"--redirect", &A.Redirect, &A.HasRedirect},
      {"--image", &A.Image, &A.HasImage},
  };

  std::vector<std::string> Positional;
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
    if (Arg == "--help" || Arg == "-h") {
      A.Help = true;
      continue;
    }
    const std::size_t Eq = Arg.find('=');
    const std::string Name = Arg.substr(0, Eq);
    const auto* Option = std::find_if(std::begin(Options), std::end(Options),
                                      [&](const TValueOption& O) { return Name == O.Name; });
    if (Option == std::end(Options))
      return "unknown option " + Name;
    std::string Value;
    if (Eq != std::string::npos) {
      Value = Arg.substr(Eq + 1);
    } else if (I + 1 < Argc) {
      Value = Argv[++I];
    } else {
      return Name + " needs a value";
    }
    if (Value.empty())
      return Name + " needs a value";
    *Option->Value = Value;
    if (Option->Given)
      *Option->Given = true;
  }

  if (Positional.empty()) {
    A.Command = "help";
    return A.Help ? std::string() : "no command given";
  }
  A.Command = Positional.front();
  A.Words.assign(Positional.begin() + 1, Positional.end());

  const std::string& C = A.Command;
  if (C != "help" && C != "status" && C != "set" && C != "login" && C != "post")
    return "unknown command '" + C + "'";
  if ((A.HasScopes || A.HasRedirect) && !(C == "login" || C == "help"))
    return std::string(A.HasScopes ? "--scopes" : "--redirect") + " belongs to 'login v2'";
  if (A.HasImage && C != "post" && C != "help")
    return "--image belongs to 'post'";
  if (A.Help)
    return {};  // the command's help, whatever else was given

  const std::size_t N = A.Words.size();
  if (C == "help") {
    if (N > 1)
      return "help takes at most one command";
  } else if (C == "status") {
    if (N != 0)
      return "status takes no arguments";
  } else if (C == "set") {
    if (N != 1)
      return "set takes one name: consumer-key, consumer-secret, client-id or client-secret "
             "(the value comes from standard input)";
    const auto& Names = SettingNames();
    if (std::find(Names.begin(), Names.end(), A.Words[0]) == Names.end())
      return "set: unknown name '" + A.Words[0] +
             "' (consumer-key, consumer-secret, client-id, client-secret)";
  } else if (C == "login") {
    if (N != 1 || (A.Words[0] != "v1" && A.Words[0] != "v2"))
      return "login takes v1 or v2";
    if (A.Words[0] == "v1" && (A.HasScopes || A.HasRedirect))
      return "--scopes and --redirect belong to 'login v2'";
  } else if (C == "post") {
    if (N != 1)
      return N == 0 ? "post needs the text of the tweet"
                    : "post takes one text: put the tweet in quotes";
    if (A.Words[0].empty())
      return "post: the text is empty";
  }
  return {};
}

}  // namespace quillot2::cli
