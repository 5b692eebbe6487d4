#pragma once
// The import window "Import": asks for a file in the program's export format, imports it while
// it shows its progress in a list and a bar, and waits for "&Ok" at the end. Not modal, stays on
// top; created per use by the main window. Main thread only.
#include "dialogs/ImportRun.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class QEventLoop;
class QListView;
class QProgressBar;
class QPushButton;

// The lines of the import window; lines are appended in bulk.
class TImportLines : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    void Append(const QStringList &Lines);
    const QStringList &Lines() const { return fLines; }

private:
    QStringList fLines;
};

class TFormImport : public QDialog {
    Q_OBJECT
public:
    // DataModule defaults to the program's (DataMain).
    explicit TFormImport(TDataMain *DataModule = nullptr, QWidget *parent = nullptr);
    ~TFormImport() override;

    // Asks for the file and imports it in the visible window. At the end of the file the window
    // waits until "&Ok" is pressed, the window is closed or the program ends, and then closes.
    // When the import stops (Cancel, an unreadable line) Start returns at once and the window
    // stays open, "&Ok" disabled, until the user closes it. A cancelled file dialog imports
    // nothing and closes the window.
    TImportRun::TResult Start();

    // ---- Seams
    // The open dialog; empty: the platform's file dialog with the filter "Kommadateien (*.csv)".
    // An empty result cancels.
    std::function<QString()> ChooseFile;
    // The questions and boxes; empty: message boxes over this window.
    IImportAsker *Asker = nullptr;
    // Called once the window waits for "&Ok" (tests press it there).
    std::function<void()> OnWaiting;
    // The day two-digit years are read near; empty: today.
    QDate Today;

    // ---- Controls
    QListView *ListLines = nullptr;
    TImportLines *Lines = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QPushButton *ButtonOk = nullptr;

    QStringList LinesShown() const;

protected:
    void closeEvent(QCloseEvent *event) override;

public slots:
    void done(int r) override;

private:
    void ButtonOkClick();
    void closing();
    void flushLines();
    TDataMain *dataModule() const;

    TDataMain *fDataModule = nullptr;
    std::unique_ptr<IImportAsker> fBoxes;
    QEventLoop *fWaiting = nullptr;
    bool fRunning = false;
    bool fClosed = false;
    bool fQuitting = false;
    // Lines not yet in the list: they are added in one go before the events run.
    QStringList fPending;
};
