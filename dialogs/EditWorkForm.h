#pragma once
// The category dialog: creates a work category, gives it a new name or short text, moves it in
// the order of categories (the order of their ids: a move exchanges the id with the neighbour's)
// or deletes it together with the journal entries that use it. Writes only through the data
// module with uaCloudSynch and the logged-in user as origin. Created by the main window for each
// use. Main thread only.
#include "data/MainDataSeams.h"
#include "dialogs/UiHelpers.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TDataMain;

class TFormEditWork : public QDialog {
    Q_OBJECT
public:
    TFormEditWork(TDataMain *DataModule, QWidget *parent = nullptr);

    // Open the dialog modally for a new or an existing category.
    int New();
    int Mutate(const QString &Text, const QString &Short, qint64 Id);
    // The same without the modal loop (tests drive the buttons); exec() shows it.
    void PrepareNew();
    void PrepareMutate(const QString &Text, const QString &Short, qint64 Id);
    // The category table's current row (the grid's double click and "Eintrag mutieren").
    bool PrepareMutateCatTableRow();

    void ButtonOkClick();
    void ButtonCancelClick();
    void ButtonDelClick();
    void btnShiftUpClick();
    void btnShiftDownClick();

    // ---- Seams
    TMainWindowLink MainWindow;
    TMessageHook ShowMessage;
    TCascadeAsker AskCascade;

    // ---- State
    bool fModify = false;
    bool fShifted = false;
    qint64 fCatId = -1;
    qint64 fNextId = -1;
    qint64 fPrevId = -1;
    QString fCatSID;
    QString fCatText;
    QString fShortText;

    // ---- Controls
    QLineEdit *EditName = nullptr;
    QLineEdit *EditShort = nullptr;
    QLabel *lblOrder = nullptr;
    QPushButton *btnShiftUp = nullptr;
    QPushButton *btnShiftDown = nullptr;
    QLabel *lblSID = nullptr;
    QLineEdit *edtSID = nullptr;
    QPushButton *ButtonDel = nullptr;
    QPushButton *ButtonHelp = nullptr;
    QPushButton *ButtonOk = nullptr;
    QPushButton *ButtonCancel = nullptr;

public slots:
    void reject() override;

private:
    void buildControls();
    void showSID();
    void lookUpNeighbours();
    void shift(bool Up);
    void message(TMessageType Type, const QString &Text);

    TDataMain *fDataModule = nullptr;
    bool fClosing = false;
};
