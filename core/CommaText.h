#pragma once
// The "comma text" in which the person dialog stores the street lines of an address (column
// Pers.Address1): items separated by commas; an item with a blank, a comma or a double quote is
// enclosed in double quotes with inner quotes doubled. Reading follows the rules the stored
// texts were written for: outside quotes, blanks and control characters also end an item and
// are skipped around separators, and a comma at the very end adds an empty last item.
#include <QString>
#include <QStringList>

QStringList CommaTextToList(const QString &Text);
