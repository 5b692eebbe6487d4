/*
 * Holds an ini file in memory as a list of sections with their entries, in file order. The
 * constructor loads and parses it, reads search the lists, and a write or a successful delete
 * changes them and rewrites the whole file through UpdateFile. Changes made to the file by others
 * after loading are not seen. Only sections and entries are kept, so comment lines do not come
 * back when the file is written.
 */
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

TIniFile::TIniFile(const QString &fileName) : fFileName(fileName) { load(); }

void TIniFile::load()
{
    fSections.clear();
    QFile f(fFileName);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return; // a missing file reads as empty
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    parse(in);
}

TIniFile TIniFile::FromText(const QString &text)
{
    // The file name stays empty, which is how UpdateFile knows there is nothing to write to; the
    // Write methods then change memory only.
    TIniFile ini;
    QString copy = text;
    QTextStream in(&copy, QIODevice::ReadOnly);
    ini.parse(in);
    return ini;
}

void TIniFile::parse(QTextStream &in)
{
    // Points into fSections, which may move its elements when it grows. That happens only in
    // sectionFor below, whose result replaces the pointer at once.
    Section *current = nullptr;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // "[]" yields an empty name, a section like any other. A repeated heading continues
            // the first section of that name.
            current = &sectionFor(line.mid(1, line.size() - 2).trimmed());
            continue;
        }
        if (!current)
            continue; // keys outside every section are not ours
        // Only the first equals sign separates: "a=b=c" is key "a" with value "b=c".
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // For a key given twice the last value wins, at the place of the first.
        bool replaced = false;
        for (auto &e : current->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
                e.value = value;
                replaced = true;
                break;
            }
        if (!replaced)
            current->entries.push_back({key, value});
    }
}

const TIniFile::Section *TIniFile::findSection(const QString &name) const
{
    for (const auto &s : fSections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

// Adds the section if it is missing. The reference holds only until another section is added.
TIniFile::Section &TIniFile::sectionFor(const QString &name)
{
    for (auto &s : fSections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return s;
    fSections.push_back({name, {}});
    return fSections.back();
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    // An entry with an empty value returns that empty text, not def.
    if (const Section *s = findSection(section))
        for (const auto &e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return e.value;
    return def;
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const
{
    if (const Section *s = findSection(section))
        for (const auto &e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    // Any number other than 0 is true; text such as "yes" is no number and gives def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    const QString v = ReadString(section, key);
    bool ok = false;
    const int n = v.toInt(&ok);
    // Missing, empty, non-numeric and out-of-range values such as 3000000000 all give def.
    return ok ? n : def;
}

QStringList TIniFile::ReadSection(const QString &section) const
{
    QStringList keys;
    if (const Section *s = findSection(section))
        for (const auto &e : s->entries)
            keys << e.key;
    return keys;
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    // Line breaks would split the entry and hand the rest to the next reader as a key.
    QString clean = value;
    // Each character becomes one space, so a Windows line break leaves two.
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    Section &s = sectionFor(section);
    for (auto &e : s.entries)
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
            e.value = clean;
            UpdateFile();
            return;
        }
    s.entries.push_back({key, clean});
    UpdateFile();
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::DeleteKey(const QString &section, const QString &key)
{
    for (auto &s : fSections)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0) {
            for (auto it = s.entries.begin(); it != s.entries.end(); ++it)
                if (it->key.compare(key, Qt::CaseInsensitive) == 0) {
                    s.entries.erase(it);
                    UpdateFile();
                    // Leave at once, since erase has invalidated the iterator. If the key is not
                    // found the file is not rewritten.
                    return;
                }
        }
}

bool TIniFile::UpdateFile()
{
    if (fFileName.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(fFileName).absolutePath());
    // QSaveFile writes to a temporary file and commit puts it in place, so a failed write leaves
    // the old file as it was.
    QSaveFile f(fFileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&f);
    out.setEncoding(QStringConverter::Utf8);
    for (const auto &s : fSections) {
        out << '[' << s.name << "]\n";
        for (const auto &e : s.entries)
            out << e.key << '=' << e.value << '\n';
        // The blank line only separates sections for the eye; parse skips it.
        out << '\n';
    }
    // The stream buffers its text; without the flush, commit could finish a file that lacks the
    // end.
    out.flush();
    return f.commit();
}
