// The media files of a post as the "Tools" tab's file field holds them: paths separated by ";",
// each one that holds a ";" or a quotation mark, or begins or ends with a blank, written in
// quotation marks with its own quotation marks doubled ("a;b.png" becomes "\"a;b.png\""). So any
// path the Open dialog gives comes back whole, and a single typed path needs nothing more.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace quillot2::desktop {

// The field's text for Paths, in order.
QString JoinMediaPaths(const QStringList& Paths);

// The paths of Text, in order, blanks around each dropped, empty ones skipped; nothing, and the
// reason in Why, when a quotation mark is not closed or text follows a closing one.
std::optional<QStringList> SplitMediaPaths(const QString& Text, QString& Why);

}  // namespace quillot2::desktop
