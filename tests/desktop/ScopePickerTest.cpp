// The scope picker of the main window: its grid, the ticks made from the scopes field, "Apply"
// and "Cancel".
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include "DesktopTestSupport.h"

using namespace quillot2::desktoptest;

namespace {

QTableWidget* Grid(QWidget& W) {
  return Find<QTableWidget>(W, kScopeGrid);
}

QString Cell(QWidget& W, int Row, int Col) {
  QTableWidgetItem* Item = Grid(W)->item(Row, Col);
  return Item ? Item->text() : QString();
}

// The scopes of the rows whose check cell holds "true".
QStringList Ticked(QWidget& W) {
  QStringList S;
  for (int R = 0; R < Grid(W)->rowCount(); ++R)
    if (Cell(W, R, 0) == QLatin1String("true"))
      S << Cell(W, R, 1);
    else if (Cell(W, R, 0) != QLatin1String("false"))
      S << QStringLiteral("?") + Cell(W, R, 0);
  return S;
}

void Open(QWidget& W) {
  Find<QToolButton>(W, kPickScopesButton)->click();
}

QLineEdit* Scopes(QWidget& W) {
  return Find<QLineEdit>(W, kScopesField);
}

}  // namespace

class TScopePickerTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TWorkDir> FDir;
  std::unique_ptr<TProgram> FProgram;
  QWidget& W() { return FProgram->Main(); }

 private slots:
  void init() {
    FDir = std::make_unique<TWorkDir>();
    FProgram = std::make_unique<TProgram>();
  }
  void cleanup() {
    FProgram.reset();
    FDir.reset();
  }

  void theGridHoldsTheNineteenScopes() {
    QTableWidget* G = Grid(W());
    QCOMPARE(G->rowCount(), 19);
    QCOMPARE(G->columnCount(), 3);
    QCOMPARE(G->horizontalHeaderItem(0)->text(), QString());
    QCOMPARE(G->horizontalHeaderItem(1)->text(), QStringLiteral("Scope"));
    QCOMPARE(G->horizontalHeaderItem(2)->text(), QStringLiteral("Description"));
    QCOMPARE(G->columnWidth(2), 407);
    for (int R = 0; R < 19; ++R)
      QCOMPARE(Cell(W(), R, 0), QStringLiteral("false"));
    QCOMPARE(Cell(W(), 0, 1), QStringLiteral("tweet.read"));
    QCOMPARE(Cell(W(), 0, 2),
             QStringLiteral("All the Tweets you can view, including Tweets from protected "
                            "accounts."));
    QCOMPARE(Cell(W(), 8, 1), QStringLiteral("mute.read"));
    QCOMPARE(Cell(W(), 8, 2), QStringLiteral("Accounts you\u2019ve muted."));
    QCOMPARE(Cell(W(), 12, 2),
             QStringLiteral("Lists, list members, and list followers of lists you\u2019ve created "
                            "or are a member of, including private lists."));
    QCOMPARE(Cell(W(), 17, 1), QStringLiteral("bookmark.write"));
    QCOMPARE(Cell(W(), 17, 2), QStringLiteral("Bookmark and remove Bookmarks from Tweets"));
    QCOMPARE(Cell(W(), 18, 1), QStringLiteral("media.write"));
    QCOMPARE(Cell(W(), 18, 2), QStringLiteral("Upload media for you."));
  }

  void thePanelCoversTheWindowOnlyWhileOpen() {
    QWidget* Panel = Find(W(), kScopePickerPanel);
    QVERIFY(!Panel->isVisible());
    Open(W());
    QVERIFY(Panel->isVisible());
    QCOMPARE(Panel->geometry(), W().rect());
    // The tabs underneath cannot be reached; the camera button stays on top.
    QWidget* Hit = W().childAt(QPoint(300, 12));
    QVERIFY(Hit == Panel || Panel->isAncestorOf(Hit));
    QCOMPARE(W().childAt(QPoint(W().width() - 14, 14)), Find(W(), kScreenshotButton));
    Find<QPushButton>(W(), kCancelButton)->click();
    QVERIFY(!Panel->isVisible());
  }

  // The descriptions are read whole on a wider window: their column takes the width there is.
  void theDescriptionColumnGrowsWithTheWindow_data() {
    QTest::addColumn<int>("Width");
    QTest::newRow("designed") << 640;
    QTest::newRow("wider") << 1000;
    QTest::newRow("much wider") << 1260;
  }
  void theDescriptionColumnGrowsWithTheWindow() {
    QFETCH(int, Width);
    W().resize(Width, 480);
    QVERIFY(WaitFor([&] { return W().width() == Width; }, 3000));
    Open(W());
    QTableWidget* G = Grid(W());
    QTRY_VERIFY(G->isVisible());
    const int Free = G->viewport()->width() - G->columnWidth(0) - G->columnWidth(1);
    QTRY_COMPARE(G->columnWidth(2), qMax(407, Free));
    if (Free > 407)  // no room left over, none missing
      QCOMPARE(G->horizontalHeader()->length(), G->viewport()->width());
    // Narrowing the scope column gives its width to the descriptions.
    const int Before = G->columnWidth(2);
    G->setColumnWidth(1, G->columnWidth(1) - 40);
    if (Free > 407)
      QCOMPARE(G->columnWidth(2), Before + 40);
  }

  void openingTicksTheScopesOfTheField_data() {
    QTest::addColumn<QString>("Field");
    QTest::addColumn<QStringList>("Ticks");
    QTest::newRow("default") << QStringLiteral(
                                    "tweet.read tweet.write users.read offline.access media.write")
                             << QStringList{"tweet.read", "tweet.write", "users.read",
                                            "offline.access", "media.write"};
    QTest::newRow("an earlier default, without media.write")
        << QStringLiteral("tweet.read tweet.write users.read offline.access")
        << QStringList{"tweet.read", "tweet.write", "users.read", "offline.access"};
    QTest::newRow("letter case and double blanks")
        << QStringLiteral("USERS.Read  Tweet.Read  ") << QStringList{"tweet.read", "users.read"};
    QTest::newRow("empty") << QString() << QStringList{};
    QTest::newRow("unknown scope")
        << QStringLiteral("space.write like.read") << QStringList{"like.read"};
    QTest::newRow("no partial words") << QStringLiteral("tweet tweet.reads") << QStringList{};
  }
  void openingTicksTheScopesOfTheField() {
    QFETCH(QString, Field);
    QFETCH(QStringList, Ticks);
    Scopes(W())->setText(Field);
    Open(W());
    QCOMPARE(Ticked(W()), Ticks);
  }

  void applyWritesTheTickedScopesInGridOrder_data() {
    QTest::addColumn<QString>("Field");
    QTest::addColumn<QString>("Applied");
    QTest::newRow("default")
        << QStringLiteral("tweet.read tweet.write users.read offline.access media.write")
        << QStringLiteral("tweet.read tweet.write users.read offline.access media.write");
    QTest::newRow("media.write first")
        << QStringLiteral("media.write tweet.write") << QStringLiteral("tweet.write media.write");
    QTest::newRow("other case, double blanks, other order")
        << QStringLiteral("OFFLINE.ACCESS  Tweet.Read")
        << QStringLiteral("tweet.read offline.access");
    QTest::newRow("nothing ticked") << QStringLiteral("nothing.here") << QString();
    QTest::newRow("unknown scope dropped")
        << QStringLiteral("space.write like.read") << QStringLiteral("like.read");
  }
  void applyWritesTheTickedScopesInGridOrder() {
    QFETCH(QString, Field);
    QFETCH(QString, Applied);
    Scopes(W())->setText(Field);
    Open(W());
    Find<QPushButton>(W(), kApplyButton)->click();
    QVERIFY(!Find(W(), kScopePickerPanel)->isVisible());
    QCOMPARE(Scopes(W())->text(), Applied);
  }

  void cancelKeepsTheFieldAndForgetsTheTicks() {
    Scopes(W())->setText(QStringLiteral("space.write tweet.read"));
    Open(W());
    Grid(W())->item(5, 0)->setText(QStringLiteral("true"));
    Find<QPushButton>(W(), kCancelButton)->click();
    QCOMPARE(Scopes(W())->text(), QStringLiteral("space.write tweet.read"));
    Open(W());
    QCOMPARE(Ticked(W()), QStringList{"tweet.read"});
  }

  void applyReadsTheCellsAsTheyStand() {
    Scopes(W())->setText(QStringLiteral("tweet.read"));
    Open(W());
    Grid(W())->item(1, 0)->setText(QStringLiteral("True"));      // counts as ticked
    Grid(W())->item(0, 0)->setText(QStringLiteral("yes"));       // does not
    Grid(W())->item(3, 1)->setText(QStringLiteral("users.me"));  // an edited scope cell
    Grid(W())->item(3, 0)->setText(QStringLiteral("TRUE"));
    Find<QPushButton>(W(), kApplyButton)->click();
    QCOMPARE(Scopes(W())->text(), QStringLiteral("tweet.write users.me"));
  }

  // Typing on a scope or its description searches the grid, it never edits the name: only the
  // ticks go into the scopes field.
  void namesAndDescriptionsAreReadOnly() {
    Scopes(W())->setText(QStringLiteral("tweet.read"));
    Open(W());
    QTableWidget* G = Grid(W());
    for (int R = 0; R < G->rowCount(); ++R)
      for (int C : {1, 2})
        QVERIFY2(!(G->item(R, C)->flags() & Qt::ItemIsEditable), qPrintable(Cell(W(), R, C)));
    QVERIFY(G->item(0, 0)->flags() & Qt::ItemIsEnabled);
    G->setCurrentCell(0, 1);
    QTest::mouseDClick(G->viewport(), Qt::LeftButton, {},
                       G->visualRect(G->model()->index(0, 1)).center());
    QTest::keyClick(G, Qt::Key_F2);
    QTest::keyClicks(G, QStringLiteral("oops"));
    for (QLineEdit* Editor : G->findChildren<QLineEdit*>())
      QVERIFY(!Editor->isVisible());
    QCOMPARE(Cell(W(), 0, 1), QStringLiteral("tweet.read"));
    Find<QPushButton>(W(), kApplyButton)->click();
    QCOMPARE(Scopes(W())->text(), QStringLiteral("tweet.read"));
  }

  // As in a dialog: the keyboard is on the grid when the picker opens; space ticks the current
  // row, Enter applies, Escape cancels, and the keyboard goes back to the scopes field.
  void enterAndEscapeClose_data() {
    QTest::addColumn<int>("Key");
    QTest::addColumn<QString>("After");
    QTest::newRow("Return") << int(Qt::Key_Return) << QStringLiteral("tweet.read tweet.write");
    QTest::newRow("Enter") << int(Qt::Key_Enter) << QStringLiteral("tweet.read tweet.write");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << QStringLiteral("tweet.read");
  }
  void enterAndEscapeClose() {
    QFETCH(int, Key);
    QFETCH(QString, After);
    QVERIFY(QTest::qWaitForWindowExposed(&W()));
    W().activateWindow();
    // Activation on a loaded machine (a sanitizer build, parallel tests) can take more than the
    // default five seconds; the bound only guards against a hang.
    QVERIFY(QTest::qWaitForWindowActive(&W(), 30000));
    Scopes(W())->setText(QStringLiteral("tweet.read"));
    Open(W());
    QTableWidget* G = Grid(W());
    QTRY_VERIFY(G->hasFocus());
    QTest::keyClick(G, Qt::Key_Down);
    QTest::keyClick(G, Qt::Key_Space);
    QCOMPARE(Cell(W(), 1, 0), QStringLiteral("true"));
    QTest::keyClick(G, Qt::Key(Key));
    QVERIFY(!Find(W(), kScopePickerPanel)->isVisible());
    QCOMPARE(Scopes(W())->text(), After);
    QTRY_VERIFY(Scopes(W())->hasFocus());
    // Closed, the keys are the window's again: Escape does not reach the hidden picker.
    QTest::keyClick(Scopes(W()), Qt::Key_Escape);
    QTest::keyClick(Scopes(W()), Qt::Key_Return);
    QCOMPARE(Scopes(W())->text(), After);
    QVERIFY(!Find(W(), kScopePickerPanel)->isVisible());
  }

  void clickingACheckCellTogglesIt() {
    Scopes(W())->setText(QStringLiteral("tweet.read"));
    Open(W());
    QTableWidget* G = Grid(W());
    const QRect Cell0 = G->visualRect(G->model()->index(2, 0));
    QTest::mouseClick(G->viewport(), Qt::LeftButton, {}, Cell0.center());
    QCOMPARE(Cell(W(), 2, 0), QStringLiteral("true"));
    QTest::mouseClick(G->viewport(), Qt::LeftButton, {}, Cell0.center());
    QCOMPARE(Cell(W(), 2, 0), QStringLiteral("false"));
    const QRect Cell1 = G->visualRect(G->model()->index(0, 0));
    QTest::mouseClick(G->viewport(), Qt::LeftButton, {}, Cell1.center());
    Find<QPushButton>(W(), kApplyButton)->click();
    QCOMPARE(Scopes(W())->text(), QString());
  }
};

QUILLOT2_DESKTOP_TEST_MAIN(TScopePickerTest)
#include "ScopePickerTest.moc"
