#pragma once
// The history of the last nine texts that the journal entry dialog and the expense dialog keep
// per user, most recently used first, with the captions of its menu and its stored form. Pure.
#include <QString>

#include <array>

constexpr int EditHistoryCount = 9;
using TEditHistory = std::array<QString, EditHistoryCount>;

// The caption of a history menu item: a text of 26 or more characters is cut to its first 23
// followed by ".."; line breaks and other characters below 32 show as blanks.
QString HistoryCaption(const QString &Text);

// Most recently used first: an empty text changes nothing; a text already remembered moves to
// the top; a new one goes to the top and the others move down to the first empty place (the
// ninth is dropped when none is empty). Returns whether the list changed.
bool AddToHistory(TEditHistory &History, const QString &Text);

// The stored form of one remembered text: its lines joined by "|", a line that holds "|" or a
// double quote enclosed in double quotes with the inner ones doubled. HistoryFromRow reads it.
QString HistoryToRow(const QString &Text);
QString HistoryFromRow(const QString &Row);
