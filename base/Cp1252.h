#pragma once
// Windows-1252, the ANSI code page the program's files and passwords were written in.
// Our own table, so the result never depends on the locale of the machine.
#include <QByteArray>
#include <QString>

// One byte per character; a character that Windows-1252 cannot show becomes "?".
// The five unassigned bytes 81, 8D, 8F, 90, 9D map to and from U+0081 ... U+009D, as on Windows.
QByteArray StrToCp1252(const QString &Text);
QString Cp1252ToStr(const QByteArray &Bytes);
