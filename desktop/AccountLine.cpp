/*
 * Shows the account state of an API tab as a line of text, and asks the service for the account in
 * the background. The line asks nothing itself; it displays what its callers hand it. A lookup
 * copies settings and tokens from the main client on the calling thread, asks on a thread of its
 * own and queues the answer for the receiver's thread. Threads and clients are kept until the
 * lookups object is destroyed.
 */
#include "AccountLine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <utility>

#include "FormBuilder.h"
#include "QtText.h"

namespace quillot2::desktop {

TAccountLine::TAccountLine(QWidget* Parent, const QString& Suffix) : QWidget(Parent) {
  setObjectName(QStringLiteral("AccountLine") + Suffix);
  auto* Row = new QHBoxLayout(this);
  Row->setContentsMargins(16, 4, 8, 0);
  Label = NewLabel(QStringLiteral("AccountLabel") + Suffix, QString(), this);
  Label->setTextFormat(Qt::PlainText);
  Label->setWordWrap(true);
  SignOutButton = new QPushButton(QStringLiteral("Sign out"), this);
  SignOutButton->setObjectName(QStringLiteral("SignOutButton") + Suffix);
  Row->addWidget(Label, 1);
  Row->addWidget(SignOutButton);
  ShowNotSignedIn();
}

// The colour is set on each call, so the failure colour of an earlier text does not stay on the
// next one.
void TAccountLine::Show(const QString& Text, bool Failure) {
  Label->setText(Text);
  QPalette P = Label->palette();
  P.setColor(QPalette::WindowText,
             Failure ? kFailureText : palette().color(QPalette::Active, QPalette::WindowText));
  Label->setPalette(P);
}

void TAccountLine::ShowNotSignedIn() {
  Show(QStringLiteral("not signed in"), false);
}

void TAccountLine::ShowAsking() {
  Show(QStringLiteral("signed in; asking the service for the account\u2026"), false);
}

void TAccountLine::ShowAccount(const TAccount& Account) {
  Show(QStringLiteral("signed in as @") + Q(Account.Username), false);
}

void TAccountLine::ShowUnknown(const QString& Why) {
  Show(QStringLiteral("signed in; the account could not be told: ") + Why, true);
}

void TAccountLine::ShowSignedOut(const QString& Note) {
  Show(Note, false);
}

// Stops all clients before the first join, so that the requests end side by side and not one after
// another. The threads do not take FLock, so joining them while it is held cannot deadlock.
TAccountLookups::~TAccountLookups() {
  std::lock_guard<std::mutex> Lock(FLock);
  for (const auto& Client : FClients)
    Client->StopRequests();
  for (std::thread& T : FThreads)
    if (T.joinable())
      T.join();
}

void TAccountLookups::Start(const TQuillot2& Main, TAPIVersion Api, QObject* Receiver, TDone Done) {
  // The question's own client: the main client serves one request at a time, and the user's
  // steps must not wait for this one.
  auto Client = std::make_shared<TQuillot2>();
  Client->ApiHost = Main.ApiHost;
  Client->UploadHost = Main.UploadHost;
  Client->WebHost = Main.WebHost;
  Client->CaFile = Main.CaFile;
  // Through the proxy the user set, as every other request of the window.
  Client->Proxy = Main.Proxy;
  Client->NoProxy = Main.NoProxy;
  Client->RequestTimeoutSeconds = Main.RequestTimeoutSeconds;
  Client->LogFolder = Main.LogFolder;
  Client->ClockUtcMs = Main.ClockUtcMs;
  Client->NonceSource = Main.NonceSource;
  Client->v1_Tokens(Main.v1_Tokens());
  Client->v2_Tokens(Main.v2_Tokens());
  QPointer<QObject> To(Receiver);
  std::lock_guard<std::mutex> Lock(FLock);
  // This share lets the destructor reach the client; the thread's own share keeps it alive while
  // the request runs.
  FClients.push_back(Client);
  FThreads.emplace_back([Client, Api, To, Done = std::move(Done)] {
    const TAccount Account = Client->GetAccount(Api);
    const std::string Error = Client->LastError();
    if (To)
      QMetaObject::invokeMethod(
          To.data(), [Done, Account, Error] { Done(Account, Error); }, Qt::QueuedConnection);
  });
}

}  // namespace quillot2::desktop
