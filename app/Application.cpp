#include "app/Application.h"

#include "data/CoreStrings.h"
#include "base/FormatText.h"
#include "data/MainData.h"

#include <QMessageBox>

#include <atomic>
#include <exception>

namespace {
std::atomic<bool> gMessageShown{false};

void showBox(const QString &text)
{
    QMessageBox::critical(nullptr, CoreText::ProgramTitle, text);
}
} // namespace

std::function<void(const QString &)> UnhandledExceptionMessage = showBox;

void ResetUnhandledExceptionMessage() { gMessageShown = false; }

void ReportUnhandledException(const QString &what)
{
    const QString text = FormatText(CoreText::UnhandledException, {what});
    bool stored = false;
    try {
        stored = DataMain && DataMain->AuditTrail(taDB, iFatal, text);
    } catch (...) {
        stored = false;
    }
    if (stored)
        return;
    qWarning("%s", qPrintable(text));
    if (!gMessageShown.exchange(true) && UnhandledExceptionMessage)
        UnhandledExceptionMessage(FormatText(CoreText::UnhandledNotLogged, {what}));
}

THLApplication::THLApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool DeliverGuarded(const std::function<bool()> &deliver)
{
    try {
        return deliver();
    } catch (const std::exception &e) {
        ReportUnhandledException(QString::fromUtf8(e.what()));
    } catch (...) {
        ReportUnhandledException(CoreText::UnknownException);
    }
    return false;
}

bool THLApplication::notify(QObject *receiver, QEvent *event)
{
    return DeliverGuarded([&] { return QApplication::notify(receiver, event); });
}
