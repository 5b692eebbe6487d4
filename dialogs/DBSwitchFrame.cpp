/*
 * Lets the user pick a database folder and a file in it, and carries the choice out later. The two
 * combo box handlers only mark a change; ApplyDBChange then hands the selected folder and file to
 * TDBSwitch. LoadIni fills both lists, and each file row carries the bare file name as item data
 * beside its display text. The "..." button takes a separate path: it runs the set-up wizard,
 * stores or installs its result and then ends the program.
 */
#include "dialogs/DBSwitchFrame.h"

#include "data/CoreStrings.h"
#include "dialogs/DBWizardForm.h"
#include "schema/DatabaseFile.h"
#include "base/FormatText.h"
#include "platform/IniFile.h"
#include "data/MainData.h"
#include "base/RunProgram.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QToolButton>

namespace {

const QString DatabaseFile = QStringLiteral("Horalog.sdb");

QString withSeparator(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Shows the wait cursor for as long as the object lives. Qt stacks override cursors, so each set
// needs exactly one restore; the destructor provides it on an early return or an exception too.
class TBusyCursor {
public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TFrameDBSwitch::TFrameDBSwitch(QWidget *parent) : QWidget(parent)
{
    ComboBoxDBDir = new QComboBox(this);
    ComboBoxDBDir->setEditable(false);
    // The width follows the 30 characters set below and not the longest entry, so a deep folder
    // path does not widen the settings window.
    ComboBoxDBDir->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBoxDBDir->setMinimumContentsLength(30);
    SpeedButtonDBDir = new QToolButton(this);
    SpeedButtonDBDir->setText(QStringLiteral("..."));
    ComboBoxDBFile = new QComboBox(this);
    ComboBoxDBFile->setEditable(false);
    ComboBoxDBFile->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBoxDBFile->setMinimumContentsLength(30);

    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(CoreText::SwitchFolder, this), 0, 0, 1, 2);
    grid->addWidget(ComboBoxDBDir, 1, 0);
    grid->addWidget(SpeedButtonDBDir, 1, 1);
    grid->addWidget(new QLabel(CoreText::SwitchFile, this), 2, 0, 1, 2);
    grid->addWidget(ComboBoxDBFile, 3, 0);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(4, 1);

    // activated comes only from the user's choice, not from setCurrentIndex or clear. With
    // currentIndexChanged, filling the lists in LoadIni would already count as a change.
    connect(ComboBoxDBDir, qOverload<int>(&QComboBox::activated), this, [this](int) { ComboBoxDBDirChange(); });
    connect(ComboBoxDBFile, qOverload<int>(&QComboBox::activated), this, [this](int) { ComboBoxDBFileChange(); });
    connect(SpeedButtonDBDir, &QToolButton::clicked, this, &TFrameDBSwitch::SpeedButtonDBDirClick);

}

// Decided at each call, so the global DataMain may be assigned after this frame was built. The
// result can be null, and callers test it.
TDataMain *TFrameDBSwitch::dataModule() const { return fDataModule ? fDataModule : DataMain; }

void TFrameDBSwitch::message(TMessageType type, const QString &text)
{
    if (ShowMessage) {
        ShowMessage(type, text);
        return;
    }
    if (type == mtError)
        QMessageBox::critical(this, CoreText::ProgramTitle, text);
    else
        QMessageBox::information(this, CoreText::ProgramTitle, text);
}

QString TFrameDBSwitch::selectedFolder() const { return ComboBoxDBDir->currentText(); }

void TFrameDBSwitch::setChanged()
{
    // The signal goes out only on the step from false to true. A second choice stays silent until
    // ClearDBFileChanged has reset the flag.
    if (fDBFileChanged)
        return;
    fDBFileChanged = true;
    emit DBFileChangedSet();
}

void TFrameDBSwitch::LoadIni()
{
    const TIniFile ini(TDataMain::GetIniFileName());
    QString current = ini.ReadString(QString(), QStringLiteral("DBSLPath"));
    // Without a recorded folder the list starts with the folder of the database in use, written
    // with a trailing slash.
    if (current.isEmpty() && dataModule())
        current = withSeparator(QFileInfo(dataModule()->DBFileName).absolutePath());
    ComboBoxDBDir->clear();
    ComboBoxDBDir->addItem(current);
    for (const char *key : {"DBSLPath1", "DBSLPath2"}) {
        const QString folder = ini.ReadString(QString(), QLatin1String(key));
        // Empty entries are left out, so the list holds one to three folders.
        if (!folder.isEmpty())
            ComboBoxDBDir->addItem(folder);
    }
    ComboBoxDBDir->setCurrentIndex(0);
    fillFileList();
}

void TFrameDBSwitch::fillFileList()
{
    ComboBoxDBFile->clear();
    const QList<TDBFileEntry> entries = ListDatabaseFiles(selectedFolder());
    for (const TDBFileEntry &e : entries)
        ComboBoxDBFile->addItem(e.Text, e.FileName);
    // A folder with nothing but backups gets no selection. The user must then pick a backup
    // deliberately, and until then ApplyDBChange returns false.
    const bool hasDatabase = !entries.isEmpty() && entries.first().FileName == DatabaseFile;
    ComboBoxDBFile->setCurrentIndex(hasDatabase ? 0 : -1);
}

void TFrameDBSwitch::ComboBoxDBDirChange()
{
    const QString candidate = withSeparator(selectedFolder()) + DatabaseFile;
    // Looked at on a connection of its own that writes nothing; the open database stays open.
    if (IsUsableDatabaseFile(candidate)) {
        const TDataMain *dm = dataModule();
        // Both sides are made absolute before comparing, so picking the folder of the open
        // database again does not count as a change.
        if (!dm || QFileInfo(candidate).absoluteFilePath() != QFileInfo(dm->DBFileName).absoluteFilePath())
            setChanged();
    } else {
        message(mtError, FormatText(CoreText::SwitchDBNotFound, {candidate}));
    }
    fillFileList();
}

void TFrameDBSwitch::ComboBoxDBFileChange()
{
    // Without a selection the item data is empty and would also differ from the database name; the
    // index test keeps that from counting as a change. Picking the folder's own database marks
    // nothing here, as a change of folder was already marked by ComboBoxDBDirChange.
    if (ComboBoxDBFile->currentData().toString() != DatabaseFile && ComboBoxDBFile->currentIndex() >= 0)
        setChanged();
}

bool TFrameDBSwitch::ApplyDBChange()
{
    TDataMain *dm = dataModule();
    if (!dm || ComboBoxDBFile->currentIndex() < 0)
        return false;
    TBusyCursor busy;
    TDBSwitch sw(*dm);
    sw.ShowMessage = [this](TMessageType type, const QString &text) { message(type, text); };
    // Copied only when set: an empty function would replace the default of TDBSwitch and throw as
    // soon as it is called.
    if (SwapFiles)
        sw.SwapFiles = SwapFiles;
    const TDBSwitch::TResult result = sw.Apply(selectedFolder(), ComboBoxDBFile->currentData().toString());
    // The rejected backup leaves the list, so it cannot be picked again at once. The selection
    // moves to the first row, or to none if the list is now empty.
    if (result == TDBSwitch::srInvalidBackup) {
        ComboBoxDBFile->removeItem(ComboBoxDBFile->currentIndex());
        ComboBoxDBFile->setCurrentIndex(ComboBoxDBFile->count() > 0 ? 0 : -1);
    }
    return result == TDBSwitch::srSwitched;
}

void TFrameDBSwitch::SpeedButtonDBDirClick()
{
    TDataMain *dm = dataModule();
    if (!dm)
        return;
    TDBWizardResult result;
    if (SetupWizard) {
        result = SetupWizard(dm->DBFileName);
    } else {
        TFormDBWizard wizard(window());
        result.Ok = wizard.ShowSetup(dm->DBFileName) == QDialog::Accepted;
        result.DBFileName = wizard.DBFileName;
        // Split the same way as in RunStartupDBWizard: the first element is the program, the rest
        // are its arguments. An empty list means an existing database was chosen and nothing has
        // to be installed.
        const QStringList cmd = wizard.GetInstallCmd();
        if (!cmd.isEmpty()) {
            result.InstallProgram = cmd.first();
            result.InstallArguments = cmd.mid(1);
        }
    }
    if (!result.Ok)
        return;
    // Must be read before DBFileName is overwritten on the next line, since SaveDBChange needs the
    // folder that is being left.
    const QString previousFolder = withSeparator(QFileInfo(dm->DBFileName).absolutePath());
    dm->DBFileName = result.DBFileName;
    if (!result.InstallProgram.isEmpty()) {
        // The service creates or migrates the database and records its folder itself.
        dm->DisconnectDB();
        try {
            RunAndWait(result.InstallProgram, result.InstallArguments);
        } catch (const EOSError &e) {
            // A failed start is only reported; the code below still ends the program.
            message(mtError, FormatText(CoreText::ServiceStartFailed, {QString::fromUtf8(e.what())}));
        }
    } else {
        dm->SaveDBChange(previousFolder);
    }
    // The chosen database is used from the next start on.
    if (Terminate)
        Terminate();
    else
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}
