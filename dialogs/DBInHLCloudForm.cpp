/*
 * Shows the cloud backups of the database in a modal dialog, with details of the selected one, and
 * lets the user create a new backup or restore an old one. Showing the window requests the list;
 * the answer fills fDBList and the list widget row for row, and the selected row supplies
 * fCloudDBBackupId, which a restore needs. The work itself runs behind replaceable functions,
 * which are bound to the data module if there is one. Their progress reports come back to
 * onProgress, and between startProgress and endOperation fBusy keeps the dialog open and refuses a
 * second operation.
 */
#include "dialogs/DBInHLCloudForm.h"

#include "base/FormatText.h"
#include "cloud/sync/CloudSynch.h"
#include "data/CoreStrings.h"
#include "dialogs/DBInHLCloudStrings.h"
#include "dialogs/UiHelpers.h"
#include "platform/Help.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// The restore question stands at this point of the list's area (in pixels of a 96-dpi screen).
const QPoint AskRestoreAt(100, 200);

} // namespace

// Builds the widgets in code and leaves the dialog idle: no backup chosen, restore off, progress
// hidden. Without an argument the global DataMain is taken; if that is null too, the operation
// functions stay empty and the buttons start nothing until a caller sets them.
TfrmDBInHLCloud::TfrmDBInHLCloud(TDataMain *DataModule, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      fDataModule(DataModule ? DataModule : DataMain)
{
    setWindowTitle(CloudBackupText::Caption);

    lblListOfBackups = new QLabel(CloudBackupText::ListOfBackups, this);
    lstDBBackups = new QListWidget(this);
    lstDBBackups->setObjectName(QStringLiteral("lstDBBackups"));
    lstDBBackups->setSelectionMode(QAbstractItemView::SingleSelection);
    lblListOfBackups->setBuddy(lstDBBackups);
    memDBInfo = new QPlainTextEdit(this);
    memDBInfo->setObjectName(QStringLiteral("memDBInfo"));
    memDBInfo->setReadOnly(true);
    memDBInfo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Read-only details on the colour of the buttons, not of an input field.
    QPalette memoPalette = memDBInfo->palette();
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::Button));
    memDBInfo->setPalette(memoPalette);

    ProgressBar = new QProgressBar(this);
    // Progress reports carry a percentage, and onProgress takes 100 as the end of the operation.
    ProgressBar->setRange(0, 100);
    lblStatus = new QLabel(this);
    lblStatus->setAlignment(Qt::AlignCenter);
    lblStatus->setWordWrap(true);
    // Room for a failure text of three lines without the window jumping.
    lblStatus->setMinimumHeight(QFontMetrics(lblStatus->font()).lineSpacing() * 3);

    btnCreateDBBackup = new QPushButton(CloudBackupText::CreateBackup, this);
    btnRestoreDB = new QPushButton(CloudBackupText::RestoreDB, this);
    ButtonHelp = new QPushButton(CloudBackupText::Help, this);
    ButtonOk = new QPushButton(CloudBackupText::Ok, this);
    ButtonOk->setDefault(true);
    // In a dialog, push buttons are auto-default, so one that has the focus would take over the
    // Enter key. Switching this off here and below keeps Enter on OK.
    btnCreateDBBackup->setAutoDefault(false);
    btnRestoreDB->setAutoDefault(false);
    ButtonHelp->setAutoDefault(false);

    // A click can also change the selection without changing the current row, for instance
    // Ctrl+click on the selected line, so the row signal below would not be enough. When both
    // signals arrive, the details are simply rebuilt twice.
    connect(lstDBBackups, &QListWidget::itemClicked, this, [this] { lstDBBackupsClick(); });
    // The keyboard moves the selection as a click does.
    connect(lstDBBackups, &QListWidget::currentRowChanged, this, [this] { lstDBBackupsClick(); });
    connect(btnCreateDBBackup, &QPushButton::clicked, this, &TfrmDBInHLCloud::btnCreateDBBackupClick);
    connect(btnRestoreDB, &QPushButton::clicked, this, &TfrmDBInHLCloud::btnRestoreDBClick);
    connect(ButtonHelp, &QPushButton::clicked, this, &TfrmDBInHLCloud::ButtonHelpClick);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);

    auto *lists = new QHBoxLayout;
    lists->addWidget(lstDBBackups, 1);
    lists->addWidget(memDBInfo, 1);
    auto *actions = new QHBoxLayout;
    actions->addWidget(btnCreateDBBackup);
    actions->addWidget(btnRestoreDB);
    actions->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonHelp);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblListOfBackups);
    layout->addLayout(lists, 1);
    layout->addWidget(ProgressBar);
    layout->addWidget(lblStatus);
    layout->addLayout(actions);
    layout->addLayout(buttons);

    // Room for every detail line of the debug mode without scrolling.
    const QFontMetrics fm(font());
    // In debug mode the details have up to 17 entries, so 21 lines leave room for four more if the
    // system information spans several. The memo gets this height too, because it shares a row
    // with the list.
    lstDBBackups->setMinimumSize(fm.averageCharWidth() * 56, fm.lineSpacing() * 21);
    memDBInfo->setMinimumWidth(fm.averageCharWidth() * 52);

    fCloudDBBackupId.clear();
    DBRestored = false;
    btnRestoreDB->setEnabled(false);
    lblStatus->setVisible(false);
    ProgressBar->setVisible(false);
    memDBInfo->clear();

    if (fDataModule)
        bindDataModule();
}

