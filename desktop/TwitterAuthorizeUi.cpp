#include "TwitterAuthorizeUi.h"

#include <QToolButton>
#include <QVBoxLayout>

#include "Controls.h"
#include "ScopePicker.h"

namespace quillot2::desktop {

void TTwitterAuthorizeUi::SetupUi(QWidget* Form, const QString& WebHost) {
  auto* Root = new QVBoxLayout(Form);
  Root->setContentsMargins(0, 0, 0, 0);
  Tabs = new TTabControl(Form, QSize(150, 24));
  Tabs->setObjectName(QStringLiteral("TabControl1"));
  Root->addWidget(Tabs);

  BuildSetTokensTab();
  BuildApi11Tab();
  BuildApi20Tab(WebHost);
  BuildToolsTab(WebHost);

  // The picker lies over the tabs; the form keeps it as large as itself.
  ScopePickerPanel = new TScopePicker(Form);
  ScopePickerPanel->setGeometry(Form->rect());
  ScopePickerPanel->raise();

  ScreenshotButton = new QToolButton(Form);
  ScreenshotButton->setObjectName(QStringLiteral("SpeedButton1"));
  ScreenshotButton->setIcon(CameraIcon());
  ScreenshotButton->setIconSize(QSize(17, 17));
  ScreenshotButton->setAutoRaise(true);
  ScreenshotButton->setFixedSize(24, 24);
  ScreenshotButton->setToolTip(QStringLiteral("Screenshot"));
  ScreenshotButton->raise();
}

}  // namespace quillot2::desktop
