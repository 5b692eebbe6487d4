/*
 * Runs an import inside a non-modal window, with the work and the window sharing one thread. Start
 * picks the file, builds a TImportRun and gives it callbacks for lines, progress and idling. Lines
 * gather in fPending and reach the list model in bulk through flushLines before events are
 * processed. Closing the window or quitting only sets flags; the Idle callback turns them into a
 * stop of the run, and closing() ends the nested event loop in which Start waits for OK.
 */
#include "dialogs/ImportForm.h"

#include "dialogs/ImportStrings.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Texts whose lines the program separates with a bare CR show them as lines in a box too.
QString boxText(QString text)
{
    // The pairs go first: replacing the bare CR first would turn each CR LF into two line breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The questions and boxes of the import as message boxes over its window.
class TImportBoxes : public IImportAsker {
public:
    explicit TImportBoxes(QWidget *parent) : fParent(parent) {}
    TImportAnswer Question(const QString &Text) override
    {
        const auto answer =
            QMessageBox::question(fParent, QCoreApplication::applicationName(), boxText(Text),
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        // Whatever is neither Yes nor No counts as Cancel, which stops the import.
        return answer == QMessageBox::Yes ? TImportAnswer::Yes
               : answer == QMessageBox::No ? TImportAnswer::No
                                           : TImportAnswer::Cancel;
    }
    QString InputText(const QString &Title, const QString &Prompt, const QString &Default) override
    {
        bool ok = false;
        const QString text = QInputDialog::getText(fParent, Title, Prompt, QLineEdit::Normal, Default, &ok);
        // Cancelling this box does not cancel the import; the default is taken as the answer.
        return ok ? text : Default;
    }
    bool ErrorOkCancel(const QString &Text) override
    {
        return QMessageBox::critical(fParent, QCoreApplication::applicationName(), boxText(Text),
                                     QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) == QMessageBox::Ok;
    }
    void Error(const QString &Text) override
    {
        QMessageBox::critical(fParent, QCoreApplication::applicationName(), boxText(Text));
    }

private:
    QWidget *fParent;
};

} // namespace

int TImportLines::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(fLines.size());
}

QVariant TImportLines::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= fLines.size())
        return QVariant();
    return fLines[index.row()];
}

void TImportLines::Append(const QStringList &Lines)
{
    // An empty batch must not reach beginInsertRows, whose last row would then lie before the
    // first. Three lines added to ten announce rows 10 to 12.
    if (Lines.isEmpty())
        return;
    const int first = static_cast<int>(fLines.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(Lines.size()) - 1);
    fLines += Lines;
    endInsertRows();
}

TFormImport::TFormImport(TDataMain *DataModule, QWidget *parent) : QDialog(parent), fDataModule(DataModule)
{
    setObjectName(QStringLiteral("FormImport"));
    setWindowTitle(ImportText::Caption);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setModal(false);
    setMinimumSize(400, 200);
    Lines = new TImportLines(this);
    ListLines = new QListView(this);
    ListLines->setObjectName(QStringLiteral("ListLines"));
    ListLines->setModel(Lines);
    // Tens of thousands of lines: every row is as high as the first.
    ListLines->setUniformItemSizes(true);
    ListLines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ButtonOk = new QPushButton(ImportText::Ok, this);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    ButtonOk->setEnabled(false);
    ButtonOk->setDefault(true);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(ProgressBar, 1);
    bottom->addWidget(ButtonOk);
    auto *all = new QVBoxLayout(this);
    all->addWidget(ListLines, 1);
    all->addLayout(bottom);
    resize(560, 320);
    connect(ButtonOk, &QPushButton::clicked, this, [this] { ButtonOkClick(); });
    // Quitting has to end the wait in Start as well; while the import still runs, fQuitting makes
    // the next Idle return false instead.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        fQuitting = true;
        closing();
    });
    fBoxes = std::make_unique<TImportBoxes>(this);
}

TFormImport::~TFormImport() = default;

TDataMain *TFormImport::dataModule() const { return fDataModule ? fDataModule : DataMain; }

// Includes the lines still waiting for flushLines, so the result does not depend on when the list
// was last filled.
QStringList TFormImport::LinesShown() const { return Lines->Lines() + fPending; }

void TFormImport::flushLines()
{
    Lines->Append(fPending);
    fPending.clear();
}

TImportRun::TResult TFormImport::Start()
{
    TDataMain *dm = dataModule();
    QString file;
    if (ChooseFile)
        file = ChooseFile();
    else
        file = QFileDialog::getOpenFileName(this, QString(), QString(), ImportText::OpenFilter, nullptr,
                                            QFileDialog::DontUseNativeDialog);
    // No file chosen and no data module end the same way, and the caller sees the same result as
    // for an import that broke off.
    if (file.isEmpty() || !dm) {
        close();
        return TImportRun::irStopped;
    }
    show();
    raise();
    fPending << ImportText::ImportFile + file;
    flushLines();
    QCoreApplication::processEvents();

    TImportRun run(*dm, Asker ? *Asker : *fBoxes);
    run.Today = Today;
    // Only queued here: adding each line to the model by itself would make the view handle an
    // insertion per line.
    run.AddLine = [this](const QString &line) { fPending << line; };
    run.SetProgress = [this](int percent) { ProgressBar->setValue(percent); };
    // The run calls this after committing a batch, so clicks and repaints are handled with no
    // batch open. Returning false makes the run stop.
    run.Idle = [this] {
        flushLines();
        QCoreApplication::processEvents();
        return !fClosed && !fQuitting;
    };
    fRunning = true;
    const TImportRun::TResult result = run.Run(file);
    fRunning = false;
    // Lines added since the last Idle call, such as the closing total, are still pending here.
    flushLines();
    if (result != TImportRun::irFinished || fClosed)
        return result;

    // The end: the last line chosen, the bar full, OK waits for the user.
    ListLines->setCurrentIndex(Lines->index(Lines->rowCount() - 1));
    ListLines->scrollToBottom();
    ProgressBar->setValue(100);
    ButtonOk->setEnabled(true);
    ButtonOk->setFocus();
    if (!fClosed && !fQuitting) {
        // The loop lives on the stack, so fWaiting must be null again once exec returns; closing()
        // tests it before calling quit.
        QEventLoop waiting;
        fWaiting = &waiting;
        // Queued so that it runs inside the loop. Called directly, an OK pressed there would quit
        // a loop that has not started, and exec would then wait on.
        if (OnWaiting)
            QMetaObject::invokeMethod(this, [this] { OnWaiting(); }, Qt::QueuedConnection);
        waiting.exec();
        fWaiting = nullptr;
    }
    close();
    return result;
}

void TFormImport::ButtonOkClick() { closing(); }

void TFormImport::closing()
{
    if (fWaiting)
        fWaiting->quit();
}

void TFormImport::done(int r)
{
    // Escape and closing end the waiting as OK does; closing is always allowed.
    fClosed = true;
    closing();
    QDialog::done(r);
}

void TFormImport::closeEvent(QCloseEvent *event)
{
    // QDialog::closeEvent can lead on to done(), so one close may pass through both; setting the
    // flag and quitting the loop twice does no harm.
    fClosed = true;
    closing();
    event->accept();
    QDialog::closeEvent(event);
}
