// The addresses the user types into the main window ("Show" beside the redirect URL, "Navigate"
// on the tools tab) before the browser window opens them.
#pragma once

#include <QString>
#include <optional>

namespace quillot2::desktop {

// The address that "Navigate" and "Show" open for the text the user typed: the text itself when it
// names its scheme, "https://" + the text for a bare host ("example.com/path", "localhost:8080"),
// "" for the empty text (which closes the browser window); std::nullopt for text that is no
// address (blanks inside, no host, a bare word that names no host).
std::optional<QString> NavigableAddress(const QString& Typed);

// The failure to show for typed text that NavigableAddress refuses.
QString NoAddress(const QString& Typed);

}  // namespace quillot2::desktop
