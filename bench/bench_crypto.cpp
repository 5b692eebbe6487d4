// Throughput and peak memory of the archive and AES helpers on one generated 200 MB file:
// the ZipCrypto cryptor alone, raw deflate alone (zlib's default level, the ceiling for an
// archive), our ZIP writer and reader with and without encryption, the AES helper's file
// operations, and `openssl enc` on the same file in the same run for comparison.
// Peak memory: VmHWM of this process, reset through /proc/self/clear_refs before each run.
#include "base/WinCrypto.h"
#include "base/ZipArchive.h"
#include "base/ZipCryptor.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// 209,715,200 bytes. GenerateFile writes exactly this many, and the runs count it as the bytes
// handled in one iteration, also where the file they read is an archive or cipher file.
constexpr qint64 FileSize = 200LL * 1024 * 1024;
const QString Password = QStringLiteral("Bench-Passwort-17");
// Points to a local of main, which sets it before the first call of Path; the directory goes away
// with its contents when main returns.
QTemporaryDir *gDir = nullptr;
QString gClear;   // the 200 MB clear file
// Both parts are Base64, joined by '#', the form SetKeyAndIV takes and OpenSslKeyArgs splits
// again.
QString gKeyText; // AES-256 key and IV

QString Path(const char *name) { return gDir->path() + QLatin1Char('/') + QLatin1String(name); }

// Looks like a database file: runs of record text with numbers between noisy bytes.
void GenerateFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot create %s", qPrintable(path));
    // A fixed seed makes the content the same in each run, so sizes and times can be compared. It
    // must not be zero: the xorshift steps below would then yield zero for ever.
    quint32 x = 2463534242u;
    QByteArray chunk;
    chunk.reserve(1 << 20);
    qint64 written = 0;
    while (written < FileSize) {
        chunk.clear();
        while (chunk.size() < (1 << 20)) {
            x ^= x << 13; x ^= x >> 17; x ^= x << 5;
            // One value in four adds a whole record, the others a single byte. For x = 400 the
            // text starts "Journal;400;", while x = 401 adds just the byte 0x91. The records
            // repeat enough for deflate to have something to compress.
            if (x % 4 == 0)
                chunk.append("Journal;").append(QByteArray::number(x % 100000)).append(";Kostenstelle;08:15;17:45;");
            else
                chunk.append(char(x & 0xFF));
        }
        // The last record can push a chunk past 1 MiB, so the final write is cut to end the file
        // at exactly FileSize.
        const qint64 n = qMin<qint64>(chunk.size(), FileSize - written);
        f.write(chunk.constData(), n);
        written += n;
    }
}

// Returns the number from a line such as "VmHWM:   5120 kB", here 5120: stol skips the blanks and
// stops before the unit. The colon in the key keeps a longer field name with the same start from
// matching. A field that isn't found gives -1.
long StatusKiB(const char *field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    return -1;
}

// Writing 5 sets VmHWM back to the current resident size. The temporary stream is flushed and
// closed at the end of the statement, so the reset has happened before the caller reads on.
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Each iteration overwrites the counters, so the last one is reported. The peak includes what the
// process held before; subtract rss_before_MiB to get the growth.
void ReportMemory(benchmark::State &state, long rssBeforeKiB)
{
    state.counters["peak_MiB"] = double(StatusKiB("VmHWM")) / 1024.0;
    state.counters["rss_before_MiB"] = double(rssBeforeKiB) / 1024.0;
}

