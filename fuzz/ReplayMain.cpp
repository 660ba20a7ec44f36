// Runs a fuzz target's entry point over saved inputs, without libFuzzer: the tests build every
// target with this main and feed it its seeds, so that a harness that no longer builds, or a seed
// that breaks a property (the known bypasses of the traffic log's masking are seeds), fails the
// ordinary test run, with any compiler.
//
// Usage: <target>_replay <file or folder>... ; folders are read one level deep, in name order.
// Exits 1 when an argument names nothing readable or no input was found at all.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size);
// Defined by the targets that set something up once (a zone, the loopback fake).
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* Argc, char*** Argv);

namespace {

namespace fs = std::filesystem;

bool ReadFile(const fs::path& Path, std::string& Out) {
  std::ifstream In(Path, std::ios::binary);
  if (!In)
    return false;
  Out.assign(std::istreambuf_iterator<char>(In), {});
  return !In.bad();
}

}  // namespace

int main(int Argc, char** Argv) {
  if (LLVMFuzzerInitialize)
    LLVMFuzzerInitialize(&Argc, &Argv);
  std::vector<fs::path> Inputs;
  for (int I = 1; I < Argc; ++I) {
    std::error_code Error;
    const fs::path Arg(Argv[I]);
    if (fs::is_directory(Arg, Error)) {
      std::vector<fs::path> Files;
      for (const fs::directory_entry& E : fs::directory_iterator(Arg, Error))
        if (E.is_regular_file(Error))
          Files.push_back(E.path());
      std::sort(Files.begin(), Files.end());
      Inputs.insert(Inputs.end(), Files.begin(), Files.end());
    } else if (fs::is_regular_file(Arg, Error)) {
      Inputs.push_back(Arg);
    } else {
      std::fprintf(stderr, "%s: no such input file or folder\n", Argv[I]);
      return 1;
    }
  }
  if (Inputs.empty()) {
    std::fprintf(stderr, "no inputs to replay\n");
    return 1;
  }
  std::string Data;
  for (const fs::path& Path : Inputs) {
    if (!ReadFile(Path, Data)) {
      std::fprintf(stderr, "%s: cannot be read\n", Path.c_str());
      return 1;
    }
    std::printf("%s (%zu octets)\n", Path.c_str(), Data.size());
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(Data.data()), Data.size());
  }
  std::printf("%zu inputs replayed\n", Inputs.size());
  return 0;
}
