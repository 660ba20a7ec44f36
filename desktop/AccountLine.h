// The account line of an API tab: "signed in as @name" (or why that could not be told) beside a
// "Sign out" button, and the background question that fills it. One line on each API tab; the
// main window wires them (AccountTabs.cpp).
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "TQuillot2ClassUnit.h"

class QLabel;
class QPushButton;

namespace quillot2::desktop {

class TAccountLine : public QWidget {
  Q_OBJECT

 public:
  // Suffix: "_v1" or "_v2"; the label is named "AccountLabel" + Suffix, the button "SignOutButton"
  // + Suffix (the tests find them by these names).
  TAccountLine(QWidget* Parent, const QString& Suffix);

  void ShowNotSignedIn();
  void ShowAsking();
  void ShowAccount(const TAccount& Account);
  // Why the account could not be told; the sign-in itself stays.
  void ShowUnknown(const QString& Why);
  // After a sign-out: Note says what became of the tokens.
  void ShowSignedOut(const QString& Note);

  QLabel* Label = nullptr;
  QPushButton* SignOutButton = nullptr;

 private:
  void Show(const QString& Text, bool Failure);
};

// Asks the service which account a generation's tokens belong to, each question on a thread of
// its own with a client of its own, so that the window goes on meanwhile and its own client stays
// free for the user's steps. Destroying this object stops the questions still under way
// (within about a second) and joins their threads.
class TAccountLookups {
 public:
  // The result: the account, or {} and the reason (the client's LastError) in Error.
  using TDone = std::function<void(const TAccount& Account, const std::string& Error)>;

  TAccountLookups() = default;
  ~TAccountLookups();
  TAccountLookups(const TAccountLookups&) = delete;
  TAccountLookups& operator=(const TAccountLookups&) = delete;

  // Starts a question with a client made like Main (hosts, trust store, proxy, time limit, log
  // folder, clock, both token texts), made here on the calling thread. Done runs on Receiver's
  // thread, unless Receiver is gone by then.
  void Start(const TQuillot2& Main, TAPIVersion Api, QObject* Receiver, TDone Done);

 private:
  std::mutex FLock;
  std::vector<std::thread> FThreads;
  std::vector<std::shared_ptr<TQuillot2>> FClients;
};

}  // namespace quillot2::desktop
