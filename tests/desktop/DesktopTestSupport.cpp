#include "DesktopTestSupport.h"

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSslCertificate>
#include <QThread>
#include <cstdio>
#include <initializer_list>

#include "Controls.h"
#include "TQuillot2ClassUnit.h"
#include "TestAccess.h"
#include "token/JsonText.h"

namespace quillot2::desktoptest {

TWorkDir::TWorkDir() : FOld(QDir::currentPath()) {
  if (!FDir.isValid() || !QDir::setCurrent(FDir.path()))
    qFatal("cannot make the test's working folder");
}

TWorkDir::~TWorkDir() {
  QDir::setCurrent(FOld);
}

QByteArray TWorkDir::Read(const QString& Name) const {
  QFile F(File(Name));
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

bool TWorkDir::Write(const QString& Name, const QByteArray& Bytes) const {
  QFile F(File(Name));
  return F.open(QIODevice::WriteOnly | QIODevice::Truncate) && F.write(Bytes) == Bytes.size();
}

TProgram::TProgram(bool Show) {
  // A window aimed at no fake asks the service nothing: no test reaches the service's hosts.
  if (!ClientSetup.Configure)
    ClientSetup.AskAccounts = false;
  FMain = std::make_unique<TTwitterAuthorizeForm>();
  FBrowser = std::make_unique<TFmxBrowserForm>();
  FmxBrowserForm = FBrowser.get();
  if (Show) {
    FMain->show();
    if (!QTest::qWaitForWindowExposed(FMain.get()))
      qWarning("the main window was not exposed");
  }
}

TProgram::~TProgram() {
  End();
}

void TProgram::End() {
  if (FMain) {
    FMain->close();
    FMain->FormDestroy(FMain.get());
    FMain.reset();
  }
  FBrowser.reset();
}

namespace {

struct X509Free {
  void operator()(X509* X) const { X509_free(X); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

X509Ptr FromDer(const QByteArray& Der) {
  const unsigned char* P = reinterpret_cast<const unsigned char*>(Der.constData());
  return X509Ptr(d2i_X509(nullptr, &P, Der.size()));
}

X509Ptr TestCa() {
  FILE* F = std::fopen(quillot2::test::TestPki::Get().CaFile.c_str(), "r");
  if (!F)
    return nullptr;
  X509Ptr Ca(PEM_read_X509(F, nullptr, nullptr, nullptr));
  std::fclose(F);
  return Ca;
}

QByteArray Der(X509* X) {
  unsigned char* Out = nullptr;
  const int N = i2d_X509(X, &Out);
  if (N <= 0)
    return {};
  QByteArray Bytes(reinterpret_cast<const char*>(Out), N);
  OPENSSL_free(Out);
  return Bytes;
}

}  // namespace

std::string Member(const std::string& Json, const char* Name) {
  rapidjson::Document Doc;
  std::string Value;
  if (quillot2::ParseJson(Json, Doc) && Doc.IsObject())
    quillot2::TryGetJsonString(Doc, Name, Value);
  return Value;
}

bool IssuedByTestCa(const QList<QByteArray>& ChainDer) {
  if (ChainDer.isEmpty())
    return false;
  X509Ptr Ca = TestCa();
  X509Ptr Leaf = FromDer(ChainDer.first());
  X509Ptr Last = FromDer(ChainDer.last());
  if (!Ca || !Leaf || !Last)
    return false;
  if (X509_check_ip_asc(Leaf.get(), "127.0.0.1", 0) != 1)
    return false;
  if (ChainDer.last() == Der(Ca.get()))
    return true;
  EVP_PKEY* Key = X509_get0_pubkey(Ca.get());
  return X509_check_issued(Ca.get(), Last.get()) == X509_V_OK && Key &&
         X509_verify(Last.get(), Key) == 1;
}

TAimAtFake::TAimAtFake(quillot2::test::FakeService& Fake) {
  const std::string Host = Fake.Host();
  ClientSetup.WebHost = Host;
  ClientSetup.Configure = [Host](quillot2::TQuillot2& C) {
    C.ApiHost = C.UploadHost = C.WebHost = Host;
    C.CaFile = quillot2::test::TestPki::Get().CaFile;
    // The TLS handler takes its trusted roots when it is made.
    quillot2::TQuillot2TestAccess::ResetHttp(C);
  };
  TFmxBrowserForm::BrowserSetup.OffTheRecord = true;
  TFmxBrowserForm::BrowserSetup.AcceptCertificateError =
      [](const quillot2::desktop::TCertificateProblem& P) {
        return P.UnknownAuthority && IssuedByTestCa(P.ChainDer);
      };
}

TAimAtFake::~TAimAtFake() {
  ClientSetup = TClientSetup();
  TFmxBrowserForm::BrowserSetup.OffTheRecord = false;
  TFmxBrowserForm::BrowserSetup.AcceptCertificateError = nullptr;
}

TModalWatcher::TModalWatcher() {
  FTimer.setInterval(20);
  QObject::connect(&FTimer, &QTimer::timeout, [this] {
    // Only from inside the box's own event loop: a box closed while it is still being shown
    // (before its exec() loop runs) would leave that loop running for ever.
    if (QThread::currentThread()->loopLevel() == 0)
      return;
    QWidget* W = QApplication::activeModalWidget();
    if (!W || !W->isVisible())
      return;
    if (auto* Box = qobject_cast<QMessageBox*>(W)) {
      Messages << Box->text();
      if (OnMessage)
        OnMessage(Box);
      if (QAbstractButton* Button = Box->button(Answer))
        Button->click();
      else
        Box->done(QMessageBox::Ok);
    } else if (auto* D = qobject_cast<QDialog*>(W)) {
      if (OnDialog)
        OnDialog(D);
      else
        D->reject();
    }
  });
  FTimer.start();
}

TModalWatcher::~TModalWatcher() {
  FTimer.stop();
}

bool WaitFor(const std::function<bool()>& Condition, int TimeoutMs) {
  return QTest::qWaitFor(Condition, TimeoutMs);
}

namespace {

constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kGrey = 0xFFE0E0E0;

// The fill colour of a step indicator as 32-bit ARGB.
QRgb CircleArgb(const QWidget* Circle) {
  auto* C = qobject_cast<const quillot2::desktop::TCircle*>(Circle);
  return C ? C->FillColor().rgba() : 0;
}

QString Steps(QWidget& Main, std::initializer_list<const char*> Indicators) {
  QString S;
  for (const char* Name : Indicators) {
    const QRgb Argb = CircleArgb(Find(Main, Name));
    S += Argb == kGreen ? 'G' : Argb == kGrey ? '-' : '?';
  }
  return S;
}

QString StepButtons(QWidget& Main, std::initializer_list<const char*> Buttons) {
  QString S;
  for (const char* Name : Buttons)
    S += Find(Main, Name)->isEnabled() ? 'E' : '-';
  return S;
}

}  // namespace

QString Steps_v1(QWidget& Main) {
  return Steps(Main, {kStartIndicator_v1, kGetTokensIndicator_v1, kPostIndicator_v1});
}

QString Steps_v2(QWidget& Main) {
  return Steps(Main, {kStartIndicator_v2, kGetTokensIndicator_v2, kPostIndicator_v2});
}

QString StepButtons_v1(QWidget& Main) {
  return StepButtons(Main, {kStartButton_v1, kGetTokensButton_v1, kPostButton_v1});
}

QString StepButtons_v2(QWidget& Main) {
  return StepButtons(Main, {kStartButton_v2, kGetTokensButton_v2, kPostButton_v2});
}

}  // namespace quillot2::desktoptest
