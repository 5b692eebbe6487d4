#pragma once
// The comma text of a list of texts, as the settings rows store lists ("Expenses.ForeignCurrency")
// and the person dialog stores the street lines of an address (Pers.Address1): items joined by
// ",", an item quoted with '"' (a quote inside doubled) when it contains a blank, a control
// character, a comma or a quote. Reading also takes blanks between unquoted items as separators,
// skips blanks around separators, and a comma as the very last character adds an empty last item, so every text
// written here reads back as the same list.
#include <QString>
#include <QStringList>

QString ListToCommaText(const QStringList &Items);
QStringList CommaTextToList(const QString &Text);
