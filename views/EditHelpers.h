#pragma once
// Pure pieces of the journal entry dialog: the time texts of its two time fields and its
// duration. The history of the last nine texts, which the expense dialog keeps too, is in
// dialogs/EditHistory.h. No widgets.
#include "base/DateTimeBase.h"
#include "dialogs/EditHistory.h"

#include <QString>

#include <optional>

// A time field's text ("8:30", "08:30", "24:00") as a fraction of the day; nothing for a text
// that is no time of day (hours above 24, minutes above 59, 24 with minutes, blanks).
std::optional<TDateTime> ParseEditTime(const QString &Text);

// The duration of a day fraction as "HH:MM", or with IndustrieMinutes as decimal hours with
// two decimals and the locale's separator ("08.50"); a full day is "24:00" or "24.00".
QString EditDurationText(bool IndustrieMinutes, TDateTime Duration);
