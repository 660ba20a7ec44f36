// The module "TQuillot2Browser.so": the embedded browser of the browser window on Qt WebEngine.
// Only this module links the engine; the program loads it (a Qt plugin) at the first page it
// shows.
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <exception>

#include "EmbeddedBrowser.h"

namespace quillot2::desktop {

namespace {

class TWebEngineBrowser final : public TEmbeddedBrowser {
 public:
  TWebEngineBrowser(QWidget* Parent, const TEmbeddedBrowserOptions& Options) {
    FProfile = Options.OffTheRecord ? new QWebEngineProfile(Parent)
                                    : new QWebEngineProfile(Options.ProfileName, Parent);
    FView = new QWebEngineView(Parent);
    FView->setObjectName(QStringLiteral("FWebBrowser"));
    FView->setPage(new QWebEnginePage(FProfile, FView));
    // A certificate the engine refuses stays refused unless the host says otherwise: nobody
    // gets to click through to a sign-in page whose server could not be verified.
    QObject::connect(
        FView->page(), &QWebEnginePage::certificateError, FView,
        [Accept = Options.AcceptCertificateError](const QWebEngineCertificateError& Error) {
          QWebEngineCertificateError E(Error);
          if (Accept && Accept(Problem(E)))
            E.acceptCertificate();
          else
            E.rejectCertificate();
        });
    if (Options.NavigationCompleted)
      QObject::connect(FView, &QWebEngineView::loadFinished, FView, Options.NavigationCompleted);
  }

  ~TWebEngineBrowser() override {
    // The page goes before its profile: the engine refuses to release a profile still in use.
    delete FView.data();
    delete FProfile.data();
  }

  QWidget* Widget() override { return FView; }
  void Navigate(const QUrl& Url) override {
    if (FView)
      FView->load(Url);
  }
  QUrl Location() const override { return FView ? FView->url() : QUrl(); }
  QString Title() const override { return FView ? FView->title() : QString(); }

 private:
  static TCertificateProblem Problem(const QWebEngineCertificateError& E) {
    TCertificateProblem P;
    P.Url = E.url();
    P.UnknownAuthority = E.type() == QWebEngineCertificateError::CertificateAuthorityInvalid;
    for (const QSslCertificate& C : E.certificateChain())
      P.ChainDer << C.toDer();
    return P;
  }

  // Both are children of the host's window as well, which may be torn down first.
  QPointer<QWebEngineProfile> FProfile;
  QPointer<QWebEngineView> FView;
};

}  // namespace

// The module's root object.
class TWebEngineBrowserFactory final : public QObject, public TEmbeddedBrowserFactory {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID TEmbeddedBrowserFactory_iid)
  Q_INTERFACES(quillot2::desktop::TEmbeddedBrowserFactory)

 public:
  TEmbeddedBrowser* CreateBrowser(QWidget* Parent,
                                  const TEmbeddedBrowserOptions& Options) override {
    try {
      return new TWebEngineBrowser(Parent, Options);
    } catch (const std::exception&) {
      return nullptr;
    }
  }
};

}  // namespace quillot2::desktop

#include "WebEngineBrowser.moc"
