#pragma once
// The program-wide settings object: the working day, the drag interval, the use of categories,
// the report layout and logo, the expense options and the holiday table that every view, dialog
// and report reads. The settings window (TFormSettings) is this object with its dialog on top;
// this part needs no window, so stores and tests use it headless.
//
// Every value lives in a row of table Control (catalogue in Settings.cpp). The rows of the
// containers Calendar, Options, Printer and Expenses are written with scope csGlobal (and so go
// through TDataMain::UpdateControl to the other installations of a cloud account) and read with
// csAll. Main thread only.
#include "base/DateTimeBase.h"
#include "base/Feiertage.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class TDataMain;

// A list style of the reports. Colours are the stored colour values 0xBBGGRR (blue in the high
// byte), as the report rows and the cloud documents carry them.
struct TListLayoutStyle {
    QString Name;
    quint32 ListBgndCol;
    int TitelSize;
    int TitelAlign; // 0 left, 2 centre
    quint32 ColumHeadCol;
    int ColumFontSiz;
    quint32 ColumFontCol;
};
constexpr int ListLayoutStyleCount = 6;
// The style of a LayoutType 0..5.
const TListLayoutStyle &ListLayoutStyle(int LayoutType);

// An arrangement of logo and header text: alignments 0 left, 1 centre, 2 right.
struct THeaderArrangement {
    QString Name;
    int LogoAlign;
    int HeaderAlign;
};
constexpr int HeaderArrangementCount = 6;
const THeaderArrangement &HeaderArrangement(int HeaderLayout);

// Snapping steps per hour of the drag interval choice 0..4 (60, 30, 15, 10, 5 minutes).
int IntervallDDFromChoice(int IntervallDD2);

// Stored colour value (0xBBGGRR) and QColor.
QColor ColorFromStored(qint64 Value);
qint64 StoredFromColor(const QColor &Colour);

class TSettings {
public:
    TSettings();
    virtual ~TSettings();
    TSettings(const TSettings &) = delete;
    TSettings &operator=(const TSettings &) = delete;

    // ---- Calendar
    TDateTime MorningTime = 80000 / 240000.0; // start of the working day (fraction of a day)
    TDateTime EveningTime = 180000 / 240000.0; // its end; 1.0 is 24:00
    // "Wochenende: Samstag": ticked, Saturday belongs to the weekend (is no working day in the
    // calendar, the analysis and the work-hours report); the holiday table's working-day test
    // takes it in the same sense.
    bool SatFlag = true;
    int IntervallDD2 = 2; // drag interval choice 0..4
    int IntervallDD = 4;  // snapping steps per hour, derived from IntervallDD2
    bool ColError = false;     // no hatching in the calendar
    bool DisableFuCol = false; // do not colour the future red
    // The program's one holiday table (the calendar, the analysis, the planner, the target sums
    // and the work-hours report read it here).
    TFeiertage Feiertag;

    // ---- Options
    bool UseWorkCat = false;
    bool UseLongCName = false;
    bool InhibtFDPlan = false;
    bool SollSPlaner = false;
    bool SollPPlaner = false;

    // ---- Printer
    int LayoutType = 1;
    quint32 ListBgndCol = 0;
    int TitelSize = 0;
    int TitelAlign = 0;
    quint32 ColumHeadCol = 0;
    int ColumFontSiz = 0;
    quint32 ColumFontCol = 0;
    int HeaderLayout = 0;
    int LogoAlign = 0;
    int HeaderAlign = 0;
    bool CustomLogo = false;
    bool LogoOrgSize = false;
    qint64 HeaderCol = 0;
    QString HeaderTxt;
    int HeaderFSize = 0;
    int TextLines = 1;
    bool DTPrint = true;
    bool RepTypePrint = true;
    QString RepTypeText;
    int SumCat = 0;
    bool TimePrint = true;
    int ColWidPers = 1;
    int ColWidCost = 1;
    bool UseDefaultExpText = true;
    QString ExpRepTitle;
    QString ExpRepSummation;
    bool UseIndustrie4Prt = false;

    // ---- Expenses
    bool UseExpRefNo = false;
    bool AutoExpRefNo = false;
    bool UseExpCalc = true;
    qint64 ExpTravelPrice = 100; // smallest currency unit
    QString ExpTravelUnit = QStringLiteral("km");
    // "name=rate", the rate in the locale's number format; the row stores it with a full stop.
    QStringList ExpDefFCurr;

