#pragma once
// A small Windows-style ini reader/writer. QSettings cannot write a section whose name is
// empty, and "Horalog.ini" keeps all its keys in exactly such a section ("[]").
#include <QString>
#include <QStringList>

class QTextStream;
#include <vector>

class TIniFile {
public:
    explicit TIniFile(const QString &fileName);
    // An ini text already read (for files in another encoding than UTF-8); not tied to a file,
    // UpdateFile writes nothing.
    static TIniFile FromText(const QString &text);

    const QString &FileName() const { return fFileName; }

    // Section and key names compare case-insensitively, as Windows profile files do.
    QString ReadString(const QString &section, const QString &key, const QString &def = QString()) const;
    bool ReadBool(const QString &section, const QString &key, bool def = false) const;
    int ReadInteger(const QString &section, const QString &key, int def = 0) const;
    bool ValueExists(const QString &section, const QString &key) const;
    QStringList ReadSection(const QString &section) const;

    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteBool(const QString &section, const QString &key, bool value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void DeleteKey(const QString &section, const QString &key);

    // Writes the file at once (creating its folder); false when it cannot be written.
    bool UpdateFile();

private:
    struct Entry { QString key, value; };
    struct Section { QString name; std::vector<Entry> entries; };
    TIniFile() = default;
    void load();
    void parse(QTextStream &in);
    const Section *findSection(const QString &name) const;
    Section &sectionFor(const QString &name);

    QString fFileName;
    std::vector<Section> fSections;
};
