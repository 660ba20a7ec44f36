// The controls of the main window, by their designer names (also their Qt object names), and the
// building of its layout: SetupUi makes the tab control and the scope picker; one file per tab
// builds that tab (SetTokensTab.cpp, Api11Tab.cpp, Api20Tab.cpp, ToolsTab.cpp). The window
// itself, TTwitterAuthorizeForm, wires the handlers.
#pragma once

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

class TButtonEdit;
class TCircle;
class TImageView;
class TRectangle;
class TScopePicker;
class TTabControl;

struct TTwitterAuthorizeUi {
  // Builds every control into Form (which already has its size). WebHost: the host that the
  // default addresses (redirect URL, home page) name.
  void SetupUi(QWidget* Form, const QString& WebHost);

  TTabControl* TabControl1 = nullptr;
  QWidget* TabItem0 = nullptr;
  QWidget* TabItem1 = nullptr;
  QWidget* TabItem2 = nullptr;
  QWidget* TabItem3 = nullptr;

  // "Set tokens"
  QLabel* Label28 = nullptr;
  QPushButton* Button13 = nullptr;
  QLabel* Label29 = nullptr;
  QLabel* Label30 = nullptr;
  QLabel* Label31 = nullptr;
  TButtonEdit* Edit22 = nullptr;
  TButtonEdit* Edit21 = nullptr;
  TButtonEdit* Edit20 = nullptr;
  TButtonEdit* Edit19 = nullptr;
  TButtonEdit* Edit18 = nullptr;
  TButtonEdit* Edit24 = nullptr;
  TButtonEdit* Edit23 = nullptr;
  // The "Paste" buttons of the fields above; each one's "Tag" property is its field's place in
  // that order.
  QToolButton* EditButton5 = nullptr;
  QToolButton* EditButton6 = nullptr;
  QToolButton* EditButton7 = nullptr;
  QToolButton* EditButton8 = nullptr;
  QToolButton* EditButton9 = nullptr;
  QToolButton* EditButton10 = nullptr;
  QToolButton* EditButton11 = nullptr;

  // "API 1.1 authentication"
  QLabel* Label1 = nullptr;
  TRectangle* Layout16 = nullptr;
  TCircle* Circle1 = nullptr;
  TCircle* Circle2 = nullptr;
  TCircle* Circle6 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button7 = nullptr;
  QLabel* Label11 = nullptr;
  QLabel* Label16 = nullptr;
  TButtonEdit* Edit9 = nullptr;
  QToolButton* EditButton3 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QLineEdit* Edit15 = nullptr;
  QLineEdit* Edit3 = nullptr;
  QLineEdit* Edit4 = nullptr;
  // The failure line under the step box.
  QLabel* Label32 = nullptr;

  // "API 2.0 authentication"
  QLabel* Label6 = nullptr;
  TRectangle* Layout11 = nullptr;
  TCircle* Circle3 = nullptr;
  TCircle* Circle4 = nullptr;
  TCircle* Circle5 = nullptr;
  QPushButton* Button3 = nullptr;
  QPushButton* Button4 = nullptr;
  QPushButton* Button5 = nullptr;
  QLabel* Label12 = nullptr;
  QLabel* Label17 = nullptr;
  QLabel* Label20 = nullptr;
  QRadioButton* RadioButton1 = nullptr;
  QRadioButton* RadioButton2 = nullptr;
  QLineEdit* Edit10 = nullptr;
  QLineEdit* Edit8 = nullptr;
  QLineEdit* Edit7 = nullptr;
  TButtonEdit* Edit6 = nullptr;
  QToolButton* EllipsesEditButton1 = nullptr;
  TButtonEdit* Edit5 = nullptr;
  QToolButton* EditButton1 = nullptr;
  QLineEdit* Edit13 = nullptr;
  QLineEdit* Edit12 = nullptr;
  QLineEdit* Edit11 = nullptr;
  // The failure line under the step box.
  QLabel* Label33 = nullptr;

  // "Tools"
  QPushButton* Button6 = nullptr;
  QComboBox* ComboEdit1 = nullptr;
  QPushButton* Button10 = nullptr;
  TButtonEdit* Edit17 = nullptr;
  QToolButton* EditButton2 = nullptr;
  QToolButton* ClearEditButton1 = nullptr;
  QPlainTextEdit* Memo2 = nullptr;
  TImageView* Image1 = nullptr;
  TRectangle* Rectangle11 = nullptr;
  QLabel* Label19 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;

  // The scope picker, over the whole window while open.
  TScopePicker* Rectangle12 = nullptr;

  // The camera button above everything.
  QToolButton* SpeedButton1 = nullptr;

 private:
  void BuildSetTokensTab();
  void BuildApi11Tab();
  void BuildApi20Tab(const QString& WebHost);
  void BuildToolsTab(const QString& WebHost);
};

}  // namespace quillot2::desktop
