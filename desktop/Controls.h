// Small controls that the windows are built from where Qt has no ready-made one: plain filled
// rectangles and circles, a single-line edit with buttons inside its right end, a picture preview
// that keeps the picture's proportions, a tab control with fixed tab sizes and the check column
// of a string grid whose cells hold the texts "true" and "false".
#pragma once

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QWidget>

class QToolButton;

namespace quillot2::desktop {

// A rectangle filled with one colour, with an optional one-pixel outline, drawn at a given
// opacity (its children are drawn normally).
class TRectangle : public QWidget {
  Q_OBJECT
 public:
  explicit TRectangle(QWidget* Parent, QColor Fill, QColor Stroke = QColor(), qreal Opacity = 1.0);

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  QColor FFill;
  QColor FStroke;  // invalid: no outline
  qreal FOpacity;
};

// A word-wrapped line of text whose smallest height is that of its text at its present width, so
// that the layouts (and with them the window's smallest size) make room for every line it wraps
// into instead of laying the controls around it over each other.
class TWrapLine : public QLabel {
  Q_OBJECT
 public:
  explicit TWrapLine(QWidget* Parent);
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
};

// A filled circle without outline: the step indicators. A step that cannot start is marked by a
// red ring around its fill, and its tool tip says why.
class TCircle : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QColor fillColor READ FillColor WRITE SetFillColor)
  Q_PROPERTY(bool blocked READ Blocked)
 public:
  explicit TCircle(QWidget* Parent, QColor Fill);
  QColor FillColor() const { return FFill; }
  void SetFillColor(QColor Fill);
  // Why the step cannot start; "" when it can.
  void SetBlocked(const QString& Why);
  bool Blocked() const { return !FBlockedWhy.isEmpty(); }
  QSize sizeHint() const override { return {16, 16}; }

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  QColor FFill;
  QString FBlockedWhy;
};

// A single-line edit with buttons inside it at its right end; the text never runs under them.
class TButtonEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TButtonEdit(QWidget* Parent);
  // Adds a button left of the ones already added (the first added sits at the right end).
  QToolButton* AddButton(const QString& ObjectName, const QString& Text, int Width);

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void PlaceButtons();
  QList<QToolButton*> FButtons;
};

// Shows a picture scaled to fit inside the control with its proportions kept, centred; or, in
// place of a picture, a line of text (a file that has none to show, such as a video).
class TImageView : public QWidget {
  Q_OBJECT
 public:
  explicit TImageView(QWidget* Parent);
  const QImage& Picture() const { return FPicture; }
  const QString& Note() const { return FNote; }
  // Each replaces what was shown.
  void SetPicture(const QImage& Picture);
  void SetNote(const QString& Note);
  void Clear();
  // The rectangle the picture is drawn into (empty without a picture).
  QRect PictureRect() const;

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  QImage FPicture;
  QString FNote;
};

// A progress bar that shows a text of its own, taken as it stands (QProgressBar's format would
// read "%p" and the like inside a file name).
class TProgressLine : public QProgressBar {
  Q_OBJECT
 public:
  using QProgressBar::QProgressBar;
  QString text() const override { return FText; }
  void SetText(const QString& Text) {
    FText = Text;
    update();
  }

 private:
  QString FText;
};

// A tab control whose tabs all have one fixed size.
class TTabControl : public QTabWidget {
  Q_OBJECT
 public:
  TTabControl(QWidget* Parent, QSize TabSize);
};

// The check column of a grid: the cell's text is "true" or "false" (any letter case counts when
// read); it is drawn as a centred check box and a click or the space key toggles it.
class TCheckColumnDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  static bool IsTicked(const QString& CellText);
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
             const QModelIndex& Index) const override;
  QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override {
    return nullptr;
  }
  bool editorEvent(QEvent* Event, QAbstractItemModel* Model, const QStyleOptionViewItem& Option,
                   const QModelIndex& Index) override;
};

// Icons drawn here so that the program needs no icon theme.
QIcon CameraIcon();
QIcon CrossIcon();
QIcon RefreshIcon();

}  // namespace quillot2::desktop
