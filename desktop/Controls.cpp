#include "Controls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>

#include "FormBuilder.h"

namespace quillot2::desktop {

TRectangle::TRectangle(QWidget* Parent, QColor Fill, QColor Stroke, qreal Opacity)
    : QWidget(Parent), FFill(Fill), FStroke(Stroke), FOpacity(Opacity) {}

void TRectangle::paintEvent(QPaintEvent*) {
  QPainter P(this);
  P.setOpacity(FOpacity);
  P.fillRect(rect(), FFill);
  if (FStroke.isValid()) {
    P.setPen(QPen(FStroke, 1));
    P.setBrush(Qt::NoBrush);
    P.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

TWrapLine::TWrapLine(QWidget* Parent) : QLabel(Parent) {
  setWordWrap(true);
  setTextFormat(Qt::PlainText);
}

QSize TWrapLine::minimumSizeHint() const {
  QSize Least = QLabel::minimumSizeHint();
  // Only a line on view has been given its width; one on a hidden page still has a width of its
  // own making, on which its text would take many lines.
  if (isVisible() && width() > 0 && !text().isEmpty())
    Least.setHeight(qMax(Least.height(), heightForWidth(width())));
  return Least;
}

void TWrapLine::resizeEvent(QResizeEvent* Event) {
  QLabel::resizeEvent(Event);
  // Another width, another number of lines.
  if (Event->size().width() != Event->oldSize().width())
    updateGeometry();
}

void TWrapLine::showEvent(QShowEvent* Event) {
  QLabel::showEvent(Event);
  updateGeometry();
}

TCircle::TCircle(QWidget* Parent, QColor Fill) : QWidget(Parent), FFill(Fill) {
  setFixedSize(16, 16);
}

void TCircle::SetFillColor(QColor Fill) {
  FFill = Fill;
  update();
}

void TCircle::SetBlocked(const QString& Why) {
  if (Why == FBlockedWhy)
    return;
  FBlockedWhy = Why;
  setToolTip(Why);
  update();
}

void TCircle::paintEvent(QPaintEvent*) {
  QPainter P(this);
  P.setRenderHint(QPainter::Antialiasing);
  P.setPen(Qt::NoPen);
  P.setBrush(FFill);
  P.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  if (Blocked()) {
    P.setPen(QPen(kFailureText, 3));
    P.setBrush(Qt::NoBrush);
    P.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
  }
}

TButtonEdit::TButtonEdit(QWidget* Parent) : QLineEdit(Parent) {}

QToolButton* TButtonEdit::AddButton(const QString& ObjectName, const QString& Text, int Width) {
  auto* B = new QToolButton(this);
  B->setObjectName(ObjectName);
  B->setText(Text);
  B->setCursor(Qt::ArrowCursor);
  B->setFocusPolicy(Qt::NoFocus);
  B->setFixedWidth(Width);
  FButtons.append(B);
  PlaceButtons();
  return B;
}

void TButtonEdit::resizeEvent(QResizeEvent* Event) {
  QLineEdit::resizeEvent(Event);
  PlaceButtons();
}

void TButtonEdit::PlaceButtons() {
  int Right = width() - 1;
  int Total = 0;
  const int H = qMax(0, height() - 2);
  for (QToolButton* B : FButtons) {
    Right -= B->width();
    B->setGeometry(Right, 1, B->width(), H);
    Total += B->width();
  }
  setTextMargins(0, 0, Total, 0);
}

TImageView::TImageView(QWidget* Parent) : QWidget(Parent) {}

void TImageView::SetPicture(const QImage& Picture) {
  FPicture = Picture;
  FNote.clear();
  update();
}

void TImageView::SetNote(const QString& Note) {
  FPicture = QImage();
  FNote = Note;
  update();
}

void TImageView::Clear() {
  FPicture = QImage();
  FNote.clear();
  update();
}

QRect TImageView::PictureRect() const {
  if (FPicture.isNull())
    return {};
  QSize S = FPicture.size().scaled(size(), Qt::KeepAspectRatio);
  return QRect(QPoint((width() - S.width()) / 2, (height() - S.height()) / 2), S);
}

void TImageView::paintEvent(QPaintEvent*) {
  QPainter P(this);
  // A light frame shows where a picture will go while there is none.
  P.setPen(QColor(0xD3, 0xD3, 0xD3));
  P.drawRect(rect().adjusted(0, 0, -1, -1));
  if (FPicture.isNull()) {
    P.setPen(palette().color(QPalette::PlaceholderText));
    P.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, FNote);
    return;
  }
  P.setRenderHint(QPainter::SmoothPixmapTransform);
  P.drawImage(PictureRect(), FPicture);
}

namespace {

class TFixedTabBar : public QTabBar {
 public:
  TFixedTabBar(QWidget* Parent, QSize TabSize) : QTabBar(Parent), FTabSize(TabSize) {
    setExpanding(false);
    setElideMode(Qt::ElideRight);
  }

 protected:
  QSize tabSizeHint(int) const override { return FTabSize; }
  QSize minimumTabSizeHint(int) const override { return FTabSize; }

 private:
  QSize FTabSize;
};

}  // namespace

TTabControl::TTabControl(QWidget* Parent, QSize TabSize) : QTabWidget(Parent) {
  auto* Bar = new TFixedTabBar(this, TabSize);
  // The captions were laid out for a narrower font than most Linux desktops use; one pixel less
  // keeps "API 2.0 authentication" whole in its 150-wide tab.
  QFont F = Bar->font();
  if (F.pixelSize() > 0)
    F.setPixelSize(F.pixelSize() - 1);
  else
    F.setPointSizeF(F.pointSizeF() - 1);
  Bar->setFont(F);
  setTabBar(Bar);
  setDocumentMode(true);
}

bool TCheckColumnDelegate::IsTicked(const QString& CellText) {
  return CellText.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

namespace {

QRect CheckRect(const QStyleOptionViewItem& Option) {
  const QStyle* S = Option.widget ? Option.widget->style() : QApplication::style();
  QStyleOptionButton B;
  QRect Box = S->subElementRect(QStyle::SE_CheckBoxIndicator, &B, Option.widget);
  Box.moveCenter(Option.rect.center());
  return Box;
}

}  // namespace

void TCheckColumnDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                                 const QModelIndex& Index) const {
  QStyleOptionViewItem Opt(Option);
  initStyleOption(&Opt, Index);
  const bool Ticked = IsTicked(Index.data(Qt::DisplayRole).toString());
  Opt.text.clear();
  const QStyle* S = Opt.widget ? Opt.widget->style() : QApplication::style();
  S->drawControl(QStyle::CE_ItemViewItem, &Opt, Painter, Opt.widget);
  QStyleOptionButton Box;
  Box.rect = CheckRect(Option);
  Box.state = QStyle::State_Enabled | (Ticked ? QStyle::State_On : QStyle::State_Off);
  S->drawControl(QStyle::CE_CheckBox, &Box, Painter, Opt.widget);
}

bool TCheckColumnDelegate::editorEvent(QEvent* Event, QAbstractItemModel* Model,
                                       const QStyleOptionViewItem& Option,
                                       const QModelIndex& Index) {
  bool Toggle = false;
  if (Event->type() == QEvent::MouseButtonRelease) {
    auto* M = static_cast<QMouseEvent*>(Event);
    Toggle = M->button() == Qt::LeftButton && Option.rect.contains(M->position().toPoint());
  } else if (Event->type() == QEvent::MouseButtonDblClick) {
    return true;  // a double click must not open a text editor on the check cell
  } else if (Event->type() == QEvent::KeyPress) {
    auto* K = static_cast<QKeyEvent*>(Event);
    Toggle = K->key() == Qt::Key_Space || K->key() == Qt::Key_Select;
  }
  if (!Toggle)
    return QStyledItemDelegate::editorEvent(Event, Model, Option, Index);
  const bool Ticked = IsTicked(Index.data(Qt::DisplayRole).toString());
  return Model->setData(Index, Ticked ? QStringLiteral("false") : QStringLiteral("true"),
                        Qt::EditRole);
}

namespace {

QPixmap NewIconPixmap() {
  QPixmap P(32, 32);
  P.fill(Qt::transparent);
  return P;
}

}  // namespace

QIcon CameraIcon() {
  QPixmap Pix = NewIconPixmap();
  QPainter P(&Pix);
  P.setRenderHint(QPainter::Antialiasing);
  P.setPen(QPen(QColor(0x40, 0x40, 0x40), 2));
  P.setBrush(QColor(0x70, 0x70, 0x70));
  P.drawRoundedRect(QRectF(3, 9, 26, 18), 3, 3);
  P.drawRect(QRectF(11, 5, 10, 4));
  P.setBrush(QColor(0xE8, 0xE8, 0xE8));
  P.drawEllipse(QPointF(16, 18), 6, 6);
  P.end();
  return QIcon(Pix);
}

QIcon CrossIcon() {
  QPixmap Pix = NewIconPixmap();
  QPainter P(&Pix);
  P.setRenderHint(QPainter::Antialiasing);
  P.setPen(QPen(QColor(0x50, 0x50, 0x50), 3, Qt::SolidLine, Qt::RoundCap));
  P.drawLine(QPointF(9, 9), QPointF(23, 23));
  P.drawLine(QPointF(23, 9), QPointF(9, 23));
  P.end();
  return QIcon(Pix);
}

QIcon RefreshIcon() {
  QPixmap Pix = NewIconPixmap();
  QPainter P(&Pix);
  P.setRenderHint(QPainter::Antialiasing);
  P.setPen(QPen(QColor(0x40, 0x40, 0x40), 3, Qt::SolidLine, Qt::RoundCap));
  P.drawArc(QRectF(7, 7, 18, 18), 60 * 16, 290 * 16);
  QPainterPath Head;
  Head.moveTo(18, 3);
  Head.lineTo(25, 8);
  Head.lineTo(18, 12);
  Head.closeSubpath();
  P.setBrush(QColor(0x40, 0x40, 0x40));
  P.setPen(Qt::NoPen);
  P.drawPath(Head);
  P.end();
  return QIcon(Pix);
}

}  // namespace quillot2::desktop
