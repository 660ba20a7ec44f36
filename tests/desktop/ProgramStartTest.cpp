// The program's start: what PrepareApplication does to the process before any window exists.
#include <sys/prctl.h>

#include <QtTest>

#include "Program.h"

class TProgramStartTest : public QObject {
  Q_OBJECT

 private slots:
  // Keys and tokens live in the process's memory in the clear: a crash must not write them into
  // a core file, nor may another process of the user read them.
  void preparedProcessCannotBeDumped() {
    QCOMPARE(::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0), 0);
    QCOMPARE(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1);
    PrepareApplication();
    const int Dumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
    // Debuggable again for the rest of this test program.
    ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    QCOMPARE(Dumpable, 0);
  }
};

QTEST_GUILESS_MAIN(TProgramStartTest)
#include "ProgramStartTest.moc"
