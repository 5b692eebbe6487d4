/*
 * Collects a problem description in a dialog, packs it with system facts and, if ticked, the
 * database into an encrypted ZIP, and uploads that archive or saves it as a file. btnSendClick
 * drives the path: BuildArchive leaves an open read stream on a temporary file, then StartUpload
 * or SaveReport delivers it, and a failed upload falls back to SaveReport. FinishReport ends a
 * delivered report for good, while ReleaseArchive gives an undelivered one up. These steps share
 * fTempFilename, fUploadStream, fUploading and fFinished, so the order in which they are set and
 * cleared matters.
 */
#include "dialogs/BugReportForm.h"

#include "base/FormatText.h"
#include "base/Profiler.h"
#include "base/WinCrypto.h"
#include "base/ZipArchive.h"
#include "base/ZipCryptor.h"
#include "cloud/client/FirebaseHelpers.h"
#include "cloud/client/Storage.h"
#include "data/MainData.h"
#include "data/Version.h"
#include "dialogs/BugReportStrings.h"
#include "dialogs/LoginForm.h"
#include "dialogs/UiHelpers.h"
#include "platform/SystemIdentity.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include <exception>
#include <utility>

#ifndef HORALOG_SUPPORT_MAIL
// A build may define its own value; it must be a string literal, because SaveReport puts it inside
// QStringLiteral.
#define HORALOG_SUPPORT_MAIL "support@brandvik-ostwerk.example"
#endif

namespace {

using namespace BugReportText;

// The progress bar counts the ten stages of sending in steps of this size, so that an upload can
// move it within its own stage.
constexpr int StageSize = 100;
// BuildArchive takes the bar to 600, an upload moves it from 700 to 800, a saved file adds one
// stage, and FinishReport fills it to 1000.
constexpr int StageCount = 10;
// The archive may contain a whole database, so it is copied in blocks of 1 MiB and never held in
// memory at once.
constexpr qint64 CopyBlockSize = 1024 * 1024;
const QString CRLF = QStringLiteral("\r\n");
const QString ContentTypeZip = QStringLiteral("application/zip");

// A memo's own line breaks become lines of the archive's texts.
QString MemoLines(const QPlainTextEdit *Memo)
{
    QString text = Memo->toPlainText();
    // Existing CR LF pairs are folded to LF first; otherwise "a\r\nb" would become "a\r\r\nb" in
    // the next step.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), CRLF);
    return text;
}

QString CloudStateLine(TReportCloudState State)
{
    switch (State) {
    case TReportCloudState::NoInstance:
        return QStringLiteral("Cloud state: Off - No Instance");
    case TReportCloudState::NoEMail:
        return QStringLiteral("Cloud state: Off - No User EMail");
    case TReportCloudState::NoAccountId:
        return QStringLiteral("Cloud state: Off - No Account ID");
    case TReportCloudState::AuthPending:
        return QStringLiteral("Cloud state: Off - Connecting");
    case TReportCloudState::AuthFailed:
        return QStringLiteral("Cloud state: Off - Authorization failed");
    case TReportCloudState::Authorized:
        return QStringLiteral("Cloud state: Connected to Production");
    case TReportCloudState::Error:
        return QStringLiteral("Cloud state: Error");
    }
    // Reached for a value outside the listed states, so the report still gets a line for it.
    return QStringLiteral("Cloud state: ?");
}

QPlainTextEdit *NewMemo(QWidget *Parent)
{
    auto *memo = new QPlainTextEdit(Parent);
    // Tab moves on to the next field, as in the other dialogs.
    memo->setTabChangesFocus(true);
    // Lines wrap at the memo's width; a horizontal scroll bar would only take a line of room.
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return memo;
}

} // namespace

