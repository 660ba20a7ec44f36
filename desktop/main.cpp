// TQuillot2Demo: the desktop program that drives the TQuillot2 client.
#include "Program.h"

int main(int argc, char** argv) {
  return RunTQuillot2Demo(argc, argv);
}
