#include "MediaField.h"

namespace quillot2::desktop {

namespace {

constexpr QChar kSeparator = QLatin1Char(';');
constexpr QChar kQuote = QLatin1Char('"');

bool NeedsQuotes(const QString& Path) {
  return Path.contains(kSeparator) || Path.contains(kQuote) ||
         (!Path.isEmpty() && (Path.front().isSpace() || Path.back().isSpace()));
}

}  // namespace

QString JoinMediaPaths(const QStringList& Paths) {
  QStringList Written;
  for (QString Path : Paths) {
    if (NeedsQuotes(Path))
      Path = kQuote + Path.replace(kQuote, QStringLiteral("\"\"")) + kQuote;
    Written << Path;
  }
  return Written.join(QStringLiteral("; "));
}

std::optional<QStringList> SplitMediaPaths(const QString& Text, QString& Why) {
  QStringList Paths;
  qsizetype I = 0;
  const qsizetype N = Text.size();
  while (I < N) {
    while (I < N && Text[I].isSpace())
      ++I;
    QString Path;
    if (I < N && Text[I] == kQuote) {
      const qsizetype Start = I++;
      for (;;) {
        if (I == N) {
          Why = QStringLiteral(
                    "the quotation mark at character %1 of the file field is not "
                    "closed")
                    .arg(Start + 1);
          return std::nullopt;
        }
        if (Text[I] == kQuote) {
          if (I + 1 < N && Text[I + 1] == kQuote) {
            Path += kQuote;
            I += 2;
            continue;
          }
          ++I;
          break;
        }
        Path += Text[I++];
      }
      while (I < N && Text[I].isSpace())
        ++I;
      if (I < N && Text[I] != kSeparator) {
        Why = QStringLiteral(
                  "the file field holds text after the quoted path %1; separate the "
                  "files by \";\"")
                  .arg(Path);
        return std::nullopt;
      }
    } else {
      const qsizetype End = Text.indexOf(kSeparator, I);
      Path = Text.mid(I, End < 0 ? -1 : End - I).trimmed();
      I = End < 0 ? N : End;
    }
    ++I;  // past the separator
    if (!Path.isEmpty())
      Paths << Path;
  }
  return Paths;
}

}  // namespace quillot2::desktop