// Adapts a cloud storage to the uploader interface of the form. The returned function owns a
// reference to the storage, so the storage lives as long as the uploader does.
TReportUploader StorageUploader(std::shared_ptr<IFirebaseStorage> Storage)
{
    return [Storage](std::shared_ptr<QIODevice> Stream, const QString &ObjectName, const QString &ContentType,
                     TReportUploadCallbacks Callbacks) -> TReportUploadCancel {
        // Cleared by the cancel function; the storage's answer then finds nobody to tell.
        auto receiver = std::make_shared<TReportUploadCallbacks>(std::move(Callbacks));
        // The storage gets a bare stream pointer. Both answer functions therefore capture the
        // shared pointer too, which keeps the stream alive as long as the storage holds them.
        Storage->UploadFromStream(
            Stream.get(), ObjectName, ContentType,
            [receiver, Stream](IStorageObjectPtr) {
                // Taking the callbacks out leaves an empty set behind, so a second answer calls
                // nobody. The local copy also keeps the running function alive if it triggers the
                // cancel function, which clears the shared set.
                const TReportUploadCallbacks callbacks = std::exchange(*receiver, {});
                if (callbacks.Done)
                    callbacks.Done();
            },
            [receiver, Stream](const TObjectName &, const QString &ErrMsg) {
                const TReportUploadCallbacks callbacks = std::exchange(*receiver, {});
                if (callbacks.Failed)
                    callbacks.Failed(ErrMsg);
            });
        // Cancelling cuts the link to the callbacks and releases what they captured; the transfer
        // itself is not stopped here.
        return [receiver] { *receiver = {}; };
    };
}

TfrmBugReport::TfrmBugReport(TDataMain *DataModule, QWidget *parent) : QDialog(parent), fDataModule(DataModule)
{
    // Whether Crypto is set decides later, in AddDatabaseEntry, if the database goes into the
    // archive encrypted by it or as the plain file.
    if (TSymmetricCrypto::IsCryptoUsed())
        Crypto = &TSymmetricCrypto::GetSingleton();
    FormCreate();
}

// Covers a window destroyed without reject(). After reject() there is nothing left to release and
// the call does nothing.
TfrmBugReport::~TfrmBugReport() { ReleaseArchive(); }

TDataMain *TfrmBugReport::dataModule() const { return fDataModule ? fDataModule : DataMain; }

// Now replaces the system clock where one is set. FormCreate already reads the time in the
// constructor, so a clock set after that affects the report's texts and names but not the preset
// date.
QDateTime TfrmBugReport::CurrentTime() const { return Now ? Now() : QDateTime::currentDateTime(); }

