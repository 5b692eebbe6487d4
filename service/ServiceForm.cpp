/*
 * Shows a service run and gives its step machine a clock. Start hands the arguments to fSteps,
 * which turns Timer1 on and off through TimerChanged; a timeout runs one Tick, and the steps
 * report back through the IServiceView methods. Steps run on the window's own thread, so it is
 * ProcessMessages that keeps the window alive during a long step. fInTick marks that time: it
 * keeps a second tick out and makes closeEvent hold the window open.
 */
#include "service/ServiceForm.h"

#include "service/ReorgDBFrame.h"
#include "service/ServiceStrings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

constexpr int FastTickMs = 20;

// The picture beside the progress bar: a clock face in the program's colours.
QPixmap logoPixmap()
{
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x1f, 0x4e, 0x79), 3));
    p.setBrush(QColor(0xe8, 0xf0, 0xf8));
    p.drawEllipse(QRectF(3, 3, 42, 42));
    p.setPen(QPen(QColor(0x1f, 0x4e, 0x79), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(24, 24), QPointF(24, 11));
    p.drawLine(QPointF(24, 24), QPointF(33, 29));
    // Hour marks, 30 degrees apart: h = 3 turns the top mark by 90 degrees to three o'clock. save
    // and restore keep the rotations from adding up.
    for (int h = 0; h < 12; ++h) {
        p.save();
        p.translate(24, 24);
        p.rotate(h * 30);
        p.setPen(QPen(QColor(0x1f, 0x4e, 0x79), 1.5));
        p.drawLine(QPointF(0, -18), QPointF(0, -15));
        p.restore();
    }
    return pm;
}

} // namespace

TFormService::TFormService(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      fSteps(*this)
{
    setWindowTitle(ServiceText::Title);

    Notebook = new QStackedWidget(this);
    auto *progressPage = new QWidget;
    PanelCaption = new QLabel(progressPage);
    PanelCaption->setObjectName(QStringLiteral("PanelCaption"));
    PanelCaption->setAutoFillBackground(true);
    QPalette pal = PanelCaption->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::gray);
    PanelCaption->setPalette(pal);
    QFont captionFont = PanelCaption->font();
    captionFont.setItalic(true);
    captionFont.setPointSizeF(captionFont.pointSizeF() * 1.3);
    PanelCaption->setFont(captionFont);
    PanelCaption->setFrameShape(QFrame::StyledPanel);
    PanelCaption->setMinimumHeight(36);

    ListBoxLog = new QListWidget(progressPage);
    ListBoxLog->setObjectName(QStringLiteral("ListBoxLog"));
    ListBoxLog->setSelectionMode(QAbstractItemView::SingleSelection);
    // Messages are whole German sentences with paths; they wrap rather than hide behind a scroll bar.
    ListBoxLog->setWordWrap(true);
    ListBoxLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBoxLog->setResizeMode(QListView::Adjust);

    ProgressBar = new QProgressBar(progressPage);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
    ProgressBar->setRange(0, 2);
    ProgressBar->setValue(0);

    auto *logo = new QLabel(progressPage);
    logo->setPixmap(logoPixmap());
    logo->setFixedSize(48, 48);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(ProgressBar, 1);
    bottom->addWidget(logo);
    auto *pageLayout = new QVBoxLayout(progressPage);
    pageLayout->addWidget(PanelCaption);
    pageLayout->addWidget(ListBoxLog, 1);
    pageLayout->addLayout(bottom);
    Notebook->addWidget(progressPage);
    // The frame and the step machine need each other, so the frame gets fSteps first and is
    // registered afterwards. Without the registration stepReorgInit would log that the
    // reorganisation is not available and stop.
    FrameReorgDB = new TFrameReorgDB(fSteps, Notebook);
    FrameReorgDB->setObjectName(QStringLiteral("FrameReorgDB"));
    Notebook->addWidget(FrameReorgDB);
    fSteps.SetReorgWizard(FrameReorgDB);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Notebook);
    resize(680, 480);

    Timer1 = new QTimer(this);
    // Sets the interval only; the timer first runs when fSteps calls TimerChanged from its Start.
    Timer1->setInterval(FastTestMode() ? FastTickMs : TServiceSteps::TickMs);
    connect(Timer1, &QTimer::timeout, this, &TFormService::Timer1Timer);
}

