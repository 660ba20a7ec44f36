// The browser window of TQuillot2Demo: an embedded web browser (Qt WebEngine, loaded at the first
// page) in which the user signs in to the service and approves the application. The client
// drives it through its BrowserFormShow event; every completed navigation goes back to the
// client's BrowserUrlChanged.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "EmbeddedBrowser.h"

class QLabel;
class QLineEdit;
class QStatusBar;
class QToolButton;

namespace quillot2::desktop {
class TRectangle;
}

class TFmxBrowserForm : public QWidget {
  Q_OBJECT

 public:
  explicit TFmxBrowserForm(QWidget* Parent = nullptr);
  ~TFmxBrowserForm() override;

  // Called by the client: an empty Url closes (hides) the window, any other shows it, loads Url
  // and gives the browser the keyboard focus; in both cases the status hint becomes Hint.
  void BrowserFormShow(const std::string& Url, const std::string& Hint);

  // Test seams; the program leaves them as they are. OffTheRecord: the engine keeps nothing on
  // disk (a fresh profile per window). AcceptCertificateError: asked about a certificate that the
  // engine refused; true accepts it for that one load. Empty: every such certificate is refused.
  // ModuleFile: the browser module to load instead of the one beside the program.
  struct TBrowserSetup {
    bool OffTheRecord = false;
    std::function<bool(const quillot2::desktop::TCertificateProblem&)> AcceptCertificateError;
    QString ModuleFile;
  };
  static TBrowserSetup BrowserSetup;

  // The embedded browser: made at the first navigation (so that the engine is loaded and starts
  // only when a page is to be shown), owned by this window. Stays null when the engine cannot
  // start; the browser area is then blank.
  quillot2::desktop::TEmbeddedBrowser* FWebBrowser = nullptr;

  QWidget* AddressBar = nullptr;
  quillot2::desktop::TRectangle* AddressBarBackground = nullptr;
  QLabel* AddressCaption = nullptr;
  QLineEdit* AddressField = nullptr;
  QToolButton* ReloadButton = nullptr;
  QWidget* BrowserArea = nullptr;
  QStatusBar* StatusBar = nullptr;
  QLabel* HintLabel = nullptr;

 protected:
  void resizeEvent(QResizeEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

 private:
  void FormCreate(QObject* Sender);
  void CreateBrowser();
  void FormResize(QObject* Sender);
  void FormDestroy(QObject* Sender);
  void NavigationCompleted(QObject* Sender, bool IsSuccess, int WebErrorStatus);
  void PlaceBrowser();
  void Navigate(const QString& Url);
  void ShowError(const QString& Message);
};

// The one browser window, made at program start right after the main window, or nothing.
extern TFmxBrowserForm* FmxBrowserForm;