TfrmDBInHLCloud::~TfrmDBInHLCloud() = default;

void TfrmDBInHLCloud::ShowBackupAndRestore() { showModal(true, true); }

void TfrmDBInHLCloud::ShowRestore() { showModal(false, true); }

void TfrmDBInHLCloud::StartBackup() { showModal(true, false); }

// The common way in for the three public calls, which differ only in the action buttons they
// offer. A set Execute replaces the modal loop and gets the prepared dialog; otherwise exec blocks
// until the dialog closes.
void TfrmDBInHLCloud::showModal(bool Backup, bool Restore)
{
    btnCreateDBBackup->setVisible(Backup);
    btnRestoreDB->setVisible(Restore);
    if (Execute)
        Execute(*this);
    else
        exec();
}

void TfrmDBInHLCloud::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, such as a minimised window being restored;
    // without this return each of them would request the list again.
    if (event->spontaneous())
        return;
    if (fDataModule && fDataModule->GetCloudState() == csAuthorized)
        StartRequestDBList();
    else
        lblListOfBackups->setText(FormatText(CloudBackupText::NoConnection,
                                             {fDataModule ? fDataModule->GetCloudStateStr() : QString()}));
}

void TfrmDBInHLCloud::StartRequestDBList()
{
    lblListOfBackups->setText(CloudBackupText::ListOfBackups);
    lstDBBackups->clear();
    if (!RequestDBList)
        return;
    // The number marks the latest request. If request 1 is still open when request 2 starts, the
    // answer to 1 no longer matches fListRequest and is dropped. It is set before the call because
    // the answer may come while RequestDBList is still running.
    const int request = ++fListRequest;
    QPointer<TfrmDBInHLCloud> self(this);
    RequestDBList([self, request](std::unique_ptr<TDBBackupDocList> List, const QString &ErrMsg) {
        // The list is freed here when the dialog is gone or asked again meanwhile.
        if (self && request == self->fListRequest)
            self->onDBList(std::move(List), ErrMsg);
    });
}

// Takes over the answer to a list request. An error text or an empty list leads to the same state:
// one disabled line holding ErrMsg, and no backup to choose.
void TfrmDBInHLCloud::onDBList(std::unique_ptr<TDBBackupDocList> List, const QString &ErrMsg)
{
    memDBInfo->clear();
    // Filling the list and setting the row would otherwise run lstDBBackupsClick on a half-built
    // list; it is called once at the end instead.
    const QSignalBlocker block(lstDBBackups);
    lstDBBackups->clear();
    fDBList.clear();
    if (List)
        fDBList = std::move(*List);
    if (ErrMsg.isEmpty() && !fDBList.empty()) {
        int newest = 0;
        for (int i = 0; i < static_cast<int>(fDBList.size()); ++i) {
            // Row i of the widget always stands for fDBList[i]; lstDBBackupsClick relies on this,
            // so the widget must not be sorted or filtered separately.
            lstDBBackups->addItem(fDBList[i]->DisplayInfo());
            // The first of equal times stays.
            if (fDBList[i]->Created > fDBList[newest]->Created)
                newest = i;
        }
        lstDBBackups->setEnabled(true);
        lstDBBackups->setCurrentRow(newest);
        fitListWidth();
    } else {
        fDBList.clear();
        lstDBBackups->addItem(ErrMsg);
        lstDBBackups->setEnabled(false);
        fitListWidth();
    }
    lstDBBackupsClick();
}

void TfrmDBInHLCloud::fitListWidth()
{
    // The whole line of each backup (computer, date and user) is readable: the list widens up to
    // half the screen, the window with it.
    const int needed = lstDBBackups->sizeHintForColumn(0) + 2 * lstDBBackups->frameWidth() +
                       lstDBBackups->verticalScrollBar()->sizeHint().width() + 8;
    const QScreen *screen = this->screen();
    const int most = screen ? screen->availableGeometry().width() / 2 : 800;
    // The width only ever grows. On a screen 1920 pixels wide the limit is 960: a need of 1200
    // gives 960, and a later need of 500 leaves it there.
    lstDBBackups->setMinimumWidth(qMax(lstDBBackups->minimumWidth(), qMin(needed, most)));
}

