// Small file helpers of the tests that work on files by path: a fresh folder, and a file's whole
// content read or written as octets.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace quillot2::test {

// A new, empty folder under the system's temporary folder, named Prefix and six random
// characters. The caller removes it.
inline std::string MakeTempDir(const std::string& Prefix) {
  std::string T = (std::filesystem::temp_directory_path() / (Prefix + "XXXXXX")).string();
  if (!::mkdtemp(T.data()))
    throw std::runtime_error("mkdtemp failed");
  return T;
}

// The whole file; "" when it cannot be read.
inline std::string ReadAll(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

inline void WriteAll(const std::string& Path, const std::string& Bytes) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out << Bytes;
}

}  // namespace quillot2::test