void TfrmBugReport::FormCreate()
{
    setWindowTitle(Caption);
    setSizeGripEnabled(true);

    auto *layout = new QVBoxLayout(this);
    auto addCaption = [&](const QString &Text, QWidget *Buddy) {
        auto *label = new QLabel(Text, this);
        label->setBuddy(Buddy);
        layout->addWidget(label);
        return label;
    };

    memSummary = NewMemo(this);
    addCaption(Summary, memSummary);
    layout->addWidget(memSummary, 1);
    memErrorDesc = NewMemo(this);
    addCaption(ErrorDesc, memErrorDesc);
    layout->addWidget(memErrorDesc, 3);
    memExpectedBehavior = NewMemo(this);
    addCaption(ExpectedBehavior, memExpectedBehavior);
    layout->addWidget(memExpectedBehavior, 2);

    auto *kindBox = new QWidget(this);
    auto *kindLayout = new QHBoxLayout(kindBox);
    kindLayout->setContentsMargins(0, 0, 0, 0);
    kindLayout->addWidget(new QLabel(ErrorKind + QLatin1Char(':'), kindBox));
    RadioGroupErrorKind = new QButtonGroup(this);
    // The button id is also the index into ErrorKinds. Id 0 is the reproducible kind that the
    // other methods test for, so the order of the texts must not change without them.
    for (int i = 0; i < 3; ++i) {
        rbErrorKind[i] = new QRadioButton(ErrorKinds[i], kindBox);
        RadioGroupErrorKind->addButton(rbErrorKind[i], i);
        kindLayout->addWidget(rbErrorKind[i], 1);
    }
    layout->addWidget(kindBox);

    memStepsToReproduce = NewMemo(this);
    lblStepsToReproduce = addCaption(StepsToReproduce, memStepsToReproduce);
    layout->addWidget(memStepsToReproduce, 3);

    auto *grid = new QGridLayout;
    DateTimePicker = new QDateTimeEdit(this);
    DateTimePicker->setCalendarPopup(true);
    DateTimePicker->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    auto *dateLabel = new QLabel(LastOccurrence, this);
    dateLabel->setBuddy(DateTimePicker);
    grid->addWidget(dateLabel, 0, 0);
    grid->addWidget(DateTimePicker, 0, 1);
    edtAuthor = new QLineEdit(this);
    edtAuthor->setPlaceholderText(AuthorHint);
    edtAuthor->setToolTip(AuthorHint);
    auto *authorLabel = new QLabel(Author, this);
    authorLabel->setBuddy(edtAuthor);
    grid->addWidget(authorLabel, 1, 0);
    grid->addWidget(edtAuthor, 1, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    chbAddDatabase = new QCheckBox(AddDatabase, this);
    layout->addWidget(chbAddDatabase);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setRange(0, StageCount * StageSize);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    layout->addWidget(ProgressBar);
    lblProgress = new QLabel(this);
    lblProgress->setWordWrap(true);
    lblProgress->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for a failure with a long path in it, so the window does not jump when one appears.
    lblProgress->setMinimumHeight(3 * lblProgress->fontMetrics().lineSpacing());
    lblProgress->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(lblProgress);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnSend = new QPushButton(Send, this);
    btnCancel = new QPushButton(Cancel, this);
    // With auto-default off, Enter in the author field presses neither button, so a report is not
    // sent or dropped by accident.
    btnSend->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnSend);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    btnSend->setEnabled(false);
    // Hidden before the size is computed, so the window opens at the height without the steps
    // memo.
    lblStepsToReproduce->hide();
    memStepsToReproduce->hide();
    UpdateMinimumSize();
    resize(minimumSize());
    DateTimePicker->setDateTime(CurrentTime());
    chbAddDatabase->setChecked(true);
    // A login name that is no e-mail address is not taken over, since CheckActions would refuse it
    // as author anyway.
    if (FormLogin && FormLogin->EditUser && TFirebaseHelpers::IsEMailAdress(FormLogin->EditUser->text()))
        edtAuthor->setText(FormLogin->EditUser->text());

    // Connected after the initial values are set, so filling the fields above does not run
    // CheckActions on a half-built form.
    for (QPlainTextEdit *memo : {memSummary, memErrorDesc, memExpectedBehavior, memStepsToReproduce})
        connect(memo, &QPlainTextEdit::textChanged, this, &TfrmBugReport::CheckActions);
    connect(edtAuthor, &QLineEdit::textChanged, this, &TfrmBugReport::CheckActions);
    // idClicked reports clicks, not setChecked() from code; code that selects a kind that way must
    // update the steps field itself.
    connect(RadioGroupErrorKind, &QButtonGroup::idClicked, this, &TfrmBugReport::RadioGroupErrorKindClick);
    connect(btnSend, &QPushButton::clicked, this, &TfrmBugReport::btnSendClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmBugReport::btnCancelClick);
}

// ---- Input

void TfrmBugReport::CheckActions()
{
    // While an upload runs or after the report is finished, edits in the fields must not bring the
    // Send button back.
    if (fFinished || IsUploading())
        return;
    auto filled = [](const QPlainTextEdit *Memo) { return !Memo->toPlainText().trimmed().isEmpty(); };
    const bool stepsNeeded = RadioGroupErrorKind->checkedId() == 0;
    // Expected behaviour is optional, and text of blanks alone counts as empty. Without a chosen
    // kind checkedId() is -1: steps are then not demanded, but the test for >= 0 keeps Send
    // disabled.
    btnSend->setEnabled(filled(memSummary) && filled(memErrorDesc) && (!stepsNeeded || filled(memStepsToReproduce)) &&
                        RadioGroupErrorKind->checkedId() >= 0 && TFirebaseHelpers::IsEMailAdress(edtAuthor->text()));
}

