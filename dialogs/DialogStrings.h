#pragma once
// The German texts of the windows in this folder that have no string table of their own.
#include <QString>

namespace DialogText {

// Cost-unit picker
inline const QString PopupSearchTitle = QStringLiteral("Suche Text in Kostenstellenbaum");
inline const QString PopupSearchPrompt = QStringLiteral("Text");
inline const QString PopupNotFound = QStringLiteral("Text nicht gefunden");

} // namespace DialogText
