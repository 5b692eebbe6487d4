#pragma once
// The settings window "Einstellungen": the modal dialog on top of the program-wide settings
// object (TSettings). Created once at start-up after the data module; its fields are read by
// every view. Tabs "Allgemein", "Kalender", "Feiertage", "Drucken" (sub-tabs "Allgemein",
// "Kopfzeile", "Fusszeile", "Texte"), "Datenbank" (the database switch) and "Spesen".
//
// OK takes every control into its field and stores the rows (SaveIni); bad input (a time that
// is none, an unreadable price or rate) is refused with a message and nothing is stored.
// Cancel keeps the fields and undoes the holiday edits made while the dialog was open.
// Main thread only.
#include "data/MainDataSeams.h"
#include "data/Settings.h"
#include "dialogs/UiHelpers.h"

#include <QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QToolButton;
class TFrameDBSwitch;

class TFormSettings : public QDialog, public TSettings {
    Q_OBJECT
public:
    // Reads the settings rows at once when the data module (DataMain unless given) is connected.
    explicit TFormSettings(TDataMain *DataModule = nullptr, QWidget *parent = nullptr);
    // Stores the per-user rows (SaveUserSettings); a failure is only written to the debug output.
    ~TFormSettings() override;

    // The rows into the fields, and the database folders into the "Datenbank" tab.
    void LoadIni() override;
    // The fields into the controls.
    void LoadSettings();

    // Opens the dialog with all tabs, "Allgemein" and the print sub-tab "Allgemein" active.
    int ShowFormGeneral();
    // Opens the dialog with only the "Drucken" tab.
    int ShowFormPrint();
    // What the two do before the dialog runs (tests show the dialog themselves).
    void PrepareFormGeneral();
    void PrepareFormPrint();
    bool PrintOnly() const { return fPrintOnly; }
    bool DBFileChanged() const;

    // ---- Handlers, callable as if the user acted
    void ButtonOkClick();
    void ButtonHelpClick();
    // The help topic of the active tab ("se_kalender.htm"); empty for the print sub-tab "Texte".
    QString HelpTopic() const;
    void ButtonHolidayNewClick();
    void ButtonHolidaySetClick();
    void ButtonHolidayDiscardClick();
    void ButtonHolidayDeleteClick();
    void ButtonHolidayResetClick();
    void ButtonLogoClick();
    // Takes a picture file as logo; a German message and nothing changed when it cannot be read.
    bool LoadLogoFile(const QString &FileName);
    void ButtonCurrencyNewClick();
    void ButtonCurrencyDeleteClick();
    // Refills the holiday list from the holiday table.
    void FillHolidayList();

    // ---- Seams; empty ones fall back to message boxes or do nothing
    TMessageHook ShowMessage;
    TQuestionHook AskQuestion;
    // The open-picture dialog of the logo button; returns the file or an empty text.
    std::function<QString()> ChooseLogoFile;
    // The logged-in user's rights mask (TFormMain.KeyLevel); empty: all rights.
    std::function<quint32()> KeyLevel;
    // OK's changes of the main window (category tab, grid columns) once it has them.
    std::function<void()> ApplyToMainForm;

