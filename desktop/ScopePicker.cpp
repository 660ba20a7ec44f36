#include "ScopePicker.h"

#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <utility>

#include "FormBuilder.h"

namespace quillot2::desktop {

const TScopePicker::TScope TScopePicker::kScopes[] = {
    {"tweet.read", "All the Tweets you can view, including Tweets from protected accounts."},
    {"tweet.write", "Tweet and Retweet for you."},
    {"tweet.moderate.write", "Hide and unhide replies to your Tweets."},
    {"users.read", "Any account you can view, including protected accounts."},
    {"follows.read", "People who follow you and people who you follow."},
    {"follows.write", "Follow and unfollow people for you."},
    {"offline.access", "Stay connected to your account until you revoke access."},
    {"space.read", "All the Spaces you can view."},
    {"mute.read", "Accounts you\u2019ve muted."},
    {"mute.write", "Mute and unmute accounts for you."},
    {"like.read", "Tweets you\u2019ve liked and likes you can view."},
    {"like.write", "Like and un-like Tweets for you."},
    {"list.read",
     "Lists, list members, and list followers of lists you\u2019ve created or are a member of, "
     "including private lists."},
    {"list.write", "Create and manage Lists for you."},
    {"block.read", "Accounts you\u2019ve blocked."},
    {"block.write", "Block and unblock accounts for you."},
    {"bookmark.read", "Get Bookmarked Tweets from an authenticated user."},
    {"bookmark.write", "Bookmark and remove Bookmarks from Tweets"},
    // Images go up through API 2.0 only with this one.
    {"media.write", "Upload media for you."},
};
const int TScopePicker::kScopeCount = int(std::size(kScopes));

namespace {

enum { kCheckCol = 0, kScopeCol = 1, kDescriptionCol = 2 };

QString CellText(const QTableWidget* Grid, int Row, int Col) {
  const QTableWidgetItem* Item = Grid->item(Row, Col);
  return Item ? Item->text() : QString();
}

void SetCellText(QTableWidget* Grid, int Row, int Col, const QString& Text) {
  if (QTableWidgetItem* Item = Grid->item(Row, Col))
    Item->setText(Text);
  else
    Grid->setItem(Row, Col, new QTableWidgetItem(Text));
}

// Removes leading and trailing blanks and control characters.
QString TrimControls(const QString& Text) {
  int B = 0, E = Text.size();
  while (B < E && Text[B].unicode() <= 0x20)
    ++B;
  while (E > B && Text[E - 1].unicode() <= 0x20)
    --E;
  return Text.mid(B, E - B);
}

bool SameTextAscii(const QString& A, const char* B) {
  return A.compare(QLatin1String(B), Qt::CaseInsensitive) == 0 &&
         std::all_of(A.begin(), A.end(), [](QChar C) { return C.unicode() < 0x80; });
}

}  // namespace

TScopePicker::TScopePicker(QWidget* Parent) : TRectangle(Parent, kBannerGrey, Qt::black, 0.7) {
  setObjectName(QStringLiteral("Rectangle12"));
  auto* Outer = new QVBoxLayout(this);
  Outer->setContentsMargins(0, 0, 0, 0);
  auto* Frame = new QWidget(this);
  Frame->setObjectName(QStringLiteral("Layout1"));
  Outer->addWidget(Frame);
  auto* Margins = new QVBoxLayout(Frame);
  Margins->setContentsMargins(40, 40, 40, 40);

  auto* Card = new TRectangle(Frame, Qt::white, QColor(0xD3, 0xD3, 0xD3));
  Card->setObjectName(QStringLiteral("Rectangle13"));
  Margins->addWidget(Card);
  auto* CardRows = new QVBoxLayout(Card);
  CardRows->setContentsMargins(1, 1, 1, 1);
  CardRows->setSpacing(0);

  ScopeGrid = new QTableWidget(0, 3, Card);
  ScopeGrid->setObjectName(QStringLiteral("StringGrid1"));
  ScopeGrid->setHorizontalHeaderLabels(
      {QString(), QStringLiteral("Scope"), QStringLiteral("Description")});
  ScopeGrid->verticalHeader()->setVisible(false);
  ScopeGrid->verticalHeader()->setDefaultSectionSize(24);
  ScopeGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  ScopeGrid->horizontalHeader()->setStretchLastSection(false);
  ScopeGrid->setColumnWidth(kCheckCol, 28);
  ScopeGrid->setColumnWidth(kScopeCol, 150);
  ScopeGrid->setColumnWidth(kDescriptionCol, 407);
  ScopeGrid->setShowGrid(true);
  ScopeGrid->setAlternatingRowColors(true);
  ScopeGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  ScopeGrid->setItemDelegateForColumn(kCheckCol, new TCheckColumnDelegate(ScopeGrid));
  CardRows->addWidget(ScopeGrid, 1);

  auto* ButtonBand = new QWidget(Card);
  ButtonBand->setObjectName(QStringLiteral("GridPanelLayout2"));
  ButtonBand->setFixedHeight(32);
  auto* Halves = new QGridLayout(ButtonBand);
  Halves->setContentsMargins(0, 0, 0, 0);
  Halves->setColumnStretch(0, 1);
  Halves->setColumnStretch(1, 1);
  ApplyButton = NewButton(QStringLiteral("Button9"), QStringLiteral("Apply"), ButtonBand, 80);
  CancelButton = NewButton(QStringLiteral("Button11"), QStringLiteral("Cancel"), ButtonBand, 80);
  Halves->addWidget(ApplyButton, 0, 0, Qt::AlignCenter);
  Halves->addWidget(CancelButton, 0, 1, Qt::AlignCenter);
  CardRows->addWidget(ButtonBand);

  // The descriptions are long: their column grows with the window (and with the other columns'
  // narrowing).
  // As in a dialog: Enter applies the ticks, Escape leaves the scopes as they were.
  for (const QKeySequence& Key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)})
    new QShortcut(Key, this, ApplyButton, &QPushButton::click, Qt::WidgetWithChildrenShortcut);
  new QShortcut(QKeySequence(Qt::Key_Escape), this, CancelButton, &QPushButton::click,
                Qt::WidgetWithChildrenShortcut);

  ScopeGrid->viewport()->installEventFilter(this);
  connect(ScopeGrid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int Section) {
    if (Section != kDescriptionCol)
      StretchDescription();
  });

  hide();
  FillScopeGrid();
}

