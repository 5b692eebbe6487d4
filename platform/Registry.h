#pragma once
// Stands in for the current user's registry, read only. The first generation of the product
// kept its data folder and settings there; on Linux these values live in an ini file in the
// user's settings folder: a section per key path ("Software\Brandvik Business Solution\Hora Log"),
// an entry per value name. Key paths compare case-insensitively, as registry keys do.
#include <QString>

// The key under which the product's first generation (version 1.12) kept its data folder
// ("DBPath") and its settings (the subkeys "Calendar", "Printer", "Expenses").
inline const QString FirstGenerationKey = QStringLiteral("Software\\Brandvik Business Solution\\Hora Log");

class TRegistry {
public:
    TRegistry();

    // Full path of the ini file that holds the values.
    static QString FileName();

    // Opens a key (backslashes separate its parts; a leading one is ignored). False when the
    // key does not exist; the previous key stays open then.
    bool OpenKeyReadOnly(const QString &Key);
    void CloseKey();
    bool KeyExists(const QString &Key) const;

    bool ValueExists(const QString &Name) const;
    // Empty when the value or no key is open.
    QString ReadString(const QString &Name) const;
    // The value as integer; Default when missing or not a number.
    int ReadInteger(const QString &Name, int Default = 0) const;

private:
    // The section of the key as the file spells it; empty when there is none.
    static QString sectionOf(const QString &Key);
    QString fSection;
    bool fOpen = false;
};