void TfrmBugReport::RadioGroupErrorKindClick()
{
    const bool reproducible = RadioGroupErrorKind->checkedId() == 0;
    // Visibility changes before the size is computed, because the layout leaves hidden widgets out
    // of its minimum. CheckActions follows since the steps are required for this kind alone.
    lblStepsToReproduce->setVisible(reproducible);
    memStepsToReproduce->setVisible(reproducible);
    UpdateMinimumSize();
    CheckActions();
}

void TfrmBugReport::UpdateMinimumSize()
{
    // At least the designed size, and never less than the shown fields need: the steps memo
    // makes the window taller when it appears.
    layout()->invalidate();
    // The larger value wins in each direction: a layout that needs 500 x 600 gives a minimum of
    // 704 x 600.
    setMinimumSize(layout()->totalMinimumSize().expandedTo(QSize(704, 512)));
}

// ---- The archive's texts

QString TfrmBugReport::ProblemReportText() const
{
    QStringList lines;
    lines << Summary << MemoLines(memSummary) << ItemEnd;
    lines << ErrorDesc << MemoLines(memErrorDesc) << ItemEnd;
    lines << ExpectedBehavior << MemoLines(memExpectedBehavior) << ItemEnd;
    const int kind = RadioGroupErrorKind->checkedId();
    // Without a chosen kind the id is -1, which must not index ErrorKinds; an empty line keeps the
    // place.
    lines << (kind >= 0 ? ErrorKinds[kind] : QString());
    // Steps typed before the user switched to another kind stay in the hidden memo but do not go
    // into the report.
    if (kind == 0)
        lines << StepsToReproduce << MemoLines(memStepsToReproduce) << ItemEnd;
    lines << LastOccurrence << DateTimeText(DateTimePicker->dateTime()) << ItemEnd;
    lines << Author << edtAuthor->text();
    return lines.join(CRLF) + CRLF;
}

TReportCloudInfo TfrmBugReport::CurrentCloudInfo() const
{
    // A registered source knows the real state. The fallback below sets nothing but State and
    // never yields Authorized, so without a source btnSendClick saves to a file instead of
    // uploading.
    if (CloudInfo)
        return CloudInfo();
    // No synchronisation runs: what is missing for one, in the order the cloud bookkeeping tests it.
    TReportCloudInfo info;
    const TDataMain *dm = dataModule();
    if (!TFirebaseHelpers::IsEMailAdress(dm->CurrentUserName))
        info.State = TReportCloudState::NoEMail;
    else if (dm->AccountID.isEmpty())
        info.State = TReportCloudState::NoAccountId;
    else if (dm->SystemID.isEmpty())
        info.State = TReportCloudState::NoInstance;
    else
        info.State = TReportCloudState::Error;
    return info;
}