bool TScopePicker::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == ScopeGrid->viewport() && Event->type() == QEvent::Resize)
    StretchDescription();
  return TRectangle::eventFilter(Watched, Event);
}

void TScopePicker::StretchDescription() {
  const int Left = ScopeGrid->viewport()->width() - ScopeGrid->columnWidth(kCheckCol) -
                   ScopeGrid->columnWidth(kScopeCol);
  ScopeGrid->setColumnWidth(kDescriptionCol, qMax(407, Left));
}

void TScopePicker::FillScopeGrid() {
  ScopeGrid->setRowCount(kScopeCount);
  for (int I = 0; I < kScopeCount; ++I) {
    ScopeGrid->setItem(I, kCheckCol, new QTableWidgetItem(QStringLiteral("false")));
    // The names are the service's: one typed over would go into the scopes field as it stands.
    for (const auto& [Col, Text] : {std::pair{kScopeCol, kScopes[I].Name},
                                    std::pair{kDescriptionCol, kScopes[I].Description}}) {
      auto* Item = new QTableWidgetItem(QString::fromUtf8(Text));
      Item->setFlags(Item->flags() & ~Qt::ItemIsEditable);
      ScopeGrid->setItem(I, Col, Item);
    }
  }
}

void TScopePicker::Open(const QString& Scopes) {
  const QStringList Words = Scopes.isEmpty() ? QStringList() : Scopes.split(QLatin1Char(' '));
  const QLocale Locale;
  QStringList Lowered;
  for (const QString& W : Words)
    Lowered << Locale.toLower(W);
  const int Rows = ScopeGrid->rowCount();
  for (int R = 0; R < Rows; ++R) {
    const bool Ticked = Lowered.contains(Locale.toLower(CellText(ScopeGrid, R, kScopeCol)));
    SetCellText(ScopeGrid, R, kCheckCol, Ticked ? QStringLiteral("true") : QStringLiteral("false"));
  }
  show();
  // The keys go to the grid (space ticks, Enter applies), not to the controls under the panel.
  ScopeGrid->setCurrentCell(0, kCheckCol);
  ScopeGrid->setFocus();
}

QString TScopePicker::TickedScopes() const {
  QString Scopes;
  const int Rows = ScopeGrid->rowCount();
  for (int R = 0; R < Rows; ++R)
    if (SameTextAscii(CellText(ScopeGrid, R, kCheckCol), "true"))
      Scopes += CellText(ScopeGrid, R, kScopeCol) + QLatin1Char(' ');
  return TrimControls(Scopes);
}

}  // namespace quillot2::desktop
