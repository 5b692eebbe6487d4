/*
 * Answers registry-style queries from an ini file in which each key is a section. OpenKeyReadOnly
 * finds the section and remembers its name; the value methods then read from it until CloseKey.
 * The file is read afresh for each query, so changes on disk show up at once.
 */
#include "platform/Registry.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace {

// All section names of the file, as written.
QStringList sectionNames(const QString &fileName)
{
    // TIniFile offers no list of its sections, so the headings are collected here.
    QStringList names;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return names;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')))
            names << line.mid(1, line.size() - 2).trimmed();
    }
    return names;
}

} // namespace

TRegistry::TRegistry() = default;

QString TRegistry::FileName()
{
    return QDir(HLPaths::ConfigFolder()).filePath(QStringLiteral("HoralogRegistry.ini"));
}

namespace {

QString normalise(const QString &Key)
{
    // "\Software\App\" becomes "Software\App"; inner backslashes stay.
    QString k = Key.trimmed();
    while (k.startsWith(QLatin1Char('\\')))
        k.remove(0, 1);
    while (k.endsWith(QLatin1Char('\\')))
        k.chop(1);
    return k;
}

} // namespace

QString TRegistry::sectionOf(const QString &Key)
{
    const QString key = normalise(Key);
    // An empty result stands for "not found", so an empty key cannot be looked up.
    if (key.isEmpty())
        return QString();
    for (const QString &name : sectionNames(FileName()))
        if (normalise(name).compare(key, Qt::CaseInsensitive) == 0)
            return name;
    return QString();
}

bool TRegistry::KeyExists(const QString &Key) const { return !sectionOf(Key).isEmpty(); }

bool TRegistry::OpenKeyReadOnly(const QString &Key)
{
    const QString section = sectionOf(Key);
    // A failed open leaves a previously opened key open.
    if (section.isEmpty())
        return false;
    fSection = section;
    fOpen = true;
    return true;
}

void TRegistry::CloseKey()
{
    fSection.clear();
    fOpen = false;
}

bool TRegistry::ValueExists(const QString &Name) const
{
    return fOpen && TIniFile(FileName()).ValueExists(fSection, Name);
}

QString TRegistry::ReadString(const QString &Name) const
{
    if (!fOpen)
        return QString();
    return TIniFile(FileName()).ReadString(fSection, Name);
}

int TRegistry::ReadInteger(const QString &Name, int Default) const
{
    bool ok = false;
    // With no open key or no such value the text is empty, the conversion fails and Default is
    // returned.
    const int v = ReadString(Name).trimmed().toInt(&ok);
    return ok ? v : Default;
}
