// The main window's layout: the smallest size keeps every tab, the camera button and every row in
// view, and the step boxes of the API tabs stand out from their pages.
#include <QImage>
#include <QLineEdit>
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
