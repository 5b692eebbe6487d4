#pragma once
// The database set-up wizard. It leads the user to a usable database when the program finds
// none at start, and lets him choose another one from the settings window: a new empty
// database, a new database with demo data, an existing database (typed, browsed or searched
// on the disks), or the data of the product's first generation when such data is found.
// The wizard itself changes no file: it returns the chosen database file and, to create or
// migrate a database, the service program's command line that the caller runs and waits for.
#include "data/MainDataSeams.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class TDatabaseSearch;

class TFormDBWizard : public QDialog {
    Q_OBJECT
public:
    enum TPage { pgWelcome, pgError, pgChoice, pgDemo, pgFolder, pgHint, pgMigration };

    explicit TFormDBWizard(QWidget *parent = nullptr);
    ~TFormDBWizard() override;

    // The database file chosen: a folder followed by "Horalog.sdb".
    QString DBFileName;
    // The folder of the first generation's data.
    QString DBPathV1;

    // At start, while the database check fails. InstallFlag: the installer asked for the
    // set-up. Modal; the result is Accepted or Rejected.
    int ShowForm(const QString &OldDBFileString, bool InstallFlag);
    // From the settings window: the folder of the current database preset, "search" chosen.
    int ShowSetup(const QString &OldDBFileString);
    // The same preparations without showing the dialog (the dialog is then shown by the caller).
    void PrepareForm(const QString &OldDBFileString, bool InstallFlag);
    void PrepareSetup(const QString &OldDBFileString);

    // The service program and its arguments for the choice (program first), or empty when an
    // existing database was chosen.
    QStringList GetInstallCmd() const;
    // "HLService" in the folder of the running program.
    static QString GetInstallExeFileName();

    // Why the database file cannot be used, as a German sentence; empty when nothing is wrong
    // with it. Looks at the file without writing to it.
    static QString ProblemText(const QString &FileName);

    // Where the disk search looks (home, /media and /mnt unless set).
    void SetSearchRoots(const QStringList &Roots);
    TPage CurrentPage() const;
    bool IsSearching() const;

    // The controls, for tests and screenshots.
    QLabel *LabelHeader = nullptr;
    QStackedWidget *Pages = nullptr;
    QPushButton *ButtonBack = nullptr;
    QPushButton *ButtonNext = nullptr;
    QPushButton *ButtonCancel = nullptr;
    QLineEdit *EditOldPath = nullptr;
    QLabel *LabelErrorReason = nullptr;
    QRadioButton *RadioNew = nullptr;
    QRadioButton *RadioExisting = nullptr;
    QRadioButton *RadioMigrate = nullptr;
    QRadioButton *RadioDemo = nullptr;
    QRadioButton *RadioEmpty = nullptr;
    QLabel *LabelFolderText = nullptr;
    QLineEdit *EditFolder = nullptr;
    QToolButton *ButtonBrowse = nullptr;
    QPushButton *ButtonSearch = nullptr;
    QLabel *LabelHint = nullptr;
    QLabel *LabelHintReason = nullptr;
    QLineEdit *EditDefaultPath = nullptr;
    QLineEdit *EditV1Path = nullptr;
    QToolButton *ButtonBrowseV1 = nullptr;

public slots:
    void reject() override;

private:
    enum TChoice { chNone, chNew, chExisting, chMigrate };

    void ButtonNextClick();
    void ButtonBackClick();
    void ButtonSearchClick();
    void ButtonBrowseClick();
    void ButtonBrowseV1Click();
    void SearchFinished(const QString &Folder, bool Stopped);
    void StopSearch();
    void ShowPage(TPage page);
    void FindFirstGeneration();
    QWidget *BuildPage(TPage page);

    bool InstFlag = false;
    bool fV1Found = false;
    TPage fStartPage = pgWelcome;
    TChoice fChoice = chNone;
    QString fFolderHeader;
    QString fFolderBeforeSearch;
    TDatabaseSearch *fSearch = nullptr;
    QTimer *fSearchDisplay = nullptr;
};

// The data module's wizard seam at start-up: shows the wizard for the database that failed the
// check and hands its decision back.
TDBWizardResult RunStartupDBWizard(const QString &DBFileName, bool InstallFlag);
