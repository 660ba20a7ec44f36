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
  SetTokensPage = AddTabPage(Tabs, QStringLiteral("TabItem0"), QStringLiteral("Set tokens"));
  QVBoxLayout* Page = NewPageLayout(SetTokensPage);

  QWidget* Banner = NewBand(SetTokensPage, kBannerGrey);
  auto* BannerRow = new QHBoxLayout(Banner);
  BannerRow->setContentsMargins(8, 5, 8, 5);
  BannerLabel = NewLabel(QStringLiteral("Label28"),
                         QStringLiteral("Paste Tokens here from Twitter Developer Portal"), Banner);
  BannerRow->addWidget(BannerLabel);
  BannerRow->addStretch(1);
  SetButton = NewButton(QStringLiteral("Button13"), QStringLiteral("Set"), Banner);
  BannerRow->addWidget(SetButton);
  Page->addWidget(Banner);

  auto Heading = [&](QLabel*& Label, const QString& Name, const QString& Text) {
    Page->addSpacing(8);
    Label = NewHeading(Name, Text, SetTokensPage);
    Page->addWidget(Label);
  };
  int Tag = 0;
  auto Field = [&](TButtonEdit*& Edit, const QString& EditName, const QString& LabelName,
                   const QString& Caption, const QString& Prompt, bool ReadOnly, bool Masked,
                   QToolButton*& Paste, const QString& PasteName, bool PasteEnabled,
                   bool TopMargin) {
    if (TopMargin)
      Page->addSpacing(8);
    QWidget* Band = NewBand(SetTokensPage, kBandGrey);
    Edit = NewEdit<TButtonEdit>(EditName, Band, Prompt, ReadOnly, Masked);
    Paste = Edit->AddButton(PasteName, QStringLiteral("Paste"), 48);
    Paste->setProperty("Tag", Tag++);
    Paste->setEnabled(PasteEnabled);
    AddFieldRow(Page, Band, NewLabel(LabelName, Caption, Band), Edit);
  };
  const QString NoNeed = QStringLiteral("no need to paste this token");
  Heading(ConsumerKeysHeading, QStringLiteral("Label29"), QStringLiteral("Consumer Keys"));
  Field(PastedConsumerKeyField, "Edit22", "Label25", "Consumer Key", "", false, false,
        PasteConsumerKeyButton, "EditButton5", true, true);
  Field(PastedConsumerSecretField, "Edit21", "Label24", "Consumer Key Secret", "", false, true,
        PasteConsumerSecretButton, "EditButton6", true, false);
  Heading(UserTokensHeading, QStringLiteral("Label30"), QStringLiteral("Authenctication Tokens"));
  Field(PastedBearerTokenField, "Edit20", "Label23", "Bearer Token", NoNeed, true, true,
        PasteBearerTokenButton, "EditButton7", false, true);
  Field(PastedAccessTokenField, "Edit19", "Label22", "Access Token", NoNeed, true, true,
        PasteAccessTokenButton, "EditButton8", false, true);
  Field(PastedAccessSecretField, "Edit18", "Label21", "Access Token Secret", NoNeed, true, true,
        PasteAccessSecretButton, "EditButton9", false, false);
  Heading(ClientKeysHeading, QStringLiteral("Label31"),
          QStringLiteral("OAuth 2.0 Client ID and Client Secret"));
  Field(PastedClientIdField, "Edit24", "Label27", "Client ID", "", false, false,
        PasteClientIdButton, "EditButton10", true, true);
  Field(PastedClientSecretField, "Edit23", "Label26", "Client Secret", "", false, true,
        PasteClientSecretButton, "EditButton11", true, false);
  Page->addStretch(1);
  AlignFieldLabels(SetTokensPage);
}

}  // namespace quillot2::desktop
