#pragma once
// The database part of the settings window ("Datenbank" tab): the current and the two previous
// database folders, the database and local backups of the chosen folder, and the button that
// opens the database set-up wizard. The settings window places it on its tab, clears the change
// flag when it opens, calls ApplyDBChange from its OK button while DBFileChanged is set (and then
// stores no other setting), and refuses tab changes meanwhile.
#include "dialogs/DBSwitch.h"
#include "data/MainDataSeams.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QToolButton;
class TDataMain;

class TFrameDBSwitch : public QWidget {
    Q_OBJECT
public:
    explicit TFrameDBSwitch(QWidget *parent = nullptr);

    // The data module the switch works on; the program's DataMain unless set.
    void SetDataModule(TDataMain *DataModule) { fDataModule = DataModule; }

    // Fills the folder list from "Horalog.ini" (current folder first, selected) and the file
    // list of that folder.
    void LoadIni();
    // Another database file was chosen and waits for OK.
    bool DBFileChanged() const { return fDBFileChanged; }
    void ClearDBFileChanged() { fDBFileChanged = false; }
    // The OK button's database part (hourglass meanwhile). True when the settings window may
    // close: the data module works on the chosen database. False: it stays on its database and
    // the window stays open.
    bool ApplyDBChange();

    // Handlers of the controls, callable as if the user acted.
    void ComboBoxDBDirChange();
    void ComboBoxDBFileChange();
    void SpeedButtonDBDirClick();

    // Message boxes; default: real ones.
    TMessageHook ShowMessage;
    // The set-up wizard opened from the "..." button; default: TFormDBWizard::ShowSetup.
    std::function<TDBWizardResult(const QString &CurrentDBFile)> SetupWizard;
    // Ends the program after the wizard; default: the application quits.
    std::function<void()> Terminate;
    // The swap of a backup restore; empty: the crash-safe swap of the database files.
    std::function<TSwapResult(const QString &NewFile, const QString &DatabaseFile, const QString &BackupFile)> SwapFiles;

    QComboBox *ComboBoxDBDir = nullptr;
    QComboBox *ComboBoxDBFile = nullptr;
    QToolButton *SpeedButtonDBDir = nullptr;

signals:
    // DBFileChanged became true.
    void DBFileChangedSet();

private:
    TDataMain *dataModule() const;
    void fillFileList();
    void setChanged();
    void message(TMessageType type, const QString &text);
    QString selectedFolder() const;

    TDataMain *fDataModule = nullptr;
    bool fDBFileChanged = false;
};
