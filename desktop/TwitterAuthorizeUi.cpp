#include "TwitterAuthorizeUi.h"

#include <QToolButton>
#include <QVBoxLayout>

#include "Controls.h"
#include "ScopePicker.h"

namespace quillot2::desktop {

void TTwitterAuthorizeUi::SetupUi(QWidget* Form, const QString& WebHost) {
  auto* Root = new QVBoxLayout(Form);
  Root->setContentsMargins(0, 0, 0, 0);
  TabControl1 = new TTabControl(Form, QSize(150, 24));
  TabControl1->setObjectName(QStringLiteral("TabControl1"));
  Root->addWidget(TabControl1);

  BuildSetTokensTab();
  BuildApi11Tab();
  BuildApi20Tab(WebHost);
  BuildToolsTab(WebHost);

  // The picker lies over the tabs; the form keeps it as large as itself.
  Rectangle12 = new TScopePicker(Form);
  Rectangle12->setGeometry(Form->rect());
  Rectangle12->raise();

  SpeedButton1 = new QToolButton(Form);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setIcon(CameraIcon());
  SpeedButton1->setIconSize(QSize(17, 17));
  SpeedButton1->setAutoRaise(true);
  SpeedButton1->setFixedSize(24, 24);
  SpeedButton1->setToolTip(QStringLiteral("Screenshot"));
  SpeedButton1->raise();
}

}  // namespace quillot2::desktop