    // ---- Controls
    QTabWidget *PageControl = nullptr;
    QWidget *TabGeneral = nullptr;
    QWidget *TabCalendar = nullptr;
    QWidget *TabHolidays = nullptr;
    QWidget *TabPrint = nullptr;
    QWidget *TabDatabase = nullptr;
    QWidget *TabExpenses = nullptr;
    QPushButton *ButtonHelp = nullptr;
    QPushButton *ButtonOk = nullptr;
    QPushButton *ButtonCancel = nullptr;
    // Allgemein
    QCheckBox *CheckBoxUseWorkCat = nullptr;
    QLabel *LabelNoCatRights = nullptr;
    QCheckBox *CheckBoxLongCName = nullptr;
    QComboBox *ComboBoxTimeFormat = nullptr;
    QCheckBox *CheckBoxPartTime = nullptr;
    QCheckBox *CheckBoxSeasonal = nullptr;
    // Kalender
    QLineEdit *EditMorning = nullptr;
    QLineEdit *EditEvening = nullptr;
    QCheckBox *CheckBoxSaturday = nullptr;
    QButtonGroup *RadioGroupInterval = nullptr;
    QCheckBox *CheckBoxColError = nullptr;
    QCheckBox *CheckBoxFutureRed = nullptr;
    // Feiertage
    QListWidget *ListBoxHolidays = nullptr;
    QPushButton *ButtonHolidayNew = nullptr;
    QPushButton *ButtonHolidayDelete = nullptr;
    QPushButton *ButtonHolidayReset = nullptr;
    QCheckBox *CheckBoxInhibitFD = nullptr;
    QFrame *PanelNewHoliday = nullptr;
    QRadioButton *RadioFixed = nullptr;
    QRadioButton *RadioVariable = nullptr;
    QSpinBox *SpinDay = nullptr;
    QSpinBox *SpinMonth = nullptr;
    QDateEdit *DateVariable = nullptr;
    QPushButton *ButtonHolidaySet = nullptr;
    QPushButton *ButtonHolidayDiscard = nullptr;
    // Drucken
    QTabWidget *PrintPages = nullptr;
    QComboBox *ComboBoxLayout = nullptr;
    QComboBox *ComboBoxTextLines = nullptr;
    QComboBox *ComboBoxColWidPers = nullptr;
    QComboBox *ComboBoxColWidCost = nullptr;
    QComboBox *ComboBoxSumCat = nullptr;
    QComboBox *ComboBoxTimeFormatPrint = nullptr;
    QCheckBox *CheckBoxTimePrint = nullptr;
    QLabel *ImageLogo = nullptr;
    QToolButton *ButtonLogo = nullptr;
    QCheckBox *CheckBoxLogoOrgSize = nullptr;
    QComboBox *ComboBoxHeaderLayout = nullptr;
    QPlainTextEdit *MemoHeader = nullptr;
    QSpinBox *SpinHeaderFSize = nullptr;
    TColourBox *ColourBoxHeader = nullptr;
    QCheckBox *CheckBoxDTPrint = nullptr;
    QCheckBox *CheckBoxRepType = nullptr;
    QLineEdit *EditFootText = nullptr;
    QCheckBox *CheckBoxDefaultExpText = nullptr;
    QLineEdit *EditExpTitle = nullptr;
    QLineEdit *EditExpSummation = nullptr;
    // Datenbank
    TFrameDBSwitch *FrameDBSwitch = nullptr;
    // Spesen
    QCheckBox *CheckBoxUseExpRefNo = nullptr;
    QCheckBox *CheckBoxAutoExpRefNo = nullptr;
    QCheckBox *CheckBoxUseExpCalc = nullptr;
    QLabel *LabelCurrency = nullptr;
    QTableWidget *GridCurrencies = nullptr;
    QPushButton *ButtonCurrencyNew = nullptr;
    QPushButton *ButtonCurrencyDelete = nullptr;
    QLineEdit *EditTravelPrice = nullptr;
    QComboBox *ComboBoxTravelUnit = nullptr;

public slots:
    void reject() override;

private:
    void buildGeneralTab();
    void buildCalendarTab();
    void buildHolidayTab();
    void buildPrintTab();
    void buildExpenseTab();
    void connectHandlers();
    void message(TMessageType type, const QString &text);
    bool ask(TMessageType type, const QString &text);
    void updateCategoryControls();
    void updateEnabling();
    void updateHeaderPreview();
    void showLogo();
    void timeFormatChosen(QComboBox *chosen);
    void tabChanged(int index);
    void setNewHolidayPanelVisible(bool visible);
    void setCurrencyRows(const QStringList &items);
    bool collectControls();

    bool fPrintOnly = false;
    // The holiday table as it was when the dialog opened; Cancel puts it back.
    TFeiertage fHolidaysAtOpen;
    // The user's logo as it was when the dialog opened; Cancel puts it back.
    bool fCustomLogoAtOpen = false;
    QByteArray fLogoDataAtOpen;
    QImage fLogoAtOpen;
};

// The program's settings window; set by the start-up, null before and after.
extern TFormSettings *FormSettings;
