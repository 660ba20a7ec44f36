// For the start-up benchmark: reports on stdout, as one line each, the moment the first top-level
// window of the process is exposed ("shown <rss kB>"), and what the caller reports later. The
// launcher (bench/startup.py) times the line from the moment it started the process.
#pragma once

#include <functional>

// Installs the probe on the QApplication when it is made (Qt's pre-routine), so it also works in
// a program whose main builds its own application object. Then runs AfterShown once on the main
// thread after the first exposure.
void InstallShownProbe(std::function<void()> AfterShown);

// The resident set of this process, in kB.
long ResidentKb();
