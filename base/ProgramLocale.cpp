/*
 * Decides by language alone, so a German system locale keeps its own country's formats.
 */
#include "base/ProgramLocale.h"

QLocale ProgramLocale(const QLocale &System)
{
    if (System.language() == QLocale::German)
        return System;
    return QLocale(QLocale::German, QLocale::Switzerland);
}

void UseProgramLocale() { QLocale::setDefault(ProgramLocale(QLocale::system())); }
