// The embedded web browser of the browser window, as the window sees it.
//
// The browser engine (Qt WebEngine with Chromium) is large: linked into the program it would be
// loaded and relocated at every start, and it makes Qt set up OpenGL before the first window,
// though most starts never open a page. So it lives in a Qt plugin of its own,
// "TQuillot2Browser.so" beside the program, which LoadEmbeddedBrowser loads at the first
// navigation. The window talks to it only through TEmbeddedBrowser, which needs no engine header.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace quillot2::desktop {

// A certificate the engine refused while loading a page.
struct TCertificateProblem {
  QUrl Url;
  // The chain names no authority the engine trusts (as opposed to a wrong name, an expired
  // certificate and the like).
  bool UnknownAuthority = false;
  QList<QByteArray> ChainDer;  // leaf first, DER octets
};

struct TEmbeddedBrowserOptions {
  // Empty: a profile kept on disk under this name. OffTheRecord: nothing kept on disk.
  QString ProfileName;
  bool OffTheRecord = false;
  // Asked about each refused certificate; true accepts it for that one load. Empty: every such
  // certificate stays refused.
  std::function<bool(const TCertificateProblem&)> AcceptCertificateError;
  // After each top-level navigation, successful or not, on the UI thread.
  std::function<void(bool Ok)> NavigationCompleted;
};

class TEmbeddedBrowser {
 public:
  virtual ~TEmbeddedBrowser() = default;
  // The browser control, a child widget of the parent it was made for.
  virtual QWidget* Widget() = 0;
  // Returns at once; the engine starts on the first call and loads Url when it is ready.
  virtual void Navigate(const QUrl& Url) = 0;
  // The address of the current page.
  virtual QUrl Location() const = 0;
  virtual QString Title() const = 0;
};

// What the module's root object gives: the browsers. The module declares it with
// Q_PLUGIN_METADATA under TEmbeddedBrowserFactory_iid.
class TEmbeddedBrowserFactory {
 public:
  virtual ~TEmbeddedBrowserFactory() = default;
  // A browser in Parent, owned by the caller; null when the engine cannot start.
  virtual TEmbeddedBrowser* CreateBrowser(QWidget* Parent,
                                          const TEmbeddedBrowserOptions& Options) = 0;
};

}  // namespace quillot2::desktop

// The interface id changes with every change of the declarations above, so that a module left
// from another build is refused, not misused.
#define TEmbeddedBrowserFactory_iid "org.tquillot2.EmbeddedBrowserFactory/1"
Q_DECLARE_INTERFACE(quillot2::desktop::TEmbeddedBrowserFactory, TEmbeddedBrowserFactory_iid)

namespace quillot2::desktop {

// The module's file: ModuleFile when not empty, else "TQuillot2Browser.so" in the program's own
// folder when it is there (the build folder), else in the installed module folder found from the
// program's folder (../lib/<tuple>/tquillot2); never the working directory, which need not be the
// user's own.
QString EmbeddedBrowserModuleFile(const QString& ModuleFile);

// The file EmbeddedBrowserModuleFile picks by default, followed by " (missing)" or " (not this
// program's module)" when it cannot serve; for --version, which tells where the program looks.
QString DescribeEmbeddedBrowserModule();

// Loads the module (once; it stays loaded until the program ends) and makes a browser in Parent.
// Null when the engine cannot start: the module is missing or from another build, or no OpenGL
// context can be made; Error then says why.
TEmbeddedBrowser* LoadEmbeddedBrowser(const QString& ModuleFile, QWidget* Parent,
                                      const TEmbeddedBrowserOptions& Options, QString& Error);

}  // namespace quillot2::desktop