TFormService::~TFormService()
{
    // The override cursor belongs to the whole application and would outlive this window.
    if (fBusy)
        QApplication::restoreOverrideCursor();
}

bool TFormService::FastTestMode() { return qEnvironmentVariable("HORALOG_TEST_FAST") == QLatin1String("1"); }

bool TFormService::Start(const QStringList &Params)
{
    // On refusal fSteps has already shown the message and queued the end of the program.
    if (!fSteps.Start(Params))
        return false;
    // On a free area of 1920 x 1080 the centre is (959, 539); a 680 x 480 window has its own at
    // (339, 239), so it goes to (620, 300).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    return true;
}

void TFormService::Timer1Timer()
{
    // A step that calls ProcessMessages can let a timeout in while it is still running. Tick turns
    // a std::exception into a log line and a stop, so the flag is also cleared after a failed
    // step.
    if (fInTick)
        return;
    fInTick = true;
    fSteps.Tick();
    fInTick = false;
    // Tests cannot close a window that waits for its user; in their mode it closes itself.
    if (FastTestMode() && fSteps.Stopped())
        Quit();
}

void TFormService::LogLineAdded(const QString &Line)
{
    ListBoxLog->addItem(Line);
    ListBoxLog->setCurrentRow(ListBoxLog->count() - 1);
    ListBoxLog->scrollToBottom();
    // The same line on the error output, for whoever started the service from a terminal.
    std::fprintf(stderr, "%s\n", Line.toUtf8().constData());
}

void TFormService::ProgressChanged(int Position, int Maximum, bool Error)
{
    // The range must come first, since QProgressBar ignores a value outside it: position 3 would
    // be lost while the maximum is still 2.
    ProgressBar->setRange(0, Maximum);
    ProgressBar->setValue(Position);
    ProgressBar->setStyleSheet(Error ? QStringLiteral("QProgressBar::chunk { background-color: #d03030; }") : QString());
}

void TFormService::CaptionChanged(const QString &Caption) { PanelCaption->setText(Caption); }

// Timeouts and close requests can arrive inside this call, in the middle of a step; fInTick guards
// against both.
void TFormService::ProcessMessages() { QCoreApplication::processEvents(); }

void TFormService::SetBusy(bool Busy)
{
    // Qt stacks override cursors, so each set needs exactly one restore. TServiceSteps::stop sends
    // false even when nothing was busy, and that must not pop a cursor set elsewhere.
    if (Busy == fBusy)
        return;
    fBusy = Busy;
    if (Busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TFormService::TimerChanged(bool Enabled, int IntervalMs)
{
    // Test mode only shortens: a lock retry of 250 ms becomes 20 ms, while an interval below 20 ms
    // stays as it is.
    Timer1->setInterval(FastTestMode() ? qMin(IntervalMs, FastTickMs) : IntervalMs);
    if (Enabled)
        Timer1->start();
    else
        Timer1->stop();
}

void TFormService::ShowMessage(const QString &Text)
{
    if (FastTestMode()) {
        std::fprintf(stderr, "%s\n", Text.toUtf8().constData());
        return;
    }
    // A refused command line is reported before the window is shown, so the box then has no
    // parent.
    QMessageBox::critical(isVisible() ? this : nullptr, ServiceText::Title, Text);
}

// Returns at once; the caller's remaining code still runs before the event loop handles the quit.
void TFormService::Quit()
{
    // Queued, so that it also ends a program whose event loop has not started yet.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

bool TFormService::StartInstance(const QStringList &Arguments, qint64 *Pid)
{
    // Detached, so the new run outlives this one. handOverToSwap compares the Pid with the holder
    // of the folder's lock to see when the new run has taken over.
    return QProcess::startDetached(QCoreApplication::applicationFilePath(), Arguments, QString(), Pid);
}

void TFormService::closeEvent(QCloseEvent *event)
{
    // A step in progress finishes first; its files must not be left half written. Only the
    // copy of a reorganisation can be stopped: it ends at its next slice and leaves nothing.
    if (fInTick) {
        // RequestCancel only leaves a request. The close is still refused below; stepCopy later
        // removes the work file, releases the lock and quits by itself, so the user need not close
        // again.
        if (fSteps.Mode() == _Reorg || fSteps.Mode() == _Migrate)
            fSteps.RequestCancel();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