void TfrmDBInHLCloud::lstDBBackupsClick()
{
    memDBInfo->clear();
    const int row = lstDBBackups->currentRow();
    // The disabled list holds a message, not a backup. A row can also be current without being
    // selected, and then nothing may be restored, so the identifier is cleared together with the
    // button.
    if (!lstDBBackups->isEnabled() || row < 0 || row >= static_cast<int>(fDBList.size()) ||
        !lstDBBackups->item(row)->isSelected()) {
        fCloudDBBackupId.clear();
        btnRestoreDB->setEnabled(false);
        return;
    }
    const TDBBackupDoc &doc = *fDBList[row];
    const bool debug = fDataModule && fDataModule->DebugMode;
    const QLocale locale;
    QStringList lines;
    if (debug)
        lines << FormatText(CloudBackupText::InfoId, {doc.DocId()});
    lines << FormatText(CloudBackupText::InfoCreated, {doc.CreatedStr(true)});
    lines << FormatText(CloudBackupText::InfoOnPC, {doc.SystemName});
    if (debug) {
        lines << doc.SystemInfo;
        lines << FormatText(CloudBackupText::InfoOnPC, {doc.InstanceID});
        lines << FormatText(CloudBackupText::InfoDBID, {doc.DBID});
    }
    // Without a data module there is nothing to compare with, so the backup counts as one of
    // another database.
    if (!fDataModule || doc.DBID != fDataModule->DBID)
        lines << CloudBackupText::InfoOtherDB;
    lines << FormatText(CloudBackupText::InfoFrom, {doc.UserEMail});
    if (debug) {
        lines << FormatText(CloudBackupText::InfoFrom, {doc.UID});
        lines << FormatText(CloudBackupText::InfoLastSynch,
                            {locale.toString(DateTimeToQt(doc.LastSynchTime), QLocale::ShortFormat)});
    }
    lines << FormatText(CloudBackupText::InfoJournal, {doc.NoJournal});
    lines << FormatText(CloudBackupText::InfoExpenses, {doc.NoExpenses});
    lines << FormatText(CloudBackupText::InfoCost, {doc.NoCost});
    lines << FormatText(CloudBackupText::InfoCostGroup, {doc.NoCostGroup});
    lines << FormatText(CloudBackupText::InfoPersonal, {doc.NoPersonal});
    lines << FormatText(CloudBackupText::InfoCat, {doc.NoCat});
    lines << FormatText(CloudBackupText::InfoStorage, {doc.StorageSizeStr()});
    memDBInfo->setPlainText(lines.join(QLatin1Char('\n')));
    fCloudDBBackupId = doc.DocId();
    // Once a backup or restore has started, the action buttons stay off until it ended.
    btnRestoreDB->setEnabled(!fBusy);
}

// Must run before the operation is started: a report that arrives during the starting call would
// otherwise be overwritten by the reset to 0 and the cleared text.
void TfrmDBInHLCloud::startProgress()
{
    ProgressBar->setValue(0);
    ProgressBar->setVisible(true);
    lblStatus->clear();
    lblStatus->setVisible(true);
    btnCreateDBBackup->setEnabled(false);
    btnRestoreDB->setEnabled(false);
    fBusy = true;
    ButtonOk->setEnabled(false);
}

void TfrmDBInHLCloud::btnCreateDBBackupClick()
{
    if (fBusy || !CreateAndUploadDBBackup)
        return;
    startProgress();
    // Reports may arrive after the dialog has been destroyed; the QPointer is null then and the
    // report is ignored.
    QPointer<TfrmDBInHLCloud> self(this);
    CreateAndUploadDBBackup([self](int Percent, const QString &Text, bool IsError) {
        if (self)
            self->onProgress(Percent, Text, IsError, false);
    });
}

void TfrmDBInHLCloud::btnRestoreDBClick()
{
    if (fBusy)
        return;
    // The button is only enabled while an identifier is set, so arriving here without one is a
    // programming error and not a case for a message to the user.
    if (fCloudDBBackupId.isEmpty())
        throw std::logic_error(CloudBackupText::MissingBackupId.toStdString());
    const QListWidgetItem *item = lstDBBackups->currentItem();
    if (!askRestore(FormatText(CloudBackupText::AskRestore, {item ? item->text() : QString()})))
        return;
    // Checked before startProgress, since with no function to report an end the dialog would stay
    // busy and could not be closed.
    if (!RestoreDBFromCloudBackup)
        return;
    startProgress();
    QPointer<TfrmDBInHLCloud> self(this);
    RestoreDBFromCloudBackup(fCloudDBBackupId, [self](int Percent, const QString &Text, bool IsError) {
        if (self)
            self->onProgress(Percent, Text, IsError, true);
    });
}

