#pragma once
// Helpers of the service tests: a window stand-in that records what the step machine shows,
// databases made by the schema routine, folder snapshots and the independent hash check.
#include "service/ServiceSteps.h"
#include "tests/support/DatabaseFixtures.h"
#include "schema/Servicedb.h"
#include "tests/support/TestSupport.h"

#include <QAtomicInt>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace ServiceFixtures {

class FakeView : public IServiceView {
public:
    void LogLineAdded(const QString &Line) override { shownLines << Line; }
    void ProgressChanged(int Position, int Maximum, bool Error) override
    {
        position = Position;
        maximum = Maximum;
        error = Error;
    }
    void CaptionChanged(const QString &Caption) override { caption = Caption; }
    void ProcessMessages() override { ++pumps; }
    void SetBusy(bool Busy) override { busy = Busy; }
    void TimerChanged(bool Enabled, int IntervalMs) override
    {
        timerEnabled = Enabled;
        interval = IntervalMs;
    }
    void ShowMessage(const QString &Text) override { messages << Text; }
    void Quit() override { ++quits; }
    bool StartInstance(const QStringList &Arguments, qint64 *Pid) override
    {
        started << Arguments;
        if (Pid)
            *Pid = startedPid;
        return startSucceeds;
    }

    QStringList shownLines;
    QStringList messages;
    QString caption;
    QList<QStringList> started;
    qint64 startedPid = 0; // no process: the hand-over does not wait
    bool startSucceeds = true;
    int position = 0, maximum = 0, pumps = 0, quits = 0, interval = 0;
    bool error = false, busy = false, timerEnabled = false;
};

// Ticks until the program ends, a step stops, or the machine waits for something else (the
// timer is off). Counts ticks, never time.
inline int RunTicks(TServiceSteps &steps, FakeView &view, int maxTicks = 20)
{
    int ticks = 0;
    while (ticks < maxTicks && view.quits == 0 && !steps.Stopped() && steps.TimerEnabled()) {
        steps.Tick();
        ++ticks;
    }
    return ticks;
}

// A database as the schema routine makes it, with one marker row in Cat so that a test can
// tell files apart.
inline QString MakeDatabase(const QString &file, const QString &marker = QString(),
                            const QString &version = QStringLiteral("2.0"))
{
    return TestDb::MakeSchemaDatabase(file, version, marker);
}

using TestDb::FillJournal;
using TestDb::Integrity;
using TestDb::LeaveHotJournal;
using TestDb::Marker;
using TestDb::ReadText;
using TestDb::Sql;
using TestDb::WriteFile;

// Everything a test can see of a folder tree: names, sizes, times and content digests.
inline QString FolderSnapshot(const QString &folder) { return TestDb::FolderSnapshot(folder, true); }

// Checks a stored password hash with Python's own SHA-512/224, independent of our code:
// Base64(SHA-512/224(UTF-8 password + salt bytes)).
inline bool PythonHashMatches(const QString &password, const QString &saltB64, const QString &hashB64)
{
    const QString script = QStringLiteral(
        "import base64,hashlib,sys\n"
        "pw,salt,h=sys.argv[1],sys.argv[2],sys.argv[3]\n"
        "d=hashlib.new('sha512_224', pw.encode('utf-8')+base64.b64decode(salt)).digest()\n"
        "print('ok' if base64.b64encode(d).decode()==h else 'differs')\n");
    int exitCode = -1;
    const QString out = TestSupport::Run(QStringLiteral("python3"), {QStringLiteral("-c"), script, password, saltB64, hashB64},
                                         &exitCode);
    return exitCode == 0 && out == QLatin1String("ok");
}

// Removes every write permission of a folder (a read-only folder also for root's checks) and
// gives them back at the end of the scope.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString &folder) : fFolder(folder), fOld(QFile(folder).permissions())
    {
        QFile(folder).setPermissions(QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                     QFile::ReadOther | QFile::ExeOther);
    }
    ~ReadOnlyFolder() { QFile(fFolder).setPermissions(fOld); }

private:
    QString fFolder;
    QFile::Permissions fOld;
};

} // namespace ServiceFixtures
