// Writes the manual page and the shell completions of tquillot2 (Docs.h) into the folder given
// as the one argument; run by the build.
#include <cstdio>
#include <fstream>
#include <string>

#include "Docs.h"

namespace {

bool WriteFile(const std::string& Path, const std::string& Text) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out << Text;
  Out.close();
  if (!Out)
    std::fprintf(stderr, "tquillot2_docs: cannot write %s\n", Path.c_str());
  return static_cast<bool>(Out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: tquillot2_docs FOLDER\n", stderr);
    return 2;
  }
  const std::string Dir = argv[1];
  using namespace quillot2::cli;
  const bool Ok = WriteFile(Dir + "/tquillot2.1", ManPage()) &&
                  WriteFile(Dir + "/tquillot2.bash", BashCompletion()) &&
                  WriteFile(Dir + "/_tquillot2", ZshCompletion());
  return Ok ? 0 : 1;
}
