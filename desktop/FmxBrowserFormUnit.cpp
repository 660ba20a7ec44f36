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

  AddressBar = new QWidget(this);
  AddressBar->setObjectName(QStringLiteral("Layout1"));
  AddressBar->setFixedHeight(32);
  auto* BarStack = new QVBoxLayout(AddressBar);
  BarStack->setContentsMargins(0, 0, 0, 0);
  AddressBarBackground = new TRectangle(AddressBar, palette().color(QPalette::Window));
  AddressBarBackground->setObjectName(QStringLiteral("Rectangle1"));
  BarStack->addWidget(AddressBarBackground);
  auto* Bar = new QHBoxLayout(AddressBarBackground);
  Bar->setContentsMargins(8, 5, 4, 5);
  Bar->setSpacing(0);
  AddressCaption = new QLabel(QStringLiteral("URL"), AddressBarBackground);
  AddressCaption->setObjectName(QStringLiteral("Label1"));
  AddressCaption->setWordWrap(false);
  Bar->addWidget(AddressCaption);
  Bar->addSpacing(4);
  AddressField = new QLineEdit(AddressBarBackground);
  AddressField->setObjectName(QStringLiteral("URLBox"));
  Bar->addWidget(AddressField, 1);
  Bar->addSpacing(8);
  ReloadButton = new QToolButton(AddressBarBackground);
  ReloadButton->setObjectName(QStringLiteral("SpeedButton1"));
  ReloadButton->setIcon(RefreshIcon());
  ReloadButton->setIconSize(QSize(15, 15));
  ReloadButton->setAutoRaise(true);
  ReloadButton->setFixedWidth(24);
  Bar->addWidget(ReloadButton);
  Root->addWidget(AddressBar);

  BrowserArea = new QWidget(this);
  BrowserArea->setObjectName(QStringLiteral("BrowserBase"));
  Root->addWidget(BrowserArea, 1);

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar->setFixedHeight(22);
  StatusBar->setSizeGripEnabled(true);
  HintLabel = new QLabel(StatusBar);
  HintLabel->setObjectName(QStringLiteral("Label2"));
  HintLabel->setContentsMargins(8, 0, 24, 0);
  StatusBar->addWidget(HintLabel, 1);
  Root->addWidget(StatusBar);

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
    FWebBrowser->Widget()->setGeometry(BrowserArea->geometry());
}

void TFmxBrowserForm::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  FormResize(this);
}

void TFmxBrowserForm::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // The layout settles BrowserArea only once the window is shown.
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
    AddressField->setText(QString::fromStdString(Url));
    AddressField->setCursorPosition(0);  // the start of the address says where the page is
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
  HintLabel->setText(QString::fromStdString(Hint));
}

void TFmxBrowserForm::Navigate(const QString& Url) {
  CreateBrowser();
  if (FWebBrowser)
    FWebBrowser->Navigate(QUrl(Url));
}

void TFmxBrowserForm::ShowError(const QString& Message) {
  QMessageBox::critical(this, QApplication::applicationDisplayName(), Message);
}
