// The controls of the main window, named by what they hold (each keeps its designer name, such
// as "Edit1", as its Qt object name, by which the tests find it), and the building of its layout:
// SetupUi makes the tab control and the scope picker; one file per tab builds that tab
// (SetTokensTab.cpp, Api11Tab.cpp, Api20Tab.cpp, ToolsTab.cpp). The window itself,
// TTwitterAuthorizeForm, wires the handlers.
#pragma once

#include <QList>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QWidget;

namespace quillot2::desktop {

class TAccountLine;
class TButtonEdit;
class TCircle;
class TImageView;
class TProgressLine;
class TScopePicker;
class TTabControl;

struct TTwitterAuthorizeUi {
  // Builds every control into Form (which already has its size). WebHost: the host that the
  // default addresses (redirect URL, home page) name.
  void SetupUi(QWidget* Form, const QString& WebHost);

  TTabControl* Tabs = nullptr;
  QWidget* SetTokensPage = nullptr;
  QWidget* Api11Page = nullptr;
  QWidget* Api20Page = nullptr;
  QWidget* ToolsPage = nullptr;

  // "Set tokens": the keys pasted from the developer portal, which "Set" hands to the API tabs.
  QPushButton* SetButton = nullptr;
  TButtonEdit* PastedConsumerKeyField = nullptr;
  TButtonEdit* PastedConsumerSecretField = nullptr;
  TButtonEdit* PastedBearerTokenField = nullptr;
  TButtonEdit* PastedAccessTokenField = nullptr;
  TButtonEdit* PastedAccessSecretField = nullptr;
  TButtonEdit* PastedClientIdField = nullptr;
  TButtonEdit* PastedClientSecretField = nullptr;
  // The "Paste" buttons of the fields above, in that order; each one's "Tag" property is its
  // place here.
  QList<QToolButton*> PasteButtons;
  // Under the banner: which fields the last "Set" changed (their names, never their values).
  QLabel* SetNote = nullptr;

  // "API 1.1 authentication": the step box (start, get the tokens, post) and the keys and tokens.
  TCircle* StartIndicator_v1 = nullptr;
  TCircle* GetTokensIndicator_v1 = nullptr;
  TCircle* PostIndicator_v1 = nullptr;
  QPushButton* StartButton_v1 = nullptr;
  QPushButton* GetTokensButton_v1 = nullptr;
  QPushButton* PostButton_v1 = nullptr;
  TButtonEdit* PinField = nullptr;
  QToolButton* PastePinButton = nullptr;
  QLabel* FailureLine_v1 = nullptr;        // under the step box
  TAccountLine* AccountLine_v1 = nullptr;  // "signed in as", "Sign out"
  QLineEdit* ConsumerKeyField = nullptr;
  QLineEdit* ConsumerSecretField = nullptr;
  QLineEdit* BearerTokenField_v1 = nullptr;
  QLineEdit* AccessTokenField = nullptr;
  QLineEdit* AccessSecretField = nullptr;

  // "API 2.0 authentication": the step box, the challenge method, and the keys, scopes and tokens.
  TCircle* StartIndicator_v2 = nullptr;
  TCircle* GetTokensIndicator_v2 = nullptr;
  TCircle* PostIndicator_v2 = nullptr;
  QPushButton* StartButton_v2 = nullptr;
  QPushButton* GetTokensButton_v2 = nullptr;
  QPushButton* PostButton_v2 = nullptr;
  QRadioButton* PlainMethodButton = nullptr;
  QRadioButton* S256MethodButton = nullptr;
  QLineEdit* RedirectedAddressField = nullptr;  // the browser's address after the sign-in
  QLabel* FailureLine_v2 = nullptr;             // under the step box
  TAccountLine* AccountLine_v2 = nullptr;       // "signed in as", "Sign out"
  QLineEdit* ClientIdField = nullptr;
  QLineEdit* ClientSecretField = nullptr;
  TButtonEdit* ScopesField = nullptr;
  QToolButton* PickScopesButton = nullptr;
  TButtonEdit* RedirectUrlField = nullptr;
  QToolButton* ShowRedirectButton = nullptr;
  QLineEdit* RefreshTokenField = nullptr;
  QLineEdit* BearerTokenField_v2 = nullptr;
  QLineEdit* BearerObtainedAtField = nullptr;

  // "Tools"
  QPushButton* NavigateButton = nullptr;
  QComboBox* AddressBox = nullptr;
  QPushButton* PostTweetButton = nullptr;
  TButtonEdit* ImagePathField = nullptr;
  QToolButton* OpenImageButton = nullptr;
  QToolButton* ClearImageButton = nullptr;
  QPlainTextEdit* TweetTextField = nullptr;
  QLabel* TextCount = nullptr;  // "213/280" beside the text, red over the limit
  TImageView* ImagePreview = nullptr;
  // The alt text of the file AltFileBox picks among the chosen ones (the first at start).
  QComboBox* AltFileBox = nullptr;
  QLineEdit* AltTextField = nullptr;
  QPlainTextEdit* PostLog = nullptr;
  // In the log's header while a post runs: "posting…", how far its upload has come (a post with
  // media), and "Cancel" (enabled only then).
  QLabel* PostStatus = nullptr;
  TProgressLine* PostProgress = nullptr;
  QPushButton* CancelPostButton = nullptr;

  // The scope picker, over the whole window while open.
  TScopePicker* ScopePickerPanel = nullptr;

  // The camera button above everything.
  QToolButton* ScreenshotButton = nullptr;

 private:
  void BuildSetTokensTab();
  void BuildApi11Tab();
  void BuildApi20Tab(const QString& WebHost);
  void BuildToolsTab(const QString& WebHost);
};

// The text a test tweet posts: the field's lines joined by CR LF, then "-" and the local time
// (ToolsTab.cpp).
QString PostedTweetText(const QString& FieldText);

}  // namespace quillot2::desktop
