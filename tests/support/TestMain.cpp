// Shared main of every test executable: an offscreen QApplication, private settings and data
// folders for each process, and the Swiss German locale the program is written for.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    const QByteArray cfg = (home.path() + QStringLiteral("/config")).toLocal8Bit();
    const QByteArray data = (home.path() + QStringLiteral("/data")).toLocal8Bit();
    setenv("XDG_CONFIG_HOME", cfg.constData(), 1);
    setenv("XDG_DATA_HOME", data.constData(), 1);
    // Qt wants a private runtime folder (lock files, local sockets); CI has none.
    const QString runtime = home.path() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit().constData(), 1);
    setenv("HORALOG_TEST_TMP", home.path().toLocal8Bit().constData(), 1);
    QLocale::setDefault(QLocale(QStringLiteral("de_CH")));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
