// The tab "Set tokens": the keys of the developer portal, pasted here and handed to the two API
// tabs by "Set". Its controls, then its handlers in the main window.
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>
#include <iterator>

#include "Controls.h"
#include "FormBuilder.h"
#include "TwitterAuthorizeUi.h"
#include "TwitterAuthorizeUnit.h"

using quillot2::osNoneAuthorized;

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
  SetNote = NewNoteLine(QStringLiteral("Label40"), SetTokensPage);
  Page->addWidget(SetNote);

  auto Heading = [&](const char* Name, const char* Text) {
    Page->addSpacing(8);
    Page->addWidget(NewHeading(Name, Text, SetTokensPage));
  };
  auto PasteField = [&](TFieldRow FieldRow, const char* PasteName) {
    FieldRow.Band = kBandGrey;
    TButtonEdit* Edit = AddButtonField(Page, SetTokensPage, FieldRow);
    QToolButton* Paste = Edit->AddButton(PasteName, QStringLiteral("Paste"), 48);
    Paste->setEnabled(!FieldRow.ReadOnly);
    Paste->setProperty("Tag", int(PasteButtons.size()));
    PasteButtons.append(Paste);
    return Edit;
  };
  // The tokens that need no pasting: their rows only say so (read-only, "Paste" disabled), and
  // "Set" does not read them.
  auto NoNeedField = [&](TFieldRow FieldRow, const char* PasteName) {
    FieldRow.Prompt = QStringLiteral("no need to paste this token");
    FieldRow.ReadOnly = FieldRow.Masked = true;
    return PasteField(FieldRow, PasteName);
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
  // Enter in a field to fill presses "Set", as in a form.
  for (QLineEdit* Field : {PastedConsumerKeyField, PastedConsumerSecretField, PastedClientIdField,
                           PastedClientSecretField})
    QObject::connect(Field, &QLineEdit::returnPressed, SetButton, &QPushButton::click);
}

}  // namespace quillot2::desktop

// --- Handlers of the main window ---------------------------------------------------------------

QString TTwitterAuthorizeForm::ClipboardText() {
  QClipboard* Clipboard = QGuiApplication::clipboard();
  if (!Clipboard)
    return {};
  const QMimeData* Data = Clipboard->mimeData();
  if (!Data || !Data->hasText())
    return {};
  return Data->text();
}

void TTwitterAuthorizeForm::SetKeysClicked(QObject*) {
  // What "Set" writes over: each field of the API tabs with its new text (cleared tokens get "").
  struct TChange {
    QLineEdit* Field;
    QString NewText;
    const char* Caption;
  };
  const TChange Changes[] = {
      {ui->ConsumerKeyField, ui->PastedConsumerKeyField->text(), "Consumer Key"},
      {ui->ConsumerSecretField, ui->PastedConsumerSecretField->text(), "Consumer Key Secret"},
      {ui->BearerTokenField_v1, QString(), "Bearer Token (API 1.1)"},
      {ui->AccessTokenField, QString(), "Access Token"},
      {ui->AccessSecretField, QString(), "Access Token Secret"},
      {ui->ClientIdField, ui->PastedClientIdField->text(), "Client ID"},
      {ui->ClientSecretField, ui->PastedClientSecretField->text(), "Client Secret"},
      {ui->RefreshTokenField, QString(), "Refresh Token"},
      {ui->BearerTokenField_v2, QString(), "Bearer Token (API 2.0)"},
  };
  QStringList Emptied, Changed;
  for (const TChange& C : Changes) {
    if (!C.Field->text().isEmpty() && C.NewText.isEmpty())
      Emptied << QString::fromLatin1(C.Caption);
    else if (C.Field->text() != C.NewText)
      Changed << QString::fromLatin1(C.Caption);
  }
  if (!Emptied.isEmpty() &&
      QMessageBox::question(
          this, QApplication::applicationDisplayName(),
          QStringLiteral("\"Set\" empties these stored values: %1.\n\nOnce emptied they are gone "
                         "from the token files too. Set anyway?")
              .arg(Emptied.join(QStringLiteral(", "))),
          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
    return;
  ui->ConsumerKeyField->setText(ui->PastedConsumerKeyField->text());
  ui->ConsumerSecretField->setText(ui->PastedConsumerSecretField->text());
  ui->BearerTokenField_v1->clear();
  ui->AccessTokenField->clear();
  ui->AccessSecretField->clear();
  ShowState_v1(osNoneAuthorized);
  ui->ClientIdField->setText(ui->PastedClientIdField->text());
  ui->ClientSecretField->setText(ui->PastedClientSecretField->text());
  ui->RefreshTokenField->clear();
  ui->BearerTokenField_v2->clear();
  ShowState_v2(osNoneAuthorized);
  // Names only: the values are secrets.
  QStringList Told;
  if (!Changed.isEmpty())
    Told << QStringLiteral("changed ") + Changed.join(QStringLiteral(", "));
  if (!Emptied.isEmpty())
    Told << QStringLiteral("emptied ") + Emptied.join(QStringLiteral(", "));
  ui->SetNote->setText(
      QStringLiteral("\"Set\" ") +
      (Told.isEmpty() ? QStringLiteral("changed nothing") : Told.join(QStringLiteral("; "))) +
      (StoreTokenFiles() ? QStringLiteral("; saved.") : QStringLiteral(".")));
  ui->SetNote->show();
}

void TTwitterAuthorizeForm::PasteToken(QObject* Sender) {
  QLineEdit* const Targets[] = {ui->PastedConsumerKeyField,  ui->PastedConsumerSecretField,
                                ui->PastedBearerTokenField,  ui->PastedAccessTokenField,
                                ui->PastedAccessSecretField, ui->PastedClientIdField,
                                ui->PastedClientSecretField};
  bool Ok = false;
  const int Tag = Sender ? Sender->property("Tag").toInt(&Ok) : -1;
  if (!Ok || Tag < 0 || Tag >= int(std::size(Targets)))
    return;
  // A key or token never holds white space: blanks and line breaks copied around one would only
  // break the signature.
  Targets[Tag]->setText(ClipboardText().trimmed());
}
