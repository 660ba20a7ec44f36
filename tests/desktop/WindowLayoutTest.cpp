// The main window's layout: the smallest size keeps every tab, the camera button and every row in
// view, and the step boxes of the API tabs stand out from their pages.
#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include "DesktopTestSupport.h"

using namespace quillot2::desktoptest;

class TWindowLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void theWindowKeepsItsTabsAndCameraInView() {
    TWorkDir Dir;
    TProgram P;
    TTwitterAuthorizeForm& W = P.Main();
    W.resize(200, 150);
    QVERIFY(WaitFor([&] { return W.width() == W.minimumWidth(); }, 3000));
    QVERIFY(W.minimumWidth() > 200 && W.minimumHeight() > 150);
    QTabBar* Bar = Find<QTabWidget>(W, kTabs)->tabBar();
    QToolButton* Camera = Find<QToolButton>(W, kScreenshotButton);
    QCOMPARE(Bar->count(), 4);
    for (int I = 0; I < Bar->count(); ++I) {
      const QRect Tab(Bar->mapTo(&W, Bar->tabRect(I).topLeft()), Bar->tabRect(I).size());
      QVERIFY2(W.rect().contains(Tab), qPrintable(Bar->tabText(I)));
      QVERIFY2(!Tab.intersects(Camera->geometry()), qPrintable(Bar->tabText(I)));
      // The caption is whole, not elided.
      QVERIFY(Bar->tabRect(I).width() >= Bar->fontMetrics().horizontalAdvance(Bar->tabText(I)));
    }
    QVERIFY(W.rect().contains(Camera->geometry()));
    // Every tab's rows fit at the smallest size: the last row of the highest tab is inside.
    Find<QTabWidget>(W, kTabs)->setCurrentIndex(2);
    QLineEdit* Last = Find<QLineEdit>(W, kBearerObtainedAtField);
    QTRY_VERIFY(Last->isVisible());
    QVERIFY(W.rect().contains(QRect(Last->mapTo(&W, QPoint(0, 0)), Last->size())));
  }

  // At the smallest size no control lies over another, none is squeezed below its own smallest
  // size, and every one is inside the window, on every tab, also with the lines that come and
  // go shown (a failure under the step boxes, what "Set" changed, the progress of a post): the
  // window grows for them.
  void atTheSmallestSizeNothingOverlaps_data() {
    QTest::addColumn<int>("Tab");
    QTest::addColumn<bool>("Lines");
    for (int Tab = 0; Tab < 4; ++Tab)
      for (bool Lines : {false, true})
        QTest::addRow("tab %d%s", Tab, Lines ? ", lines shown" : "") << Tab << Lines;
  }
  void atTheSmallestSizeNothingOverlaps() {
    QFETCH(int, Tab);
    QFETCH(bool, Lines);
    TWorkDir Dir;
    TProgram P;
    TTwitterAuthorizeForm& W = P.Main();
    QVERIFY(QTest::qWaitForWindowExposed(&W));
    auto* Tabs = Find<QTabWidget>(W, kTabs);
    Tabs->setCurrentIndex(Tab);
    const QSize Smallest = W.minimumSize();
    if (Lines) {
      for (const char* Name : {kFailureLine_v1, kFailureLine_v2, kSetNote}) {
        auto* L = Find<QLabel>(W, Name);
        L->setText(
            QStringLiteral("TQuillot2.Authorize_v1: Failed to connect to api.twitter.com "
                           "port 443 after 3 ms: Could not connect to server"));
        L->show();
      }
      // What a post shows while it runs: "posting…" and its progress beside "Cancel".
      Find<QLabel>(W, kPostStatus)->show();
      Find<QProgressBar>(W, "PostProgressBar")->show();
    }
    if (Lines)
      QTRY_VERIFY(W.minimumHeight() > Smallest.height());
    W.resize(100, 100);
    QTRY_COMPARE(W.size(), W.minimumSize());
    QTest::qWait(100);  // the lines' heights at their final width
    QTRY_COMPARE(W.size(), W.minimumSize());
    QWidget* Page = Tabs->currentWidget();
    QList<QWidget*> Controls;
    for (QWidget* C : Page->findChildren<QWidget*>())
      if (C->isVisible() && (qobject_cast<QLabel*>(C) || qobject_cast<QAbstractButton*>(C) ||
                             qobject_cast<QLineEdit*>(C) || qobject_cast<QComboBox*>(C) ||
                             qobject_cast<QPlainTextEdit*>(C) || qobject_cast<QProgressBar*>(C) ||
                             C->inherits("quillot2::desktop::TCircle") ||
                             C->inherits("quillot2::desktop::TImageView")))
        Controls << C;
    QVERIFY(Controls.size() > 5);
    auto InWindow = [&](QWidget* C) { return QRect(C->mapTo(&W, QPoint(0, 0)), C->size()); };
    for (QWidget* C : Controls) {
      const QString Name = C->objectName() + QLatin1Char(' ') + C->metaObject()->className();
      QVERIFY2(W.rect().contains(InWindow(C)), qPrintable(Name));
      // What a layout places gets at least its smallest size (the buttons inside an edit and a
      // combo's own edit have the sizes their owner gives them).
      const QSize Least = C->minimumSizeHint();
      const QLayout* Placer = C->parentWidget()->layout();
      if (Placer && Placer->indexOf(C) >= 0)
        QVERIFY2(C->width() >= Least.width() && C->height() >= qMin(Least.height(), 22),
                 qPrintable(Name));
      for (QWidget* D : Controls)
        if (C != D && !C->isAncestorOf(D) && !D->isAncestorOf(C))
          QVERIFY2(!InWindow(C).intersects(InWindow(D)),
                   qPrintable(Name + QStringLiteral(" and ") + D->objectName()));
    }
  }

  void theStepBoxesStandOutFromThePage_data() {
    QTest::addColumn<int>("Tab");
    QTest::addColumn<QByteArray>("Box");
    QTest::newRow("API 1.1") << 1 << QByteArray(kStepBox_v1);
    QTest::newRow("API 2.0") << 2 << QByteArray(kStepBox_v2);
  }
  void theStepBoxesStandOutFromThePage() {
    QFETCH(int, Tab);
    QFETCH(QByteArray, Box);
    TWorkDir Dir;
    TProgram P;
    Find<QTabWidget>(P.Main(), kTabs)->setCurrentIndex(Tab);
    QWidget* StepBox = Find(P.Main(), Box.constData());
    QTRY_VERIFY(StepBox->isVisible());
    const QImage Page = StepBox->parentWidget()->grab().toImage();
    const QPoint At = StepBox->geometry().topLeft();
    auto Distance = [](QRgb A, QRgb B) {
      return qAbs(qRed(A) - qRed(B)) + qAbs(qGreen(A) - qGreen(B)) + qAbs(qBlue(A) - qBlue(B));
    };
    const QRgb Around = Page.pixel(At + QPoint(StepBox->width() / 2, -3));
    const QRgb Edge = Page.pixel(At + QPoint(StepBox->width() / 2, 0));
    const QRgb Inside = Page.pixel(At + QPoint(StepBox->width() / 2, StepBox->height() / 2));
    QVERIFY2(Distance(Edge, Around) >= 60, "the outline is hardly seen");
    QVERIFY2(Distance(Inside, Around) >= 15, "the box has the page's colour");
  }
};

QUILLOT2_DESKTOP_TEST_MAIN(TWindowLayoutTest)
#include "WindowLayoutTest.moc"
