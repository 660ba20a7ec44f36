// The account line of the two API tabs, in the main window: which account the tokens belong to,
// asked in the background once the window is active and after each sign-in, and "Sign out".
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <memory>
#include <string>

#include "AccountLine.h"
#include "PostReport.h"
#include "QtText.h"
#include "TwitterAuthorizeUi.h"
#include "TwitterAuthorizeUnit.h"

using quillot2::av11;
using quillot2::av20;
using quillot2::osAuthorized;
using quillot2::osNoneAuthorized;
using quillot2::TAccount;
using quillot2::TAPIVersion;
using quillot2::TAuthState;
using quillot2::desktop::Q;
using quillot2::desktop::TAccountLine;
using quillot2::desktop::TAccountLookups;

namespace {

TAccountLine* LineOf(quillot2::desktop::TTwitterAuthorizeUi& Ui, TAPIVersion Api) {
  return Api == av11 ? Ui.AccountLine_v1 : Ui.AccountLine_v2;
}

// The user token that names the account of a generation: a new one is asked about anew.
const std::string& UserToken(const quillot2::TQuillot2& C, TAPIVersion Api) {
  return Api == av11 ? C.v1_AccessToken : C.v2_BearerToken;
}

bool HoldsUserTokens(const quillot2::TQuillot2& C, TAPIVersion Api) {
  return Api == av11 ? !C.v1_AccessToken.empty() || !C.v1_AccessTokenSecret.empty()
                     : !C.v2_RefreshToken.empty() || !C.v2_BearerToken.empty();
}

}  // namespace

void TTwitterAuthorizeForm::changeEvent(QEvent* Event) {
  QWidget::changeEvent(Event);
  if (Event->type() != QEvent::ActivationChange || FActivated || !isActiveWindow())
    return;
  FActivated = true;
  AskAccount(av11);
  AskAccount(av20);
}

void TTwitterAuthorizeForm::ShowAccountState(TAuthState State, TAPIVersion Api) {
  if (!Quillot2Client)
    return;
  TAccountLine* Line = LineOf(*ui, Api);
  SetWanted(Line->SignOutButton, HoldsUserTokens(*Quillot2Client, Api));
  if (State == osAuthorized) {
    AskAccount(Api);
  } else if (State == osNoneAuthorized) {
    // An answer still on its way belongs to tokens that are gone.
    FAccountOf[Api].clear();
    ++FAccountAsked[Api];
    Line->ShowNotSignedIn();
  }
}

void TTwitterAuthorizeForm::AskAccount(TAPIVersion Api) {
  if (!Quillot2Client || !ClientSetup.AskAccounts || !(FActivated || isActiveWindow()))
    return;
  const TAuthState State =
      Api == av11 ? Quillot2Client->AuthState_v1() : Quillot2Client->AuthState_v2();
  const std::string& Token = UserToken(*Quillot2Client, Api);
  if (State != osAuthorized || Token.empty() || Token == FAccountOf[Api])
    return;
  FAccountOf[Api] = Token;
  const int Asked = ++FAccountAsked[Api];
  TAccountLine* Line = LineOf(*ui, Api);
  Line->ShowAsking();
  if (!FAccountLookups)
    FAccountLookups = std::make_unique<TAccountLookups>();
  FAccountLookups->Start(
      *Quillot2Client, Api, this,
      [this, Api, Asked, Line](const TAccount& Account, const std::string& Error) {
        if (Asked != FAccountAsked[Api])
          return;  // asked again, or signed out, meanwhile
        if (Account.Known())
          Line->ShowAccount(Account);
        else
          Line->ShowUnknown(Error.empty() ? QStringLiteral("no answer")
                                          : Q(quillot2::session::ErrorForUser(Error)));
      });
}

void TTwitterAuthorizeForm::SignOutClicked_v1(QObject*) {
  if (!Quillot2Client)
    return;
  ShowFailure(ui->FailureLine_v1, {});
  Quillot2Client->v1_Tokens(GetFormJson_v1());
  // The client's events empty the token fields and write the files at once.
  Quillot2Client->SignOut_v1();
  ui->AccountLine_v1->ShowSignedOut(QStringLiteral(
      "signed out: the access token is forgotten here; the keys stay. The service offers no "
      "revocation for API 1.1 tokens: withdraw the application under the account's connected "
      "apps to end it there."));
}

void TTwitterAuthorizeForm::SignOutClicked_v2(QObject*) {
  if (!Quillot2Client)
    return;
  ShowFailure(ui->FailureLine_v2, {});
  Quillot2Client->v2_Tokens(GetFormJson_v2());
  const bool Revoked = Quillot2Client->SignOut_v2();
  if (Revoked) {
    ui->AccountLine_v2->ShowSignedOut(QStringLiteral(
        "signed out: the tokens are revoked at the service and forgotten here; the keys stay"));
  } else {
    ui->AccountLine_v2->ShowSignedOut(
        QStringLiteral("signed out here, but the service did not confirm the revocation: the "
                       "tokens may stay valid until they expire"));
    ShowFailure(ui->FailureLine_v2, ClientFailure());
  }
}
