#pragma once
// A process-wide nesting counter for long operations. Start opens a section, Ende closes it;
// the marks (Lap, Log) are kept in the code as documentation and write nothing.
#include <QString>

class TProfiler {
public:
    static void Start(const QString &ProcName, const QString &Params = QString());
    static void Ende(const QString &Txt = QString());
    static void Lap(const QString &Txt);
    static void Log(const QString &Txt);
    // Two blanks per open section.
    static QString IndentStr();
    static int Depth();
};

// Opens a section for the lifetime of a scope, so every path out of it closes the section.
class TProfilerScope {
public:
    explicit TProfilerScope(const QString &ProcName, const QString &Params = QString())
        : fName(ProcName)
    {
        TProfiler::Start(ProcName, Params);
    }
    ~TProfilerScope() { TProfiler::Ende(fName); }
    TProfilerScope(const TProfilerScope &) = delete;
    TProfilerScope &operator=(const TProfilerScope &) = delete;

private:
    QString fName;
};
