// Start and end of TQuillot2Demo, shared by main.cpp and the window tests.
#pragma once

// Settings that must be made before the QApplication exists: the browser engine runs without its
// sandbox only when the process runs as root (the engine refuses to start as root with it).
void PrepareApplication();

// Runs the program: the main window (which loads the token files), then the hidden browser
// window, then the event loop until the main window closes; the main window then writes the
// token files and ends the client. An error that escapes start-up or the end is shown and the
// program ends with exit code 1.
int RunTQuillot2Demo(int argc, char** argv);
