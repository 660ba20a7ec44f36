// Helpers of the tests beside the fake: a port where nothing listens, and a working folder of
// one test's own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "FakeService.h"

namespace quillot2::test {

namespace fs = std::filesystem;

// Binds a loopback socket to port 0, so the kernel picks a free port, and reads the number back.
// Gives 0 when a step fails. The socket is closed before returning, so nothing holds the port for
// the caller.
int UnusedPort() {
  int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Len = sizeof A;
  int Port = 0;
  if (Fd >= 0 && ::bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0 &&
      ::getsockname(Fd, reinterpret_cast<sockaddr*>(&A), &Len) == 0)
    Port = ntohs(A.sin_port);
  if (Fd >= 0)
    ::close(Fd);
  return Port;
}

ScopedWorkDir::ScopedWorkDir() {
  char Tmpl[] = "/tmp/quillot2-work-XXXXXX";
  // mkdtemp writes the final name over the X's, hence a writable array.
  if (!mkdtemp(Tmpl))
    throw std::runtime_error("mkdtemp failed");
  FPath = Tmpl;
  FOld = fs::current_path().string();
  // The current folder belongs to the whole process, so relative paths in every thread now resolve
  // here.
  fs::current_path(FPath);
}

ScopedWorkDir::~ScopedWorkDir() {
  std::error_code Ec;
  fs::current_path(FOld, Ec);
  // A folder left without owner rights could not be listed or emptied. Ec keeps the destructor
  // from throwing.
  fs::permissions(FPath, fs::perms::owner_all, fs::perm_options::add, Ec);
  fs::remove_all(FPath, Ec);
}

// A file that cannot be opened and an empty one both give an empty string; Exists tells them
// apart.
std::string ScopedWorkDir::Read(const std::string& FileName) const {
  std::ifstream F(FPath + "/" + FileName, std::ios::binary);
  if (!F)
    return {};
  std::ostringstream S;
  S << F.rdbuf();
  return S.str();
}

bool ScopedWorkDir::Exists(const std::string& FileName) const {
  std::error_code Ec;
  return fs::exists(FPath + "/" + FileName, Ec);
}

}  // namespace quillot2::test
