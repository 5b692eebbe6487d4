/*
 * Turns a caught exception into one line of text and offers it to several outlets in turn.
 * notify() sends each delivery through DeliverGuarded, whose catch block calls
 * ReportCurrentException to take the exception apart and pass it to ReportUnhandledException. The
 * status bar gets the text first, then the audit trail; UnhandledExceptionMessage is reached only
 * if nothing was stored.
 */
#include "app/Application.h"

#include "data/CoreStrings.h"
#include "base/FormatText.h"
#include "data/MainData.h"
#include "views/MainForm.h"

#include <QMessageBox>

#include <atomic>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>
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

namespace {
// The readable class name of the exception being handled ("std::runtime_error", "int").
QString currentExceptionClassName()
{
    const std::type_info *type = abi::__cxa_current_exception_type();
    if (!type)
        return CoreText::UnknownException;
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so the pointer must be released with free,
    // not delete.
    std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                 std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : type->name());
}
} // namespace

void ReportCurrentException()
{
    const QString className = currentExceptionClassName();
    QString what;
    try {
        // Rethrowing gives typed access to the active exception; with none active, throw ends the
        // program through std::terminate.
        throw;
    } catch (const std::exception &e) {
        what = QString::fromUtf8(e.what());
    } catch (...) {
        what = CoreText::UnknownException;
    }
    ReportUnhandledException(className, what);
}

void ReportUnhandledException(const QString &className, const QString &what)
{
    const QString text = FormatText(CoreText::UnhandledException, {className, what});
    if (FormMain)
        FormMain->ShowErrorStatus(text);
    bool stored = false;
    // A throwing audit trail counts as not stored, so the report goes on to the message instead of
    // raising a second exception.
    try {
        stored = DataMain && DataMain->AuditTrail(taDB, iFatal, text);
    } catch (...) {
        stored = false;
    }
    if (stored)
        return;
    // exchange tests and sets the flag in one step, so of two simultaneous failures only one shows
    // a message.
    if (gMessageShown.exchange(true) || !UnhandledExceptionMessage) {
        qWarning("OnExcept: prevent showing exception %s", qPrintable(text));
        return;
    }
    qWarning("%s", qPrintable(text));
    UnhandledExceptionMessage(FormatText(CoreText::UnhandledNotLogged, {text}));
}

THLApplication::THLApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool DeliverGuarded(const std::function<bool()> &deliver)
{
    try {
        return deliver();
    } catch (...) {
        ReportCurrentException();
    }
    return false;
}

bool THLApplication::notify(QObject *receiver, QEvent *event)
{
    return DeliverGuarded([&] { return QApplication::notify(receiver, event); });
}
