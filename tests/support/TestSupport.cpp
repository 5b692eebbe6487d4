/*
 * Gives the test suites helpers for running programs, making folders and checking window layouts.
 * Run starts a program and waits for its output, and Sqlite is a call of Run with the database
 * shell. The folder functions create what they name before returning it. ExpectLaidOut reports
 * failures without ending the test, so one call can list several badly placed controls.
 */
#include "tests/support/TestSupport.h"

#include <QHeaderView>

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <QAtomicInt>
#include <QDir>

namespace TestSupport {

QString Run(const QString &program, const QStringList &args, int *exitCode, const QByteArray &input)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        // The pointer is optional; callers that want only the output pass none.
        if (exitCode)
            *exitCode = -1;
        return QString();
    }
    if (!input.isEmpty())
        p.write(input);
    // Signals the end of input; a program that reads stdin to its end would otherwise keep
    // waiting.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    // A crash is reported as -1 too, like a failed start.
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString Sqlite(const QString &dbFile, const QString &sql)
{
    // A program under test may hold its write lock for a moment; the shell waits for it instead
    // of answering nothing.
    return Run(QStringLiteral("sqlite3"), {QStringLiteral("-cmd"), QStringLiteral(".timeout 10000"), dbFile, sql});
}

QString ScreenshotFolder()
{
    const QString folder = qEnvironmentVariable(
        "HORALOG_SCREENSHOT_DIR", QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    QDir().mkpath(folder);
    return QDir(folder).absolutePath();
}

QString ScreenshotPath(const QString &name) { return QDir(ScreenshotFolder()).filePath(name); }

void ExpectLaidOut(QWidget &window)
{
    const QRect area = window.rect();
    for (QWidget *w : window.findChildren<QWidget *>()) {
        if (!w->isVisibleTo(&window) || w->window() != &window)
            continue;
        // A table's header is sized by its table; its own hint counts scroll bars it never shows.
        if (qobject_cast<QHeaderView *>(w))
            continue;
        // Child positions are relative to their parent, so they are mapped to the window before
        // the comparison.
        const QRect r(w->mapTo(&window, QPoint(0, 0)), w->size());
        EXPECT_TRUE(area.contains(r)) << w->metaObject()->className() << " " << w->objectName().toStdString();
        EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->metaObject()->className();
        EXPECT_GE(w->height(), w->minimumSizeHint().height())
            << w->metaObject()->className() << " in "
            << (w->parentWidget() ? w->parentWidget()->metaObject()->className() : "");
    }
}

QString NewTempDir()
{
    static QAtomicInt counter;
    const QString base = qEnvironmentVariable("HORALOG_TEST_TMP", QDir::tempPath());
    // The counter yields its old value, so the folders of one process are t0, t1, t2 and so on.
    const QString dir = QStringLiteral("%1/t%2").arg(base).arg(counter.fetchAndAddRelaxed(1));
    QDir().mkpath(dir);
    return dir;
}

} // namespace TestSupport