// Runs the body once per iteration, so it must be repeatable. The reset and the reads of /proc
// happen while the clock is paused. Throughput uses the total: three iterations of the 200 MB file
// count as 629,145,600 bytes.
template <typename Body>
void Measure(benchmark::State &state, qint64 bytes, Body &&body)
{
    for (auto _ : state) {
        state.PauseTiming();
        ResetPeak();
        const long before = StatusKiB("VmRSS");
        state.ResumeTiming();
        body();
        state.PauseTiming();
        ReportMemory(state, before);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

// Waits without a limit, since the default timeout could cut off a long run. A failure ends the
// whole process, so no time is reported for a command that did not do its work.
void RunOpenSsl(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        qFatal("openssl failed: %s", p.readAllStandardError().constData());
}

// The tool expects key and vector as hex digits, hence the step from Base64 through raw bytes.
// Giving the key directly also means no password derivation and no salt header in the output.
// gKeyText must already hold both parts.
QStringList OpenSslKeyArgs()
{
    const QStringList parts = gKeyText.split(QLatin1Char('#'));
    return {QStringLiteral("-aes-256-cbc"), QStringLiteral("-K"),
            QString::fromLatin1(QByteArray::fromBase64(parts[0].toLatin1()).toHex()), QStringLiteral("-iv"),
            QString::fromLatin1(QByteArray::fromBase64(parts[1].toLatin1()).toHex())};
}

// Gives the runs local helpers with their own key, apart from the process-wide one behind
// GetSingleton.
struct BenchCrypto : TSymmetricCrypto {};

void BM_ZipCryptorOnly(benchmark::State &state)
{
    // The same 256 KiB buffer goes through the cryptor 800 times to make up FileSize, so no file
    // access is in the measured time.
    QByteArray buf(256 * 1024, 'x');
    Measure(state, FileSize, [&] {
        TPKWAREZipCryptor c;
        c.Init(Password, true);
        for (qint64 done = 0; done < FileSize; done += buf.size())
            c.Encrypt(buf.data(), buf.size());
        benchmark::DoNotOptimize(buf.data());
    });
}

void BM_ZlibDeflateOnly(benchmark::State &state)
{
    Measure(state, FileSize, [&] {
        QFile in(gClear);
        in.open(QIODevice::ReadOnly);
        z_stream z{};
        // The negative window size asks for raw deflate without the zlib header and checksum,
        // which is how ZIP entries store their data.
        deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        QByteArray inBuf(256 * 1024, Qt::Uninitialized), outBuf(256 * 1024, Qt::Uninitialized);
        qint64 total = 0;
        for (;;) {
            const qint64 n = in.read(inBuf.data(), inBuf.size());
            z.next_in = reinterpret_cast<Bytef *>(inBuf.data());
            // A failed read returns -1; the conversion to unsigned would turn that into a huge
            // length. It counts as no input and leads to Z_FINISH, like the end of the file.
            z.avail_in = uInt(qMax<qint64>(n, 0));
            const int flush = n > 0 ? Z_NO_FLUSH : Z_FINISH;
            int rc;
            // A full output buffer means that more may be pending for the same input, so deflate
            // is called again. After the last input the loop goes on until Z_STREAM_END. The
            // output is only counted, then overwritten.
            do {
                z.next_out = reinterpret_cast<Bytef *>(outBuf.data());
                z.avail_out = uInt(outBuf.size());
                rc = deflate(&z, flush);
                total += outBuf.size() - z.avail_out;
            } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
            if (n <= 0)
                break;
        }
        deflateEnd(&z);
        benchmark::DoNotOptimize(total);
    });
}

void BM_ZipWrite(benchmark::State &state)
{
    const bool encrypted = state.range(0) != 0;
    const TZipCompression method = state.range(1) ? TZipCompression::zcDeflate : TZipCompression::zcStored;
    Measure(state, FileSize, [&] {
        TZipWriter w(Path(encrypted ? "enc.zip" : "plain.zip"));
        if (encrypted)
            w.SetEncryption(std::make_shared<TPKWAREZipCryptor>(), Password);
        w.AddFile(gClear, QStringLiteral("Horalog.sdb"), method);
        w.Close();
    });
    // Both encrypted variants write enc.zip, so the size is read within the run that made it,
    // after Close.
    state.counters["archive_MiB"] = double(QFile(Path(encrypted ? "enc.zip" : "plain.zip")).size()) / 1048576.0;
}

// The archive is built before Measure and its writer is gone by then, so only opening and
// extracting are timed.
void BM_ZipReadEncrypted(benchmark::State &state)
{
    {
        TZipWriter w(Path("read.zip"));
        w.SetEncryption(std::make_shared<TPKWAREZipCryptor>(), Password);
        w.AddFile(gClear, QStringLiteral("Horalog.sdb"));
        w.Close();
    }
    Measure(state, FileSize, [&] {
        TZipReader r(Path("read.zip"));
        r.SetEncryption(std::make_shared<TPKWAREZipCryptor>(), Password);
        r.ExtractToFile(QStringLiteral("Horalog.sdb"), Path("extracted.sdb"));
    });
}

void BM_AesEncryptFromFile(benchmark::State &state)
{
    BenchCrypto c;
    c.SetKeyAndIV(gKeyText);
    Measure(state, FileSize, [&] {
        auto enc = c.EncryptFromFile(gClear);
        benchmark::DoNotOptimize(enc->size());
    });
}

// The input comes from main, not from the encrypting benchmark, so this one also works when run
// alone through a filter. BM_OpenSslDecCli reads the same file.
void BM_AesDecryptFile(benchmark::State &state)
{
    BenchCrypto c;
    c.SetKeyAndIV(gKeyText);
    Measure(state, FileSize, [&] { c.DecrytFile(Path("aes.edb"), Path("aes.sdb")); });
}

// openssl runs as a child process: its peak memory is not in these counters.
void BM_OpenSslEncCli(benchmark::State &state)
{
    Measure(state, FileSize, [&] {
        RunOpenSsl(QStringList{QStringLiteral("enc"), QStringLiteral("-e")} + OpenSslKeyArgs()
                   + QStringList{QStringLiteral("-in"), gClear, QStringLiteral("-out"), Path("ossl.edb")});
    });
}

void BM_OpenSslDecCli(benchmark::State &state)
{
    Measure(state, FileSize, [&] {
        RunOpenSsl(QStringList{QStringLiteral("enc"), QStringLiteral("-d")} + OpenSslKeyArgs()
                   + QStringList{QStringLiteral("-in"), Path("aes.edb"), QStringLiteral("-out"), Path("ossl.sdb")});
    });
}

} // namespace

BENCHMARK(BM_ZipCryptorOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ZlibDeflateOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
// Encrypted and deflated, deflated only, encrypted only: the differences show what each step
// costs.
BENCHMARK(BM_ZipWrite)->ArgNames({"encrypted", "deflate"})->Args({1, 1})->Args({0, 1})->Args({1, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ZipReadEncrypted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_AesEncryptFromFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Real time is essential here: the work happens in the child process and would be missing from
// this process's CPU time.
BENCHMARK(BM_OpenSslEncCli)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_AesDecryptFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OpenSslDecCli)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    gDir = &dir;
    gClear = Path("clear.sdb");
    std::fprintf(stderr, "Generating %lld MB test file in %s ...\n", FileSize / 1048576, qPrintable(dir.path()));
    GenerateFile(gClear);
    // A new 256-bit key for each run of the program; every later helper and openssl call takes it
    // from gKeyText, so it must be set before the cipher file is made.
    BenchCrypto key;
    key.GenerateAESKeyAndIV(256);
    gKeyText = key.KeyAndIV();
    // The cipher file both decryptions start from, made by the tool we did not write.
    RunOpenSsl(QStringList{QStringLiteral("enc"), QStringLiteral("-e")} + OpenSslKeyArgs()
               + QStringList{QStringLiteral("-in"), gClear, QStringLiteral("-out"), Path("aes.edb")});
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
