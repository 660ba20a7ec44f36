#include "Addresses.h"

#include <QUrl>

namespace quillot2::desktop {

std::optional<QString> NavigableAddress(const QString& Typed) {
  const QString Text = Typed.trimmed();
  if (Text.isEmpty())
    return QString();
  for (QChar C : Text)
    if (C.isSpace())
      return std::nullopt;
  if (Text.startsWith(QLatin1String("about:"), Qt::CaseInsensitive))
    return Text;
  const bool HasScheme = Text.contains(QLatin1String("://"));
  const QString Address = HasScheme ? Text : QStringLiteral("https://") + Text;
  const QUrl Url(Address, QUrl::StrictMode);
  if (!Url.isValid() || Url.host().isEmpty())
    return std::nullopt;
  // A bare word ("hello") is taken for a typo, not a host: a host has a dot, is an IP address
  // (IPv6 in brackets) or is the local machine.
  const QString Host = Url.host();
  if (!HasScheme && !Host.contains(QLatin1Char('.')) && !Host.contains(QLatin1Char(':')) &&
      Host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
    return std::nullopt;
  return Address;
}

QString NoAddress(const QString& Typed) {
  return QStringLiteral("\"%1\" is no address").arg(Typed.trimmed());
}

}  // namespace quillot2::desktop
