// Texts between the client, whose texts are std::string holding UTF-8, and the windows (QString).
#pragma once

#include <QString>
#include <string>

namespace quillot2::desktop {

inline QString Q(const std::string& Text) {
  return QString::fromStdString(Text);
}

inline std::string S(const QString& Text) {
  return Text.toStdString();
}

}  // namespace quillot2::desktop
