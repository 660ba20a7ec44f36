// The main window at the keyboard and what "Set" tells: Enter in a field of "Set tokens" presses
// "Set", Tab passes over the read-only fields, and "Set" names the fields it changed (never their
// values) under its banner.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "DesktopTestSupport.h"

using namespace quillot2::desktoptest;

namespace {

QLineEdit* Edit(QWidget& W, const char* Name) {
  return Find<QLineEdit>(W, Name);
}

// The line edits of the page Page that Tab reaches from First on, in order, until it comes back
// to First or has gone round too often.
QStringList TabChain(QWidget* Page, QLineEdit* First) {
  QStringList Names;
  First->setFocus();
  if (!WaitFor([&] { return First->hasFocus(); }, 3000))
    return {QStringLiteral("no focus")};
  for (int I = 0; I < 60; ++I) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* Now = QApplication::focusWidget();
    if (Now == First)
      break;
    if (auto* E = qobject_cast<QLineEdit*>(Now); E && Page->isAncestorOf(E))
      Names << E->objectName();
  }
  return Names;
}

}  // namespace

class TWindowKeysTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TWorkDir> FDir;
  std::unique_ptr<TProgram> FProgram;
  TTwitterAuthorizeForm& W() { return FProgram->Main(); }

 private slots:
  void init() {
    FDir = std::make_unique<TWorkDir>();
    FProgram = std::make_unique<TProgram>();
    QVERIFY(QTest::qWaitForWindowExposed(&W()));
    W().activateWindow();
    // Activation on a loaded machine (a sanitizer build, parallel tests) can take more than the
    // default five seconds; the bound only guards against a hang.
    QVERIFY(QTest::qWaitForWindowActive(&W(), 30000));
  }
  void cleanup() {
    FProgram.reset();
    FDir.reset();
  }

  void enterInAFieldToFillPressesSet_data() {
    QTest::addColumn<QByteArray>("Field");
    QTest::newRow("consumer key") << QByteArray(kPastedConsumerKeyField);
    QTest::newRow("consumer secret") << QByteArray(kPastedConsumerSecretField);
    QTest::newRow("client id") << QByteArray(kPastedClientIdField);
    QTest::newRow("client secret") << QByteArray(kPastedClientSecretField);
  }
  void enterInAFieldToFillPressesSet() {
    QFETCH(QByteArray, Field);
    Find<QTabWidget>(W(), kTabs)->setCurrentIndex(0);
    Edit(W(), kPastedConsumerKeyField)->setText(QStringLiteral("ck"));
    Edit(W(), kPastedClientIdField)->setText(QStringLiteral("id"));
    QLineEdit* Typed = Edit(W(), Field.constData());
    Typed->setFocus();
    QTest::keyClick(Typed, Qt::Key_Return);
    QCOMPARE(Edit(W(), kConsumerKeyField)->text(), QStringLiteral("ck"));
    QCOMPARE(Edit(W(), kClientIdField)->text(), QStringLiteral("id"));
    QVERIFY(Find<QLabel>(W(), kSetNote)->isVisible());
    QVERIFY(FDir->Read("v1_Tokens.json").startsWith("\xEF\xBB\xBF{"));
  }

  // Tab goes from one field to fill in to the next; read-only fields take the focus by a click
  // only.
  void tabPassesOverReadOnlyFields_data() {
    QTest::addColumn<int>("Tab");
    QTest::addColumn<QByteArray>("First");
    QTest::addColumn<QStringList>("Chain");
    QTest::newRow("Set tokens") << 0 << QByteArray(kPastedConsumerKeyField)
                                << QStringList{kPastedConsumerSecretField, kPastedClientIdField,
                                               kPastedClientSecretField};
    QTest::newRow("API 1.1") << 1 << QByteArray(kPinField)
                             << QStringList{kConsumerKeyField, kConsumerSecretField,
                                            kBearerTokenField_v1};
    QTest::newRow("API 2.0") << 2 << QByteArray(kRedirectedAddressField)
                             << QStringList{kClientIdField, kClientSecretField, kScopesField,
                                            kRedirectUrlField};
  }
  void tabPassesOverReadOnlyFields() {
    QFETCH(int, Tab);
    QFETCH(QByteArray, First);
    QFETCH(QStringList, Chain);
    auto* Tabs = Find<QTabWidget>(W(), kTabs);
    Tabs->setCurrentIndex(Tab);
    QCOMPARE(TabChain(Tabs->currentWidget(), Edit(W(), First.constData())), Chain);
    // A click still gives a read-only field the focus, for selecting what it shows.
    if (Tab == 2) {
      QLineEdit* ReadOnly = Edit(W(), kBearerObtainedAtField);
      QTest::mouseClick(ReadOnly, Qt::LeftButton);
      QTRY_VERIFY(ReadOnly->hasFocus());
    }
  }

  // "Set" tells which fields it changed and which it emptied, by name; a secret's value never
  // shows, and a second "Set" with nothing new says so.
  void setNamesWhatItChanged() {
    QLabel* Note = Find<QLabel>(W(), kSetNote);
    QVERIFY(!Note->isVisible());
    TModalWatcher Watcher;
    Watcher.Answer = QMessageBox::Yes;
    Edit(W(), kAccessTokenField)->setText(QStringLiteral("old-token-value"));
    Edit(W(), kPastedConsumerKeyField)->setText(QStringLiteral("ck-value"));
    Edit(W(), kPastedClientSecretField)->setText(QStringLiteral("client-secret-value"));
    Find<QPushButton>(W(), kSetButton)->click();
    QVERIFY(Note->isVisible());
    QCOMPARE(Note->text(), QStringLiteral("\"Set\" changed Consumer Key, Client Secret; emptied "
                                          "Access Token; saved."));
    Find<QPushButton>(W(), kSetButton)->click();
    QCOMPARE(Note->text(), QStringLiteral("\"Set\" changed nothing; saved."));
    for (const char* Value : {"ck-value", "client-secret-value", "old-token-value"})
      QVERIFY2(!Note->text().contains(QLatin1String(Value)), Value);
  }
};

QUILLOT2_DESKTOP_TEST_MAIN(TWindowKeysTest)
#include "WindowKeysTest.moc"