bool TfrmDBInHLCloud::askRestore(const QString &Text)
{
    if (AskRestore)
        return AskRestore(Text);
    QMessageBox box(QMessageBox::Question, CoreText::ProgramTitle, Text, QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    // F1 in the question opens the dialog's help page.
    auto *help = new QShortcut(QKeySequence(Qt::Key_F1), &box);
    connect(help, &QShortcut::activated, this, &TfrmDBInHLCloud::ButtonHelpClick);
    // The offset is given for 96 dpi: at 144 dpi the scale is 1.5, and (100, 200) becomes (150,
    // 300).
    const qreal scale = lstDBBackups->logicalDpiX() / 96.0;
    box.move(lstDBBackups->mapToGlobal(QPoint(qRound(AskRestoreAt.x() * scale), qRound(AskRestoreAt.y() * scale))));
    return box.exec() == QMessageBox::Yes;
}

// Receives each report of a backup or restore. 100 percent ends the operation, with or without an
// error; below that, an error ends it only if the operation is no longer running.
void TfrmDBInHLCloud::onProgress(int Percent, const QString &Text, bool IsError, bool Restore)
{
    ProgressBar->setValue(Percent);
    lblStatus->setText(Text);
    QPalette palette = lblStatus->palette();
    // The normal colour is taken from the application, not from the label, because the label may
    // still be red from an earlier error.
    palette.setColor(QPalette::WindowText, IsError ? QColor(Qt::red) : QApplication::palette().color(QPalette::WindowText));
    lblStatus->setPalette(palette);
    if (Percent >= 100) {
        endOperation();
    } else if (IsError) {
        // Most errors end the operation, some are only reported on the way (a download that
        // cannot be deleted): once this report has returned, the operation says which.
        QTimer::singleShot(0, this, [this] {
            // The busy flag is tested again because a later report may have ended the operation
            // meanwhile. Without an OperationRunning function, any error counts as the end.
            if (fBusy && !(OperationRunning && OperationRunning()))
                endOperation();
        });
    }
    // After an error the bar and the red text stay visible; only a success at 100 percent goes on
    // to hide the bar.
    if (IsError || Percent < 100)
        return;
    ProgressBar->setVisible(false);
    // A restore leaves DBRestored set for the caller to read; a backup reloads the list so that
    // the new entry can appear in it.
    if (Restore)
        DBRestored = true;
    else
        StartRequestDBList();
}

void TfrmDBInHLCloud::endOperation()
{
    // The last report has come: the dialog may close again. The action buttons stay off.
    fBusy = false;
    ButtonOk->setEnabled(true);
}

void TfrmDBInHLCloud::bindDataModule()
{
    // The functions keep this plain pointer, so the data module has to outlive every call made
    // through them.
    TDataMain *dm = fDataModule;
    RequestDBList = [dm](TOnDBBackupList OnList) {
        auto *thread = dynamic_cast<TCloudSynchThread *>(dm->CloudSynchThread.get());
        if (!thread) {
            // Without a synchronisation thread the answer is given at once, within the request,
            // and the reason appears as the list's only line.
            OnList(nullptr, FormatText(CloudBackupText::NoConnection, {dm->GetCloudStateStr()}));
            return;
        }
        thread->RequestListOfDBBackups(std::move(OnList));
    };
    CreateAndUploadDBBackup = [dm](TOnDBCloudBackup OnProgress) { dm->CreateAndUploadDBBackup(std::move(OnProgress)); };
    RestoreDBFromCloudBackup = [dm](const QString &Id, TOnDBCloudBackup OnProgress) {
        dm->RestoreDBFromCloudBackup(Id, std::move(OnProgress));
    };
    OperationRunning = [dm] { return dm->IsDBCloudBackupRunning(); };
}

void TfrmDBInHLCloud::ButtonHelpClick()
{
    if (!HLHelp::ShowTopic(CloudBackupText::HelpTopic))
        ShowMessageBox(this, mtInformation, FormatText(CoreText::HelpMissing, {CloudBackupText::HelpTopic}));
}

void TfrmDBInHLCloud::done(int r)
{
    // OK, Escape and the close button all end here: refused while an operation runs.
    if (fBusy)
        return;
    QDialog::done(r);
}
