#pragma once
// Formats a text with arguments the way the program's messages are written: "%s" takes a text,
// "%d" an integer, "%f" a number, "%x" an integer in hex, "%%" is a percent sign; an optional
// "-", width and ".precision" may stand between "%" and the letter ("%6d", "%4.2f").
// A specifier without a fitting argument is a programming error and throws EFormatError.
#include <QString>

#include <initializer_list>
#include <stdexcept>

class EFormatError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class TFormatArg {
public:
    enum Kind { Text, Integer, Number };
    TFormatArg(const QString &v) : fKind(Text), fText(v) {}
    TFormatArg(const char *v) : fKind(Text), fText(QString::fromUtf8(v)) {}
    TFormatArg(int v) : fKind(Integer), fInt(v) {}
    TFormatArg(unsigned v) : fKind(Integer), fInt(v) {}
    TFormatArg(long v) : fKind(Integer), fInt(v) {}
    TFormatArg(long long v) : fKind(Integer), fInt(v) {}
    TFormatArg(double v) : fKind(Number), fNumber(v) {}

    Kind kind() const { return fKind; }
    const QString &text() const { return fText; }
    qint64 integer() const { return fInt; }
    double number() const { return fNumber; }

private:
    Kind fKind;
    QString fText;
    qint64 fInt = 0;
    double fNumber = 0;
};

// Numbers use the full stop as decimal separator, whatever the locale.
QString FormatText(const QString &format, std::initializer_list<TFormatArg> args);
