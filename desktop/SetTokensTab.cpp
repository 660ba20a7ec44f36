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
  BannerRow->addWidget(NewLabel(
      "Label28", QStringLiteral("Paste Tokens here from Twitter Developer Portal"), Banner));
  BannerRow->addStretch(1);
  SetButton = NewButton(QStringLiteral("Button13"), QStringLiteral("Set"), Banner);
  BannerRow->addWidget(SetButton);
  Page->addWidget(Banner);

  auto Heading = [&](const char* Name, const char* Text) {
    Page->addSpacing(8);
    Page->addWidget(NewHeading(Name, Text, SetTokensPage));
  };
  auto PasteField = [&](TFieldRow Spec, const char* PasteName) {
    Spec.Band = kBandGrey;
    TButtonEdit* Edit = AddButtonField(Page, SetTokensPage, Spec);
    QToolButton* Paste = Edit->AddButton(PasteName, QStringLiteral("Paste"), 48);
    Paste->setEnabled(!Spec.ReadOnly);
    Paste->setProperty("Tag", int(PasteButtons.size()));
    PasteButtons.append(Paste);
    return Edit;
  };
  // The tokens that need no pasting: their rows only say so (read-only, "Paste" disabled), and
  // "Set" does not read them.
  auto NoNeedField = [&](TFieldRow Spec, const char* PasteName) {
    Spec.Prompt = QStringLiteral("no need to paste this token");
    Spec.ReadOnly = Spec.Masked = true;
    return PasteField(Spec, PasteName);
  };
  Heading("Label29", "Consumer Keys");
  PastedConsumerKeyField = PasteField(
      {.Name = "Edit22", .LabelName = "Label25", .Caption = "Consumer Key", .TopMargin = true},
      "EditButton5");
  PastedConsumerSecretField = PasteField(
      {.Name = "Edit21", .LabelName = "Label24", .Caption = "Consumer Key Secret", .Masked = true},
      "EditButton6");
  Heading("Label30", "Authenctication Tokens");
  PastedBearerTokenField = NoNeedField(
      {.Name = "Edit20", .LabelName = "Label23", .Caption = "Bearer Token", .TopMargin = true},
      "EditButton7");
  PastedAccessTokenField = NoNeedField(
      {.Name = "Edit19", .LabelName = "Label22", .Caption = "Access Token", .TopMargin = true},
      "EditButton8");
  PastedAccessSecretField = NoNeedField(
      {.Name = "Edit18", .LabelName = "Label21", .Caption = "Access Token Secret"}, "EditButton9");
  Heading("Label31", "OAuth 2.0 Client ID and Client Secret");
  PastedClientIdField = PasteField(
      {.Name = "Edit24", .LabelName = "Label27", .Caption = "Client ID", .TopMargin = true},
      "EditButton10");
  PastedClientSecretField = PasteField(
      {.Name = "Edit23", .LabelName = "Label26", .Caption = "Client Secret", .Masked = true},
      "EditButton11");
  Page->addStretch(1);
  AlignFieldLabels(SetTokensPage);
}

}  // namespace quillot2::desktop
