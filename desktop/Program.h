// Start and end of TQuillot2Demo, shared by main.cpp and the window tests.
#pragma once

// Settings that must be made before the QApplication exists: no core dump of the process
// (ForbidCoreDumps); the browser engine runs without its sandbox only when the process runs as
// root (the engine refuses to start as root with it).
void PrepareApplication();

// Makes the process non-dumpable: no core file, and no other process of the user may attach to it
// or read its memory, which holds keys and tokens in the clear. False, with a line on stderr, when
// the system refuses.
bool ForbidCoreDumps();

// Runs the program: the main window (which loads the token files), then the hidden browser
// window, then the event loop until the main window closes; the main window then writes the
// token files and ends the client. An error that escapes start-up or the end is shown and the
// program ends with exit code 1.
int RunTQuillot2Demo(int argc, char** argv);
