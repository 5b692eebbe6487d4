// An installation in a process of its own, for the tests that kill one: a data module on the
// given database file with the given system id, signed in by its own start of the
// synchronisation (service addresses from the environment). It reports on its standard output
// ("running" once signed in and started, "state N" for each state of the synchronisation,
// "booked N") and books journal entries on a line "book HOUR COUNT" of its standard input: COUNT
// entries of ten minutes from HOUR on, on 16 December 2024, for person 1 and cost unit 1.
#include "cloud/sync/CloudSynch.h"
#include "data/MainData.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

void Say(const QString &Line)
{
    std::printf("%s\n", Line.toUtf8().constData());
    std::fflush(stdout);
}

class TStates : public IMainFormRefresh {
public:
    void JournalUpdated(qint64) override {}
    void ExpenseUpdated(qint64) override {}
    void ReloadCostTree() override {}
    bool ReloadTreeView(qint64, qint64, int, const QString &) override { return true; }
    void ActualiseCostPos() override {}
    void ActualisePersPos() override {}
    void ActualiseDate() override {}
    void ActualiseAuditTrail() override {}
    void ChangedTimeFormat() override {}
    void UpdateSynchState(TSyncState State) override { Say(QStringLiteral("state %1").arg(int(State))); }
    qint64 PersonID() const override { return 1; }
    void SetPersonID(qint64) override {}
    TDateTime FirstDay() const override { return 45627.0; }
    TDateTime LastDay() const override { return 45658.0; }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: sync_probe <database> <system id> <e-mail> <password>\n");
        return 2;
    }
    TStates states;
    TDataMain dm;
    if (!dm.CheckDatabase(args[1]) || !dm.ConnectDB(false)) {
        std::fprintf(stderr, "%s\n", dm.LastCheckText().toUtf8().constData());
        return 1;
    }
    dm.SystemID = args[2];
    dm.CurrentUserName = QStringLiteral("ANNA");
    dm.SetMainForm(&states);
    TSyncPauses pauses;
    pauses.DisconnectedMs = 100;
    pauses.RetryFirstMs = 100;
    pauses.RetryLongestMs = 1000;
    dm.CloudSynchFactory = TCloudSynchThread::Factory(pauses);
    dm.StartCloudSync(args[3], args[4]);

    QTimer running;
    running.setInterval(20);
    QObject::connect(&running, &QTimer::timeout, [&] {
        if (dm.IsCloudSynchRunning()) {
            running.stop();
            Say(QStringLiteral("running"));
        }
    });
    running.start();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, static_cast<int>(n));
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QStringList words = QString::fromUtf8(pending.left(end)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            pending.remove(0, end + 1);
            if (words.size() == 3 && words[0] == QLatin1String("book")) {
                const int hour = words[1].toInt(), count = words[2].toInt();
                int booked = 0;
                for (int i = 0; i < count; ++i) {
                    const double start = (hour * 60 + i * 10) / 1440.0;
                    if (dm.InsertInJournal(1, 1, 45642.0, start, start + 10 / 1440.0,
                                           QStringLiteral("Probe %1").arg(i), QStringLiteral("ANNA"), 1, uaCloudSynch))
                        ++booked;
                }
                Say(QStringLiteral("booked %1").arg(booked));
            }
        }
    });
    return app.exec();
}
