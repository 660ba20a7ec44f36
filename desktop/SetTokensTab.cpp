// The tab "Set tokens": the keys of the developer portal, pasted here and handed to the two API
// tabs by "Set".
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Controls.h"
#include "FormBuilder.h"
#include "TwitterAuthorizeUi.h"

namespace quillot2::desktop {

void TTwitterAuthorizeUi::BuildSetTokensTab() {
  TabItem0 = AddTabPage(TabControl1, QStringLiteral("TabItem0"), QStringLiteral("Set tokens"));
  QVBoxLayout* Page = NewPageLayout(TabItem0);

  QWidget* Banner = NewBand(TabItem0, kBannerGrey);
  auto* BannerRow = new QHBoxLayout(Banner);
  BannerRow->setContentsMargins(8, 5, 8, 5);
  Label28 = NewLabel(QStringLiteral("Label28"),
                     QStringLiteral("Paste Tokens here from Twitter Developer Portal"), Banner);
  BannerRow->addWidget(Label28);
  BannerRow->addStretch(1);
  Button13 = NewButton(QStringLiteral("Button13"), QStringLiteral("Set"), Banner);
  BannerRow->addWidget(Button13);
  Page->addWidget(Banner);

  auto Heading = [&](QLabel*& Label, const QString& Name, const QString& Text) {
    Page->addSpacing(8);
    Label = NewHeading(Name, Text, TabItem0);
    Page->addWidget(Label);
  };
  int Tag = 0;
  auto Field = [&](TButtonEdit*& Edit, const QString& EditName, const QString& LabelName,
                   const QString& Caption, const QString& Prompt, bool ReadOnly, bool Masked,
                   QToolButton*& Paste, const QString& PasteName, bool PasteEnabled,
                   bool TopMargin) {
    if (TopMargin)
      Page->addSpacing(8);
    QWidget* Band = NewBand(TabItem0, kBandGrey);
    Edit = NewEdit<TButtonEdit>(EditName, Band, Prompt, ReadOnly, Masked);
    Paste = Edit->AddButton(PasteName, QStringLiteral("Paste"), 48);
    Paste->setProperty("Tag", Tag++);
    Paste->setEnabled(PasteEnabled);
    AddFieldRow(Page, Band, NewLabel(LabelName, Caption, Band), Edit);
  };
  const QString NoNeed = QStringLiteral("no need to paste this token");
  Heading(Label29, QStringLiteral("Label29"), QStringLiteral("Consumer Keys"));
  Field(Edit22, "Edit22", "Label25", "Consumer Key", "", false, false, EditButton5, "EditButton5",
        true, true);
  Field(Edit21, "Edit21", "Label24", "Consumer Key Secret", "", false, true, EditButton6,
        "EditButton6", true, false);
  Heading(Label30, QStringLiteral("Label30"), QStringLiteral("Authenctication Tokens"));
  Field(Edit20, "Edit20", "Label23", "Bearer Token", NoNeed, true, true, EditButton7, "EditButton7",
        false, true);
  Field(Edit19, "Edit19", "Label22", "Access Token", NoNeed, true, true, EditButton8, "EditButton8",
        false, true);
  Field(Edit18, "Edit18", "Label21", "Access Token Secret", NoNeed, true, true, EditButton9,
        "EditButton9", false, false);
  Heading(Label31, QStringLiteral("Label31"),
          QStringLiteral("OAuth 2.0 Client ID and Client Secret"));
  Field(Edit24, "Edit24", "Label27", "Client ID", "", false, false, EditButton10, "EditButton10",
        true, true);
  Field(Edit23, "Edit23", "Label26", "Client Secret", "", false, true, EditButton11, "EditButton11",
        true, false);
  Page->addStretch(1);
  AlignFieldLabels(TabItem0);
}

}  // namespace quillot2::desktop