    // ---- Logo
    // The designed logo box of the settings window; the logo is fitted into it.
    static constexpr int wLogo = 160;
    static constexpr int hLogo = 48;
    // The picture of the reports: the user's (CustomLogo) or the built-in one.
    QImage Logo;
    // The user's picture in its file format, as stored (Base64) in "Printer.LogoPic".
    QByteArray LogoData;
    // The longest Base64 text of the logo that is stored. A synchronised settings row travels
    // as one cloud document, and a document may hold 1048576 bytes at most; the row's text is
    // packed with its name and, with a sync key, AES-encrypted and Base64-encoded again (4/3 of
    // its size). 780000 characters leave room for that and for the document's other fields, so
    // the logo can never hold up the synchronisation.
    static constexpr int MaxLogoTextLength = 780000;

    // ---- Seams (main thread)
    // The main window's view period (its Mode) for "Display.Intervall"; empty: not stored.
    std::function<int()> MainFormMode;
    // The user name in the login window for "LastLogin.User"; empty: not stored.
    std::function<QString()> LoginUserName;

    // The data module whose rows are read and written; the program's DataMain unless set.
    void SetDataModule(TDataMain *DataModule) { fDataModule = DataModule; }
    TDataMain *DataModule() const;

    // Reads every settings row into the fields (missing or unreadable rows give the
    // defaults). Moves the rows of older databases: "Calender.Freedays" to
    // "Calendar.Freedays", the picture file of "Printer.Logo" into "Printer.LogoPic".
    virtual void LoadIni();
    // Writes every row of the containers Calendar, Options, Printer and Expenses from the
    // fields (scope csGlobal: unchanged rows are left alone, changed ones are synchronised).
    void SaveIni();
    // The per-user rows written at program exit: "Display.Intervall" (the logged-in user's)
    // and "LastLogin.User" (the operating-system user's).
    void SaveUserSettings();

    // Whole hours of the working day, at least 1.
    int GetHours() const;
    // Size (x width, y height) of a wi x hi picture fitted into a w x h box, keeping its aspect
    // ratio; the box itself when the picture or the box has no height.
    static QPoint GetLogoDim(int w, int h, int wi, int hi);
    // The logo's size in the settings window's logo box.
    QSize LogoBoxSize() const;

    // The list style and header alignments of LayoutType and HeaderLayout into their fields.
    void DeriveLayoutValues();

    // Takes a picture file's bytes as the user's logo. A picture whose stored form would be
    // MaxLogoTextLength characters or longer is redrawn at 80 % of its width and height as a
    // bitmap until it fits. False (and the previous logo kept) when the bytes are no picture.
    bool SetLogoData(const QByteArray &Data, QString *Error = nullptr);
    // The built-in logo.
    void ResetLogo();
    // "Printer.LogoPic": the Base64 text of the user's picture, empty for the built-in logo.
    QString LogoPicText() const;
    // The stored form of a picture made to fit: Data when its Base64 text is shorter than
    // MaxLogoText, otherwise the picture redrawn at 80 % steps as a bitmap.
    static QByteArray FitLogoData(const QByteArray &Data, const QImage &Picture, int MaxLogoText = MaxLogoTextLength);

    // The default foreign currencies: CHF 1, USD 0.9, EUR 0.95 (rates in the locale's format).
    static QStringList DefaultForeignCurrencies();
    // A rate of the currency table, with a full stop or a comma as decimal separator (no
    // grouping); false for a text that is no number.
    static bool ReadForeignRate(const QString &Text, double &Rate);
    // A rate in the locale's format, as ExpDefFCurr holds it.
    static QString ForeignRateText(double Rate);
    // The expense dialog's write-back: the table ("name=rate", rates in either format) becomes
    // ExpDefFCurr and the row "Expenses.ForeignCurrency" (synchronised).
    void StoreForeignCurrencies(const QStringList &Items);

private:
    void loadLogo();
    // Hands the options and the holiday table that the target sums read to the data module.
    void linkTargetSums(TDataMain *dm);

    TDataMain *fDataModule = nullptr;
    QPointer<TDataMain> fLinkedDataModule;
};

// The program's settings object (the settings window); null before it exists.
extern TSettings *ProgramSettings;
