#include "Commands.h"

int main(int argc, char** argv) {
  return quillot2::cli::Run(argc, argv);
}