QString TfrmBugReport::SystemInfoText() const
{
    const TDataMain *dm = dataModule();
    const TReportCloudInfo cloud = CurrentCloudInfo();
    QStringList lines;
    lines << QStringLiteral("HL Version: ") + HLVersionLongText();
    lines << QStringLiteral("DB File: ") + dm->DBFileName;
    lines << QStringLiteral("DB ID: ") + dm->DBID;
    lines << QStringLiteral("DB Version: ") + QString::number(dm->DBVers);
    lines << QStringLiteral("Ini File: ") + TDataMain::GetIniFileName();
    lines << CloudStateLine(cloud.State);
    if (cloud.State == TReportCloudState::Authorized)
        lines << QStringLiteral("Cloud user: ") + cloud.CloudUser;
    lines << QStringLiteral("System ID: ") + TInstance::GetCurrentSystemID();
    lines << QStringLiteral("Synch FBID: ") + dm->SynchFBProId;
    // Only whether a key is set: the report leaves the house, the key must not.
    lines << (dm->SyncKeyText.isEmpty() ? QStringLiteral("Crypto Key: <no>") : QStringLiteral("Crypto Key: <yes>"));
    lines << QStringLiteral("Windows User: ") + dm->CurrentWindowsUser;
    lines << QStringLiteral("BuildConfigAndPlatform: ") + TFirebaseHelpers::GetConfigAndPlatform();
    // The values below belong to a running synchronisation; without one their lines are left out
    // rather than shown as zeros.
    if (cloud.ThreadExists) {
        lines << QStringLiteral("Account ID: ") + cloud.AccountID;
        lines << QStringLiteral("FBID: ") + cloud.ProjectID;
        lines << QStringLiteral("UID: ") + cloud.AuthUID;
        // The position is kept in UTC but printed in local time, like the other times of the
        // report.
        lines << QStringLiteral("LastSynch: ") + DateTimeText(cloud.LastUTCSynch.toLocalTime());
        lines << QStringLiteral("Sending Sync: pending=%1, processed=%2")
                     .arg(cloud.PendingQueueCmd)
                     .arg(cloud.TotalProcessedQueueCmd);
        if (cloud.HasReceiveCounters) {
        lines << QStringLiteral("Rcv: Jour=%1,Exps=%2,Pers=%3,Cost=%4,CGrp=%5,Cat=%6,PSTime=%7")
                     .arg(cloud.RcvJournal)
                     .arg(cloud.RcvExpense)
                     .arg(cloud.RcvPerson)
                     .arg(cloud.RcvCost)
                     .arg(cloud.RcvCostGroup)
                     .arg(cloud.RcvCat)
                     .arg(cloud.RcvPTime);
        lines << QStringLiteral("Upd: %1 (Delayed: %2)").arg(cloud.UpdImmediate).arg(cloud.UpdDelayed);
        }
        lines << QStringLiteral("AuthState: ") + cloud.AuthState;
    }
    lines << QStringLiteral("Report written at ") + DateTimeText(CurrentTime());
    return lines.join(CRLF) + CRLF;
}

QString TfrmBugReport::ReportObjectName() const
{
    const TReportCloudInfo cloud = CurrentCloudInfo();
    // The running synchronisation's account takes precedence over the one in the data module.
    QString account = cloud.ThreadExists ? cloud.AccountID : dataModule()->AccountID;
    if (account.startsWith(QLatin1Char('-')))
        account.remove(0, 1);
    // Account "-N1a" on 5 March 2031 at 14:07 gives "reports/N1a/PR3103051407.hlpr". The
    // two-argument arg() replaces both places in one pass, so a "%2" inside the account would stay
    // as it is.
    return QStringLiteral("reports/%1/PR%2.hlpr").arg(account, CurrentTime().toString(QStringLiteral("yyMMddHHmm")));
}

// ---- Progress

QString TfrmBugReport::ProgressText() const { return lblProgress->text(); }
int TfrmBugReport::ProgressValue() const { return ProgressBar->value(); }
int TfrmBugReport::ProgressMaximum() const { return ProgressBar->maximum(); }

void TfrmBugReport::SetProgress(const QString &Text)
{
    lblProgress->setText(Text);
    // The archive is built without returning to the event loop (the database is closed
    // meanwhile), so the text is painted here.
    lblProgress->repaint();
}

void TfrmBugReport::StepProgress()
{
    // Moves to the start of the next stage from wherever the bar stands: 600 and 650 both become
    // 700. At 1000 it stays, limited by the maximum.
    ProgressBar->setValue(std::min(ProgressBar->maximum(), (ProgressBar->value() / StageSize + 1) * StageSize));
    ProgressBar->repaint();
}

// ---- Sending

