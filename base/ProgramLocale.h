#pragma once
// The locale of the program's dates, numbers, month names and currency. The program speaks
// German: a German system locale (de_DE, de_AT, de_CH, ...) is kept, any other one (C.UTF-8 of a
// fresh machine, en_US, fr_CH, ...) gives way to Swiss German.
#include <QLocale>

// The locale for a system locale.
QLocale ProgramLocale(const QLocale &System);
// Makes ProgramLocale(QLocale::system()) the default locale of the process. Called by both
// programs before their first window.
void UseProgramLocale();
