// The cloud backup's local work on the benchmark database file: building the archive (without
// and with the account's key), unpacking it, and the check a restored file passes before it
// replaces the database; the zip, unzip and openssl tools on the same file in the same run for
// comparison. Counters: the database file's size and this process's peak memory above what it
// held before (the tools' memory is their own).
#include "base/WinCrypto.h"
#include "base/ZipCryptor.h"
#include "bench/BenchDatabase.h"
#include "bench/BenchMemory.h"
#include "data/MainData.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QString gDatabase;        // the benchmark database file
QTemporaryDir *gDir = nullptr;
// Key and vector of the keyed runs (AES-256).
const QByteArray Key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
const QByteArray IV = QByteArray::fromHex("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");

QString Path(const char *Name) { return gDir->path() + QLatin1Char('/') + QLatin1String(Name); }

void Run(const QString &Program, const QStringList &Args)
{
    QProcess p;
    p.start(Program, Args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(Program), p.readAllStandardError().constData());
}

void Counters(benchmark::State &State, qint64 Base)
{
    State.counters["db_MiB"] = double(QFileInfo(gDatabase).size()) / 1048576.0;
    State.counters["peak_MiB"] = BenchMemory::PeakMb(Base);
}

// The archive as a backup builds it, into memory as the upload takes it; with or without the
// key, whichever the AES helper holds.
void MeasureArchive(benchmark::State &State)
{
    qint64 base = 0, size = 0;
    for (auto _ : State) {
        State.PauseTiming();
        base = BenchMemory::StartPeak();
        State.ResumeTiming();
        QBuffer archive;
        archive.open(QIODevice::ReadWrite);
        TDataMain::WriteDBBackupArchive(gDatabase, archive);
        size = archive.size();
    }
    Counters(State, base);
    State.counters["archive_MiB"] = double(size) / 1048576.0;
}

void BM_BuildArchive(benchmark::State &State)
{
    MeasureArchive(State);
}
BENCHMARK(BM_BuildArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// `zip -P` at its default level on the same file.
void BM_ZipTool(benchmark::State &State)
{
    for (auto _ : State) {
        QFile::remove(Path("tool.zip"));
        Run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-j"), QStringLiteral("-P"), ArchivePassword(),
                                    Path("tool.zip"), gDatabase});
    }
}
BENCHMARK(BM_ZipTool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Unpacking a downloaded archive as a restore does.
void BM_UnpackArchive(benchmark::State &State)
{
    {
        QFile out(Path("backup.hldb"));
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        TDataMain::WriteDBBackupArchive(gDatabase, out);
    }
    qint64 base = 0;
    for (auto _ : State) {
        State.PauseTiming();
        QDir(Path("unpacked")).removeRecursively();
        QDir().mkpath(Path("unpacked"));
        base = BenchMemory::StartPeak();
        State.ResumeTiming();
        bool encrypted = false;
        benchmark::DoNotOptimize(TDataMain::ExtractDBBackupArchive(Path("backup.hldb"), Path("unpacked"), encrypted));
    }
    Counters(State, base);
}
BENCHMARK(BM_UnpackArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// `unzip -P` on the same archive.
void BM_UnzipTool(benchmark::State &State)
{
    for (auto _ : State) {
        State.PauseTiming();
        QDir(Path("unzipped")).removeRecursively();
        State.ResumeTiming();
        Run(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("-P"), ArchivePassword(),
                                      Path("backup.hldb"), QStringLiteral("-d"), Path("unzipped")});
    }
}
BENCHMARK(BM_UnzipTool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The check of a restored file alone (integrity check, tables, version, identifier).
void BM_RestoreValidation(benchmark::State &State)
{
    qint64 base = 0;
    QString refusal;
    for (auto _ : State) {
        State.PauseTiming();
        base = BenchMemory::StartPeak();
        State.ResumeTiming();
        refusal = TDataMain::CheckRestoredDatabase(gDatabase);
    }
    if (!refusal.isEmpty())
        State.SkipWithError(refusal.toUtf8().constData());
    Counters(State, base);
}
BENCHMARK(BM_RestoreValidation)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same archive with the account's key: the file is encrypted first. The process-wide AES
// helper keeps its key, so the keyed runs come last.
void BM_BuildArchiveWithKey(benchmark::State &State)
{
    TSymmetricCrypto::GetSingleton().SetKeyAndIV(QString::fromLatin1(Key.toBase64()) + QLatin1Char('#') +
                                                 QString::fromLatin1(IV.toBase64()));
    MeasureArchive(State);
}
BENCHMARK(BM_BuildArchiveWithKey)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// `openssl enc` and then `zip -P` on its output.
void BM_OpensslThenZipTool(benchmark::State &State)
{
    for (auto _ : State) {
        QFile::remove(Path("tool-key.zip"));
        Run(QStringLiteral("openssl"),
            {QStringLiteral("enc"), QStringLiteral("-aes-256-cbc"), QStringLiteral("-K"), QString::fromLatin1(Key.toHex()),
             QStringLiteral("-iv"), QString::fromLatin1(IV.toHex()), QStringLiteral("-in"), gDatabase,
             QStringLiteral("-out"), Path("Horalog.edb")});
        Run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-j"), QStringLiteral("-P"), ArchivePassword(),
                                    Path("tool-key.zip"), Path("Horalog.edb")});
    }
}
BENCHMARK(BM_OpensslThenZipTool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TBenchGeneration generated;
    gDatabase = BenchDatabase::CachedDatabase(&generated);
    QTemporaryDir dir(BenchDatabase::DataFolder() + QStringLiteral("/backup-XXXXXX"));
    gDir = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("database", gDatabase.toStdString());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