void TfrmBugReport::btnSendClick()
{
    // The slot checks the state itself, so a direct call obeys the same conditions as a click.
    if (!btnSend->isEnabled() || IsUploading() || fFinished)
        return;
    TProfilerScope profile(QStringLiteral("frmBugReport.btnSendClick"));
    // A report built before whose save dialog was cancelled is built anew.
    ReleaseArchive();
    ProgressBar->setValue(0);
    btnSend->setEnabled(false);
    try {
        BuildArchive();
    } catch (const std::exception &e) {
        QString reason = QString::fromUtf8(e.what());
        // EZipError carries its text as a QString, which is preferred to the bytes of what().
        if (const auto *zip = dynamic_cast<const EZipError *>(&e))
            reason = zip->Message();
        // The ZIP writer was already destroyed when the exception left BuildArchive, so the
        // partial file can be deleted here.
        ReleaseArchive();
        const QString text = FormatText(BuildFailed, {reason});
        // The text goes in as an argument, not as the format, because a path in it may contain
        // percent signs.
        dataModule()->AuditTrailNoThrow(taUser, iError, QStringLiteral("%s"), {text});
        SetProgress(text);
        ProgressBar->setValue(0);
        // The fields are still filled, so this enables Send again for another try.
        CheckActions();
        return;
    }
    if (Uploader && CurrentCloudInfo().State == TReportCloudState::Authorized)
        StartUpload();
    else
        SaveReport();
}

void TfrmBugReport::BuildArchive()
{
    TDataMain *dm = dataModule();
    // 1. A name of our own in the temporary folder; the archive replaces the empty file.
    {
        // The block ends before the writer is created, so this handle is closed when the writer
        // opens the path. Auto-removal is off because the destructor would otherwise delete the
        // file and free the name.
        QTemporaryFile temp(QDir::tempPath() + QStringLiteral("/HLReport-XXXXXX.zip"));
        temp.setAutoRemove(false);
        if (!temp.open())
            throw EZipError(FormatText(QStringLiteral("%s: %s"), {QDir::tempPath(), temp.errorString()}));
        // Stored before anything is written, so that ReleaseArchive can delete the file if a later
        // step throws.
        fTempFilename = temp.fileName();
    }
    TZipWriter zip(fTempFilename);
    zip.SetEncryption(std::make_shared<TPKWAREZipCryptor>(), ArchivePassword());
    StepProgress();

    SetProgress(WritingReport);
    zip.AddBytes(ProblemReportText().toUtf8(), QStringLiteral("Problemreport.txt"));
    StepProgress();

    SetProgress(AddingSystemInfo);
    zip.AddBytes(SystemInfoText().toUtf8(), QStringLiteral("SystemInfo.txt"));
    StepProgress();

    // Written while the database is still connected, since the next step may close the connection.
    // An exception here ends the build.
    dm->AuditTrail(taUser, iWarning, AuditReport + fTempFilename);
    StepProgress();

    if (chbAddDatabase->isChecked()) {
        SetProgress(CompressingDatabase);
        AddDatabaseEntry(zip);
    }
    // Counted even when no database is added, so the bar stands at 500 here in both cases.
    StepProgress();

    // The archive has to be complete on disk before it is opened for reading.
    zip.Close();
    auto stream = std::make_shared<QFile>(fTempFilename);
    if (!stream->open(QIODevice::ReadOnly))
        throw EZipError(FormatText(QStringLiteral("%s: %s"), {fTempFilename, stream->errorString()}));
    // Assigned after open() succeeded, so StartUpload and SaveReport always find an open stream.
    fUploadStream = stream;
    StepProgress();
}

