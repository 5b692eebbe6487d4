#pragma once
// The vocabulary of a debug line: which program of the family wrote it and of which class it is,
// each with its one-character code and its name.
#include <QChar>
#include <QString>

#include <stdexcept>

// Code = the digit of the ordinal.
enum TAppType { atUndef, atHLService, atWinClient, atDBMaintain, atLogger, atTestApp };

// Codes "H", "I", "W", "E".
enum TClassType { ctHint, ctInfo, ctWarn, ctError };

class TGlobalHelperException : public std::runtime_error {
public:
    explicit TGlobalHelperException(const QString &msg) : std::runtime_error(msg.toStdString()) {}
};

class TGlobalHelper {
public:
    // "0".."5"; any other character raises "Unknown debug app id:" and the character.
    static TAppType AppIdToType(QChar Id);
    static QChar AppTypeToId(TAppType AppType);
    // "UNDEF?", "HLService", "WinClient", "DBMaintain", "Logger", "TestApp".
    static QString AppTypeToString(TAppType AppType);

    // "H", "I", "W", "E"; any other character raises "Unknown debug class id:" and the character.
    static TClassType ClassIdToType(QChar Id);
    // "?" for a value outside the four.
    static QChar ClassTypeToId(TClassType Cl);
    // "Hint", "Info", "Warn", "Error".
    static QString ClassToString(TClassType Cl);
    static QString ClassIdToString(QChar Id);
};
