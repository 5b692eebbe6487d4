#pragma once
// Helpers shared by the test suites.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <ostream>

// Lets GoogleTest print QStrings as text in its failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

class QWidget;

namespace TestSupport {

// Runs a program with an argument list and returns what it wrote to stdout (trimmed).
// exitCode receives the exit code, -1 when it could not be started.
QString Run(const QString &program, const QStringList &args, int *exitCode = nullptr,
            const QByteArray &input = QByteArray());

// Runs the sqlite3 command-line shell on a database file with one SQL text.
QString Sqlite(const QString &dbFile, const QString &sql);

// A fresh folder below the test process's private temporary folder.
QString NewTempDir();
// Where a test saves the pictures of its windows: HORALOG_SCREENSHOT_DIR when set, otherwise
// the build folder's "screenshots"; the folder is made when missing.
QString ScreenshotFolder();
QString ScreenshotPath(const QString &name);
// Every visible control of a window lies inside it and has the room it asks for.
void ExpectLaidOut(QWidget &window);

} // namespace TestSupport
