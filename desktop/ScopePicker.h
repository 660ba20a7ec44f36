// The scope picker of the main window: a panel over the whole window with a grid of the OAuth 2.0
// scopes (a check column, the scope, its description) and "Apply" and "Cancel", which Enter and
// Escape press. It starts hidden; the window opens it from its scopes field and takes the ticked
// scopes back on "Apply". Only the ticks change: names and descriptions are read-only.
#pragma once

#include <QString>

#include "Controls.h"

class QPushButton;
class QTableWidget;

namespace quillot2::desktop {

class TScopePicker : public TRectangle {
  Q_OBJECT

 public:
  // One row of the grid.
  struct TScope {
    const char* Name;
    const char* Description;  // UTF-8
  };
  // The scopes offered, in grid order. A new scope is one row here.
  static const TScope kScopes[];
  static const int kScopeCount;

  explicit TScopePicker(QWidget* Parent);

  // Ticks the rows whose scope is one of the words of Scopes (separated by single blanks; any
  // letter case), clears the other ticks and shows the panel with the keyboard on the grid.
  void Open(const QString& Scopes);
  // The scopes of the rows whose check cell says "true" (any letter case), in grid order,
  // separated by one blank.
  QString TickedScopes() const;

  QTableWidget* ScopeGrid = nullptr;
  QPushButton* ApplyButton = nullptr;
  QPushButton* CancelButton = nullptr;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void FillScopeGrid();
  // The Description column takes the width the other columns leave, never less than its own.
  void StretchDescription();
};

}  // namespace quillot2::desktop
