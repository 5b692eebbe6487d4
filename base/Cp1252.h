#pragma once
// Windows-1252, the ANSI code page the program's files and passwords were written in.
// Our own table, so the result never depends on the locale of the machine.
#include <QByteArray>
#include <QString>

// One byte per character; a character that Windows-1252 cannot show becomes "?".
// The five unassigned bytes 81, 8D, 8F, 90, 9D map to and from U+0081 ... U+009D, as on Windows.
QByteArray StrToCp1252(const QString &Text);
QString Cp1252ToStr(const QByteArray &Bytes);

// Whether Windows-1252 has a byte for the character.
bool IsCp1252Char(char32_t Character);
// Appends the bytes of Text to Out as StrToCp1252 makes them and returns how many characters
// became "?" (a character beyond the basic plane, written as two UTF-16 units, counts once).
qsizetype AppendCp1252(QByteArray &Out, QStringView Text);
