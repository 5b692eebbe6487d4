#pragma once
// The cost-unit dialog: creates, edits and deletes one cost unit (one row of table Cost), writing
// only through the data module with uaCloudSynch and the logged-in user as origin. While it is
// open it edits the main window's cost tree: a new unit gets a temporary node at once, and the
// node's text and images follow the inputs; the cost page's title takes a chosen colour. A delete
// first asks about the unit's journal entries and expenses (Yes, No, Abort, All). One instance,
// FormEditCost, created at start-up and opened modally any number of times. Main thread only.
#include "data/MainDataSeams.h"
#include "dialogs/UiHelpers.h"

#include <QColor>
#include <QDialog>
#include <QPersistentModelIndex>

#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TDataMain;

class TFormEditCost : public QDialog {
    Q_OBJECT
public:
    TFormEditCost(TDataMain *DataModule, QWidget *parent = nullptr);

    // Open the dialog modally and return when it closes.
    void New();
    void Mutate(const QString &Text, int Color, int Attrib, qint64 Id);
    // The same without the modal loop; Execute() then runs it.
    void PrepareNew();
    void PrepareMutate(const QString &Text, int Color, int Attrib, qint64 Id);
    int Execute() { return exec(); }
    // The cost table's current row (the main window's F4 and double click on a cost unit);
    // false when it has none.
    bool MutateCostTableRow();
    bool PrepareMutateCostTableRow();

    void ButtonOkClick();
    void ButtonCancelClick();
    void ButtonDelClick();
    void SpeedButtonColClick();
    void EditNameChange();
    void edtSIDChange();
    void CheckBoxCheckTreeImage();
    QColor Colour() const { return fShapeColour; }
    // The tree node the dialog edits (the temporary node of a new unit); invalid without one.
    QModelIndex Node() const { return fNode; }

    // ---- Seams
    TMainWindowLink MainWindow;
    TMessageHook ShowMessage;
    TCascadeAsker AskCascade;
    // The colour dialog; an invalid colour means it was cancelled.
    std::function<QColor(const QColor &Current)> ChooseColour;

    // ---- State
    qint64 fCostId = -1;
    QString fCostSID;
    qint64 fParentId = 0;
    bool fModify = false;
    QString fCostName;
    int fColor = 0;
    int fAttrib = 0;

    // ---- Controls
    QLineEdit *EditDir = nullptr;
    QLineEdit *EditName = nullptr;
    QFrame *ShapeColor = nullptr;
    QToolButton *SpeedButtonCol = nullptr;
    QCheckBox *CheckBoxActivate = nullptr;
    QCheckBox *CheckBoxIstHour = nullptr;
    QLabel *lblSID = nullptr;
    QLineEdit *edtSID = nullptr;
    QPushButton *ButtonHelp = nullptr;
    QPushButton *ButtonDel = nullptr;
    QPushButton *ButtonOk = nullptr;
    QPushButton *ButtonCancel = nullptr;

public slots:
    // The close box and Escape cancel as the button does.
    void reject() override;

private:
    void buildControls();
    void SetColour(const QColor &Colour);
    void ShowSID();
    int AttribOfInputs() const;
    bool EditsNode() const;
    void SetNodeImages(int Attrib);
    void RemoveNode();
    void Message(TMessageType Type, const QString &Text);
    QString StoredAddress() const;

    TDataMain *fDataModule = nullptr;
    QColor fShapeColour;
    QPersistentModelIndex fNode;
    bool fTemporaryNode = false;
    bool fClosing = false;
};

// The program's cost-unit dialog; set by the start-up, null before and after.
extern TFormEditCost *FormEditCost;
