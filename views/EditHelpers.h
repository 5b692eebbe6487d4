#pragma once
// Pure pieces of the journal entry dialog: the time texts of its two time fields and its
// duration, and the history of the last nine entry texts with its stored form. No widgets.
#include "base/DateTimeBase.h"

#include <QString>

#include <array>
#include <optional>

// A time field's text ("8:30", "08:30", "24:00") as a fraction of the day; nothing for a text
// that is no time of day (hours above 24, minutes above 59, 24 with minutes, blanks).
std::optional<TDateTime> ParseEditTime(const QString &Text);

// The duration of a day fraction as "HH:MM", or with IndustrieMinutes as decimal hours with
// two decimals and the locale's separator ("08.50"); a full day is "24:00" or "24.00".
QString EditDurationText(bool IndustrieMinutes, TDateTime Duration);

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
