#include <sys/prctl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Commands.h"

int main(int argc, char** argv) {
  // The process holds keys and tokens in the clear while it runs: no core dump may carry them.
  if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
    std::fprintf(stderr, "tquillot2: cannot forbid core dumps: %s\n", std::strerror(errno));
  return quillot2::cli::Run(argc, argv);
}
