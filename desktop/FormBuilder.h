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

// The step box of an API tab (96 high, for three step rows) below the tab's title, on Page.
TRectangle* AddStepBox(QVBoxLayout* Page, QWidget* Tab, QLabel*& Title, const QString& TitleName,
                       const QString& TitleText, const QString& BoxName);

// The failure line under a step box: the reason the last step failed, in red, hidden while there
// is none (so it takes no room). Added to Page here.
QLabel* AddFailureLine(QVBoxLayout* Page, QWidget* Tab, const QString& ObjectName);

// A band 32 high; with a background colour when Fill is valid.
QWidget* NewBand(QWidget* Parent, QColor Fill = QColor());

QLabel* NewLabel(const QString& ObjectName, const QString& Text, QWidget* Parent);

// Width 0: the button's own width.
QPushButton* NewButton(const QString& ObjectName, const QString& Text, QWidget* Parent,
                       int Width = 0);

// A single-line edit (QLineEdit or TButtonEdit) with its prompt, read-only or not, masked or not.
template <class TEdit>
TEdit* NewEdit(const QString& ObjectName, QWidget* Parent, const QString& Prompt, bool ReadOnly,
               bool Masked) {
  auto* E = new TEdit(Parent);
  E->setObjectName(ObjectName);
  E->setPlaceholderText(Prompt);
  E->setReadOnly(ReadOnly);
  if (Masked)
    E->setEchoMode(QLineEdit::Password);
  return E;
}

// A field row: a label 120 wide (left margin 16) and the edit filling the rest (margins top 5,
// right 8, bottom 5).
void AddFieldRow(QVBoxLayout* Page, QWidget* Band, QLabel* Label, QLineEdit* Edit);

// A field row of a plain edit on a band without colour, after a gap of 8 when TopMargin.
QLineEdit* AddPlainField(QVBoxLayout* Page, QWidget* Tab, const char* Name, const char* Caption,
                         const QString& Prompt, bool ReadOnly, bool Masked, bool TopMargin);

// The field labels of a page are 120 wide, or as wide as the widest caption of the page when a
// caption would not fit in the user's font, so that the edits of a page stay aligned.
void AlignFieldLabels(QWidget* Page);

// A section heading (bold, 14 pixels).
QLabel* NewHeading(const QString& ObjectName, const QString& Text, QWidget* Parent);

// The title of an API tab (bold, blue).
QLabel* NewTitle(const QString& ObjectName, const QString& Text, QWidget* Parent);

// One row of a step box: the indicator (margins 4, 8, 4, 8), the step button 128 wide (margins
// 4, 5, 8, 5), then whatever the row shows (added to the returned row by the caller).
QHBoxLayout* AddStepRow(QVBoxLayout* Box, QWidget* BoxWidget, TCircle*& Circle,
                        const QString& CircleName, QPushButton*& Button, const QString& ButtonName,
                        const QString& Caption);

// The last row of a step box: "post tweets", shown but never enabled, and the note that the user
// has authorized the application.
void AddPostStepRow(QVBoxLayout* Box, QWidget* BoxWidget, TCircle*& Circle,
                    const QString& CircleName, QPushButton*& Button, const QString& ButtonName,
                    QLabel*& Note, const QString& NoteName);

}  // namespace quillot2::desktop
