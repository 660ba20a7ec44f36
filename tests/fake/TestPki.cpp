// The test PKI of the loopback fake: a CA and server certificates made with the openssl command
// (see TestPki in FakeService.h).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "FakeService.h"

namespace quillot2::test {

namespace {

namespace fs = std::filesystem;

void RunOrThrow(const std::string& Cmd) {
  int Rc = std::system((Cmd + " >/dev/null 2>&1").c_str());
  if (Rc != 0)
    throw std::runtime_error("test PKI command failed: " + Cmd);
}

void WriteText(const std::string& Path, const std::string& Text) {
  std::ofstream F(Path, std::ios::binary);
  F << Text;
  if (!F)
    throw std::runtime_error("cannot write " + Path);
}

// True when Dir is a complete set made by this user for this user only.
bool UsablePkiDir(const std::string& Dir) {
  struct stat St {};
  if (::lstat(Dir.c_str(), &St) != 0 || !S_ISDIR(St.st_mode) || St.st_uid != ::getuid() ||
      (St.st_mode & 077) != 0)
    return false;
  return ::access((Dir + "/ready").c_str(), R_OK) == 0;
}

void MakePki(const std::string& Dir) {
  const std::string D = Dir + "/";
  const std::string Ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  RunOrThrow("openssl req -x509" + Ec + " -keyout " + D + "ca.key -out " + D +
             "ca.pem -days 3 -subj '/CN=Quillot2 Test CA'" +
             " -addext basicConstraints=critical,CA:TRUE" +
             " -addext keyUsage=critical,keyCertSign,cRLSign");
  auto Leaf = [&](const std::string& Name, const std::string& Cn, const std::string& San) {
    WriteText(D + Name + ".ext",
              "basicConstraints=CA:FALSE\n"
              "keyUsage=critical,digitalSignature,keyEncipherment\n"
              "extendedKeyUsage=serverAuth\n"
              "subjectAltName=" +
                  San + "\n");
    RunOrThrow("openssl req -new" + Ec + " -keyout " + D + Name + ".key -out " + D + Name +
               ".csr -subj '/CN=" + Cn + "'");
    RunOrThrow("openssl x509 -req -in " + D + Name + ".csr -CA " + D + "ca.pem -CAkey " + D +
               "ca.key -CAcreateserial -days 2 -out " + D + Name + ".pem -extfile " + D + Name +
               ".ext");
  };
  Leaf("server", "localhost", "IP:127.0.0.1,DNS:localhost");
  Leaf("other", "other.invalid", "DNS:other.invalid");
  RunOrThrow("openssl req -x509" + Ec + " -keyout " + D + "self.key -out " + D +
             "self.pem -days 2 -subj '/CN=localhost'" +
             " -addext subjectAltName=IP:127.0.0.1,DNS:localhost");
  WriteText(D + "ready", "complete\n");  // last: marks the set as whole
}

// The test PKI is shared by the test processes of one user and one day (each test runs in its
// own process, and making keys costs more than most tests): made once in a private folder and
// renamed into place whole, so a process sees a complete set or none. The certificates outlive
// the day by far. When the shared folder cannot be used, a process makes its own set.
struct PkiHolder {
  TestPki Pki;
  bool Own = false;
  PkiHolder() {
    char Day[16];
    std::time_t Now = std::time(nullptr);
    std::tm Local{};
    localtime_r(&Now, &Local);
    std::strftime(Day, sizeof Day, "%Y%m%d", &Local);
    const std::string Shared = "/tmp/quillot2-test-pki-" + std::to_string(::getuid()) + "-" + Day;
    std::string Dir = Shared;
    if (!UsablePkiDir(Shared)) {
      char Tmpl[] = "/tmp/quillot2-pki-XXXXXX";
      if (!mkdtemp(Tmpl))
        throw std::runtime_error("mkdtemp failed");
      Dir = Tmpl;
      try {
        MakePki(Dir);
      } catch (...) {
        std::error_code Ec;
        fs::remove_all(Dir, Ec);
        throw;
      }
      if (::rename(Dir.c_str(), Shared.c_str()) == 0) {
        Dir = Shared;
      } else if (UsablePkiDir(Shared)) {  // another process was quicker
        std::error_code Ec;
        fs::remove_all(Dir, Ec);
        Dir = Shared;
      } else {
        Own = true;
      }
    }
    const std::string D = Dir + "/";
    Pki.Dir = Dir;
    Pki.CaFile = D + "ca.pem";
    Pki.CertFile = D + "server.pem";
    Pki.KeyFile = D + "server.key";
    Pki.OtherNameCertFile = D + "other.pem";
    Pki.OtherNameKeyFile = D + "other.key";
    Pki.SelfSignedCertFile = D + "self.pem";
    Pki.SelfSignedKeyFile = D + "self.key";
  }
  ~PkiHolder() {
    if (!Own)
      return;
    std::error_code Ec;
    fs::remove_all(Pki.Dir, Ec);
  }
};

}  // namespace

const TestPki& TestPki::Get() {
  static PkiHolder Holder;
  return Holder.Pki;
}

}  // namespace quillot2::test
