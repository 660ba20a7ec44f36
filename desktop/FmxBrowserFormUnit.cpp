#include "FmxBrowserFormUnit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStatusBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtGlobal>
#include <exception>

#include "Controls.h"
#include "TwitterAuthorizeUnit.h"

using quillot2::desktop::RefreshIcon;
using quillot2::desktop::TRectangle;

TFmxBrowserForm* FmxBrowserForm = nullptr;
TFmxBrowserForm::TBrowserSetup TFmxBrowserForm::BrowserSetup;

TFmxBrowserForm::TFmxBrowserForm(QWidget* Parent) : QWidget(Parent, Qt::Window) {
  setObjectName(QStringLiteral("FmxBrowserForm"));
  setWindowTitle(QStringLiteral("TQuillo2 Browser"));
  // Closing the main window ends the program even while this window is shown.
  setAttribute(Qt::WA_QuitOnClose, false);
  resize(640, 480);

  auto* Root = new QVBoxLayout(this);
  Root->setContentsMargins(0, 0, 0, 0);
  Root->setSpacing(0);

  Layout1 = new QWidget(this);
  Layout1->setObjectName(QStringLiteral("Layout1"));
  Layout1->setFixedHeight(32);
  auto* BarStack = new QVBoxLayout(Layout1);
  BarStack->setContentsMargins(0, 0, 0, 0);
  Rectangle1 = new TRectangle(Layout1, palette().color(QPalette::Window));
  Rectangle1->setObjectName(QStringLiteral("Rectangle1"));
  BarStack->addWidget(Rectangle1);
  auto* Bar = new QHBoxLayout(Rectangle1);
  Bar->setContentsMargins(8, 5, 4, 5);
  Bar->setSpacing(0);
  Label1 = new QLabel(QStringLiteral("URL"), Rectangle1);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(false);
  Bar->addWidget(Label1);
  Bar->addSpacing(4);
  URLBox = new QLineEdit(Rectangle1);
  URLBox->setObjectName(QStringLiteral("URLBox"));
  Bar->addWidget(URLBox, 1);
  Bar->addSpacing(8);
  SpeedButton1 = new QToolButton(Rectangle1);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setIcon(RefreshIcon());
  SpeedButton1->setIconSize(QSize(15, 15));
  SpeedButton1->setAutoRaise(true);
  SpeedButton1->setFixedWidth(24);
  Bar->addWidget(SpeedButton1);
  Root->addWidget(Layout1);

  BrowserBase = new QWidget(this);
  BrowserBase->setObjectName(QStringLiteral("BrowserBase"));
  Root->addWidget(BrowserBase, 1);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setFixedHeight(22);
  StatusBar1->setSizeGripEnabled(true);
  Label2 = new QLabel(StatusBar1);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setContentsMargins(8, 0, 24, 0);
  StatusBar1->addWidget(Label2, 1);
  Root->addWidget(StatusBar1);

  FormCreate(this);
}

TFmxBrowserForm::~TFmxBrowserForm() {
  FormDestroy(this);
  if (FmxBrowserForm == this)
    FmxBrowserForm = nullptr;
}

void TFmxBrowserForm::FormCreate(QObject*) {
  // The embedded browser itself is made by CreateBrowser at the first navigation: making it here
  // would start the browser engine with the program, also for users who never open a page.
}

void TFmxBrowserForm::CreateBrowser() {
  if (FWebBrowser)
    return;
  quillot2::desktop::TEmbeddedBrowserOptions Options;
  Options.ProfileName = QStringLiteral("TQuillot2Demo");
  Options.OffTheRecord = BrowserSetup.OffTheRecord;
  Options.AcceptCertificateError = BrowserSetup.AcceptCertificateError;
  Options.NavigationCompleted = [this](bool Ok) {
    NavigationCompleted(FWebBrowser ? FWebBrowser->Widget() : nullptr, Ok, 0);
  };
  QString Error;
  FWebBrowser =
      quillot2::desktop::LoadEmbeddedBrowser(BrowserSetup.ModuleFile, this, Options, Error);
  if (!FWebBrowser) {
    // The window shows no messages of its own: the area stays blank, the reason goes to the
    // program's error output for whoever looks into it.
    qWarning("TQuillot2Demo: the embedded browser cannot start: %s", qUtf8Printable(Error));
    return;
  }
  PlaceBrowser();
  FWebBrowser->Widget()->show();
}

void TFmxBrowserForm::PlaceBrowser() {
  if (FWebBrowser && FWebBrowser->Widget())
    FWebBrowser->Widget()->setGeometry(BrowserBase->geometry());
}

void TFmxBrowserForm::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  FormResize(this);
}

void TFmxBrowserForm::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // The layout settles BrowserBase only once the window is shown.
  PlaceBrowser();
}

void TFmxBrowserForm::FormResize(QObject*) {
  if (layout())
    layout()->activate();
  PlaceBrowser();
}

void TFmxBrowserForm::FormDestroy(QObject*) {
  delete FWebBrowser;
  FWebBrowser = nullptr;
}

void TFmxBrowserForm::NavigationCompleted(QObject*, bool, int) {
  try {
    if (!FWebBrowser)
      return;
    const std::string Url = FWebBrowser->Location().toEncoded().toStdString();
    URLBox->setText(QString::fromStdString(Url));
    URLBox->setCursorPosition(0);  // the start of the address says where the page is
    if (!Quillot2Client)
      return;
    bool DoCloseWebForm = false;
    Quillot2Client->BrowserUrlChanged(Url, DoCloseWebForm);
    if (DoCloseWebForm)
      close();
  } catch (const std::exception& E) {
    ShowError(QString::fromUtf8(E.what()));
  }
}

void TFmxBrowserForm::BrowserFormShow(const std::string& Url, const std::string& Hint) {
  if (Url.empty()) {
    close();
  } else {
    show();
    Navigate(QString::fromStdString(Url));
    if (FWebBrowser && FWebBrowser->Widget())
      FWebBrowser->Widget()->setFocus();
  }
  Label2->setText(QString::fromStdString(Hint));
}

void TFmxBrowserForm::Navigate(const QString& Url) {
  CreateBrowser();
  if (FWebBrowser)
    FWebBrowser->Navigate(QUrl(Url));
}

void TFmxBrowserForm::ShowError(const QString& Message) {
  QMessageBox::critical(this, QApplication::applicationDisplayName(), Message);
}