void TfrmBugReport::AddDatabaseEntry(TZipWriter &Zip)
{
    TDataMain *dm = dataModule();
    {
        TProfilerScope profile(QStringLiteral("frmBugReport.btnSendClick: Disconnect DB"));
        // The file is read directly from disk below, so the program's own connection is closed
        // first.
        dm->DisconnectDB();
    }
    // The connection comes back whatever happens to the entry; a failed entry is reported
    // after the reconnect, a failed reconnect in its place.
    auto reconnect = [dm]() -> QString {
        TProfilerScope profile(QStringLiteral("frmBugReport.btnSendClick: Reconnect DB"));
        try {
            // An empty result means connected; otherwise the returned text becomes the error
            // message of the build.
            if (dm->ConnectDB(false))
                return QString();
            return dm->LastCheckText();
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
    };
    try {
        TProfilerScope profile(QStringLiteral("frmBugReport.btnSendClick: Add"));
        if (Crypto) {
            // The encrypted copy is named Horalog.edb and the plain one Horalog.sdb, so the
            // entry's name tells which form the archive holds.
            std::unique_ptr<QIODevice> encrypted = Crypto->EncryptFromFile(dm->DBFileName);
            if (!encrypted)
                throw EZipError(FormatText(QStringLiteral("%s: leer"), {dm->DBFileName}));
            Zip.AddStream(*encrypted, QStringLiteral("Horalog.edb"));
        } else {
            Zip.AddFile(dm->DBFileName, QStringLiteral("Horalog.sdb"));
        }
    } catch (...) {
        // The reconnect text is not used here: the exception of the failed entry goes on to
        // btnSendClick.
        reconnect();
        throw;
    }
    const QString failure = reconnect();
    if (!failure.isEmpty())
        throw EZipError(failure);
}

void TfrmBugReport::StartUpload()
{
    SetProgress(Uploading);
    // Set before the uploader is called, because callbacks may run inside that call and do nothing
    // while the flag is false.
    fUploading = true;
    const QPointer<TfrmBugReport> self(this);
    TReportUploadCallbacks callbacks;
    // The callbacks hold the stream until they run, so an upload that outlives the window still
    // reads an open file; through the QPointer they reach a window only while it exists.
    const std::shared_ptr<QIODevice> keep = fUploadStream;
    callbacks.Progress = [self](qint64 Sent, qint64 Total) {
        // With 3 of 4 MB sent the bar shows 700 + 75 = 775. The product is computed in 64 bits, so
        // large archives do not overflow it, and an unknown total leaves the bar alone.
        if (self && self->fUploading && Total > 0)
            self->ProgressBar->setValue(7 * StageSize + int(StageSize * std::min(Sent, Total) / Total));
    };
    callbacks.Done = [self, keep] {
        if (self && self->fUploading)
            self->OnReportUploaded();
    };
    // Fixed once, since the name contains the current minute; the upload and its error report use
    // the same one.
    const QString objectName = ReportObjectName();
    callbacks.Failed = [self, keep, objectName](const QString &ErrMsg) {
        if (self && self->fUploading)
            self->OnReportUploadError(objectName, ErrMsg);
    };
    TReportUploadCancel cancel;
    try {
        cancel = Uploader(fUploadStream, objectName, ContentTypeZip, std::move(callbacks));
    } catch (const std::exception &e) {
        // A request that cannot even start (no bucket, unreadable stream) fails like any other.
        if (self && fUploading)
            OnReportUploadError(objectName, QString::fromUtf8(e.what()));
        return;
    }
    // A callback that ran already inside the call ended the upload.
    if (self && fUploading)
        fUploadCancel = std::move(cancel);
}

void TfrmBugReport::OnReportUploaded()
{
    fUploading = false;
    fUploadCancel = nullptr;
    ProgressBar->setValue(8 * StageSize);
    FinishReport(Uploaded);
}

void TfrmBugReport::OnReportUploadError(const QString &ObjectName, const QString &ErrMsg)
{
    Q_UNUSED(ObjectName);
    // Cleared before SaveReport opens its dialog, whose event loop could otherwise deliver late
    // progress of this upload to the bar.
    fUploading = false;
    fUploadCancel = nullptr;
    ProgressBar->setValue(8 * StageSize);
    const QString text = FormatText(UploadFailed, {ErrMsg});
    // Shown before SaveReport runs, which remembers this text and restores it if the user cancels
    // the dialog.
    SetProgress(text);
    dataModule()->AuditTrailNoThrow(taUser, iError, QStringLiteral("%s"), {text});
    SaveReport();
}

void TfrmBugReport::SaveReport()
{
    const QString before = lblProgress->text();
    SetProgress(SavingAsFile);
    // The part before the first "|" is the filter in the form Qt expects.
    const QString qtFilter = SaveFilter.section(QLatin1Char('|'), 0, 0);
    QString fileName;
    if (ChooseSaveFile) {
        fileName = ChooseSaveFile(this, qtFilter, SaveExtension);
    } else {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(qtFilter);
        dialog.setDefaultSuffix(SaveExtension);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            fileName = dialog.selectedFiles().constFirst();
    }
    if (fileName.isEmpty()) {
        // The window stays as it was (a failed upload keeps saying why); sending again builds a
        // new report.
        SetProgress(before);
        // btnSendClick disabled Send; this enables it again. The archive stays until the next send
        // or until the window closes.
        CheckActions();
        return;
    }
    try {
        CopyArchiveTo(fileName);
    } catch (const EZipError &e) {
        // The archive and its stream are kept here too, and the chosen file has not been replaced.
        SetProgress(FormatText(SaveFailed, {e.Message()}));
        CheckActions();
        return;
    }
    StepProgress();
    FinishReport(MailToSupport + QStringLiteral(HORALOG_SUPPORT_MAIL));
}

void TfrmBugReport::CopyArchiveTo(const QString &FileName)
{
    // The chosen file is replaced only by a complete copy.
    QSaveFile target(FileName);
    if (!target.open(QIODevice::WriteOnly))
        throw EZipError(FormatText(QStringLiteral("%s: %s"), {FileName, target.errorString()}));
    // A failed upload may have left the stream anywhere, so the copy starts from the beginning.
    if (!fUploadStream->seek(0))
        throw EZipError(FormatText(QStringLiteral("%s: %s"), {fTempFilename, fUploadStream->errorString()}));
    QByteArray block;
    for (;;) {
        // An archive of 2.5 MiB gives blocks of 1, 1 and 0.5 MiB, then an empty one. An empty
        // block can also mean a read error, which the atEnd() test after the loop tells apart.
        block = fUploadStream->read(CopyBlockSize);
        if (block.isEmpty())
            break;
        if (target.write(block) != block.size())
            throw EZipError(FormatText(QStringLiteral("%s: %s"), {FileName, target.errorString()}));
    }
    if (!fUploadStream->atEnd())
        throw EZipError(FormatText(QStringLiteral("%s: %s"), {fTempFilename, fUploadStream->errorString()}));
    // Until this succeeds, an existing file of that name is unchanged; leaving by an exception
    // discards the partial copy.
    if (!target.commit())
        throw EZipError(FormatText(QStringLiteral("%s: %s"), {FileName, target.errorString()}));
}

void TfrmBugReport::FinishReport(const QString &FinishText)
{
    // Closed explicitly because upload callbacks may still hold a reference to the same stream,
    // and Windows does not delete a file that is open this way.
    if (fUploadStream)
        fUploadStream->close();
    fUploadStream.reset();
    DeleteTempFile(true);
    // From here on CheckActions and btnSendClick return at once, so the window can only be closed.
    fFinished = true;
    SetProgress(FinishText);
    ProgressBar->setValue(ProgressBar->maximum());
    btnSend->hide();
    btnCancel->setText(Close);
}

void TfrmBugReport::DeleteTempFile(bool AuditFailure)
{
    if (fTempFilename.isEmpty())
        return;
    if (QFile::exists(fTempFilename) && !QFile::remove(fTempFilename) && AuditFailure)
        dataModule()->AuditTrailNoThrow(taUser, iError, TempNotDeletable, {fTempFilename});
    // Forgotten even if the removal failed, so a later call neither tries nor audits it again.
    fTempFilename.clear();
}

void TfrmBugReport::ReleaseArchive()
{
    if (fUploading) {
        // Cleared first, so a callback that runs during the cancel is ignored by the form.
        fUploading = false;
        TReportUploadCancel cancel = std::move(fUploadCancel);
        fUploadCancel = nullptr;
        if (cancel)
            cancel();
        // Without a way to stop it the upload goes on reading its own reference of the stream.
    } else if (fUploadStream) {
        // Closed only when no upload runs; a running one still reads from this stream.
        fUploadStream->close();
    }
    fUploadStream.reset();
    // Removing the name leaves an open stream readable to its end.
    DeleteTempFile(false);
}

void TfrmBugReport::btnCancelClick() { reject(); }

// Cancel, Escape and the window's close button all end here, so an unfinished report is released
// whichever way the user leaves.
void TfrmBugReport::reject()
{
    ReleaseArchive();
    QDialog::reject();
}
