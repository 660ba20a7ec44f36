// The pieces the main window's tabs are built from: bands, labels, buttons, edits, field rows and
// the rows of the step boxes, in the sizes and colours the window was designed with.
#pragma once

#include <QColor>
#include <QLineEdit>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class QWidget;

namespace quillot2::desktop {

class TButtonEdit;
class TCircle;
class TRectangle;

// The step indicators: the current step and the others.
inline const QColor kStepCurrent = QColor::fromRgba(0xFF00FF00);
inline const QColor kStepOther = QColor::fromRgba(0xFFE0E0E0);
// The background of field bands and step boxes, and of banners.
inline const QColor kBandGrey(0xF0, 0xF0, 0xF0);
inline const QColor kBannerGrey(0xE0, 0xE0, 0xE0);
// The step boxes: a lighter fill than the page and an outline, so the box stands out from a page
// of nearly its own grey.
inline const QColor kStepBoxFill(0xFA, 0xFA, 0xFA);
inline const QColor kStepBoxOutline(0xB8, 0xB8, 0xB8);
// The text of a failure line.
inline const QColor kFailureText(0xB0, 0x00, 0x20);

// A page of the tab control whose rows stack from the top.
QVBoxLayout* NewPageLayout(QWidget* Page);

// A new last tab of Tabs: its page (named ObjectName), with the caption Caption.
QWidget* AddTabPage(QTabWidget* Tabs, const QString& ObjectName, const QString& Caption);

// The title of an API tab (bold, blue) with a gap of 8 above and below it.
void AddTabTitle(QVBoxLayout* Page, QWidget* Tab, const QString& ObjectName, const QString& Text);

// The step box of an API tab: 96 high, for three step rows (AddStepRow); the caller adds it to the
// page once its rows are in.
TRectangle* NewStepBox(QWidget* Tab, const QString& ObjectName);

// One row of a step box, 32 high. Into the returned row go, in this order: the step indicator
// (AddStepIndicator), the step button (AddStepButton), then whatever the row shows.
QHBoxLayout* AddStepRow(QVBoxLayout* Box, QWidget* BoxWidget);

// The step indicator at the start of a step row (margins 4, 8, 4, 8).
TCircle* AddStepIndicator(QHBoxLayout* Row, const QString& ObjectName);

// The step button after the indicator: 128 wide (margins 4, 5, 8, 5).
QPushButton* AddStepButton(QHBoxLayout* Row, const QString& ObjectName, const QString& Caption);

// The button and note of the last step row: "post tweets", shown but never enabled, and the note
// that the user has authorized the application. Gives the button.
QPushButton* AddPostStep(QHBoxLayout* Row, const QString& ButtonName, const QString& NoteName);

// A line of notes under a band or box, word-wrapped, hidden while it has nothing to say (so it
// takes no room); the caller adds it to its page.
QLabel* NewNoteLine(const QString& ObjectName, QWidget* Parent);

// The failure line under a step box: the reason the last step failed, in red, hidden while there
// is none (so it takes no room). Added to Page here.
QLabel* AddFailureLine(QVBoxLayout* Page, QWidget* Tab, const QString& ObjectName);

// A band 32 high; with a background colour when Fill is valid.
QWidget* NewBand(QWidget* Parent, QColor Fill = QColor());

QLabel* NewLabel(const QString& ObjectName, const QString& Text, QWidget* Parent);

// Width 0: the button's own width.
QPushButton* NewButton(const QString& ObjectName, const QString& Text, QWidget* Parent,
                       int Width = 0);

// A single-line edit (QLineEdit or TButtonEdit) with its prompt.
template <class TEdit>
TEdit* NewEdit(QWidget* Parent, const QString& ObjectName, const QString& Prompt = QString()) {
  auto* E = new TEdit(Parent);
  E->setObjectName(ObjectName);
  E->setPlaceholderText(Prompt);
  return E;
}

// A field row of a tab: a band 32 high holding a label 120 wide (left margin 16) and the edit
// filling the rest (margins top 5, right 8, bottom 5).
struct TFieldRow {
  const char* Name;            // the edit's object name
  const char* LabelName = "";  // the label's object name; "" for none
  QString Caption;             // the label's text
  QString Prompt = {};         // shown while the edit is empty
  bool ReadOnly = false;       // shown, not typed into
  bool Masked = false;         // a secret: shown like a password
  bool TopMargin = false;      // a gap of 8 above the band
  QColor Band = {};            // the band's background; invalid for none
};

// Row as the field of a key that the developer portal gives: with a prompt that says so.
TFieldRow PortalKey(TFieldRow Row);

// Row as the field of a token that the user's sign-in gives: read-only and masked, with a prompt
// that says so.
TFieldRow UserToken(TFieldRow Row);

// Adds a field row of a plain edit to Page; gives the edit.
QLineEdit* AddField(QVBoxLayout* Page, QWidget* Tab, const TFieldRow& Row);

// The same with an edit that takes buttons inside its right end (TButtonEdit::AddButton).
TButtonEdit* AddButtonField(QVBoxLayout* Page, QWidget* Tab, const TFieldRow& Row);

// The field labels of a page are 120 wide, or as wide as the widest caption of the page when a
// caption would not fit in the user's font, so that the edits of a page stay aligned.
void AlignFieldLabels(QWidget* Page);

// A section heading (bold, 14 pixels).
QLabel* NewHeading(const QString& ObjectName, const QString& Text, QWidget* Parent);

}  // namespace quillot2::desktop
