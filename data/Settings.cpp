// The settings object's rows. Catalogue of the rows it owns (container.key, type, default);
// Booleans are stored as "-1" and "0", numbers as decimal text:
//   Calendar.Morning / .Evening      ticks (240000 a day)     80000 / 180000
//   Calendar.Saturday                Boolean                  true (Saturday is weekend)
//   Calendar.Interval                0..4                     2 (15 minutes)
//   Calendar.ColError / .DisFuturCol Boolean                  false
//   Calendar.Freedays                holiday text             none: the built-in holidays
//   Options.UseWorkCat, .UseLongCName, .UseIndustrieMinutes, .InhibtFreeDayPlaner,
//          .UseSaisonPlaner, .UsePartTimePlaner     Boolean  false
//   Printer.Layout 0..5 (1), .HeaderLayout 0..5 (0), .LogoOrgSize (false), .HeaderCol colour (0),
//          .HeaderTxt (""), .LogoPic Base64 ("": built-in), .TextLines 1..20 (1),
//          .HeaderFSize (0), .DateTime (true), .RepType (true), .FootText (""), .SumCat 0..3 (0),
//          .TimePrint (true), .ColWidPers / .ColWidCost 0..4 (1), .UseDefaultExpText (true),
//          .ExpRegTitle / .ExpRegSummation (""), .UseIndustrieMin (false)
//   Expenses.UseExpRefNo (false), .AutoExpRefNo (false), .UseExpCalc (true), .TravelCost (100),
//          .ExpTravelUnit ("km"), .ForeignCurrency comma text (CHF=1, USD=0.9, EUR=0.95)
//   LastLogin.User (operating-system user, written at exit), Display.Intervall 0..3 (logged-in
//          user, written at exit)
// Rows of older databases, read once and removed: Calender.Freedays, Printer.Logo.
#include "data/Settings.h"

#include "data/BuiltInLogo.h"
#include "base/CommaText.h"
#include "base/Conversions.h"
#include "data/CoreStrings.h"
#include "data/MainData.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>

#include <cmath>

// Non-owning pointer. The constructor does not set it, and the destructor clears it only when it
// points to the object being destroyed.
TSettings *ProgramSettings = nullptr;

namespace {

// These container names are half of each stored row's key. Renaming one makes the existing rows
// unreachable, and every setting under it falls back to its default.
const QString Calendar = QStringLiteral("Calendar");
const QString Options = QStringLiteral("Options");
const QString Printer = QStringLiteral("Printer");
const QString Expenses = QStringLiteral("Expenses");

// The position in this table is the LayoutType stored in the database, so entries must not be
// reordered or removed, or saved reports change their look. A new style goes at the end and also
// needs ListLayoutStyleCount and the range check in LoadIni raised.
const TListLayoutStyle Styles[ListLayoutStyleCount] = {
    {CoreText::LayoutLight, 0xFFFFFF, 20, 2, 0x000000, 14, 0x000000},
    {CoreText::LayoutClassic, 0xC0C0C0, 20, 2, 0x000000, 14, 0x000000},
    {CoreText::LayoutStandard, 0xE0E0E0, 16, 0, 0xC0C0C0, 12, 0x000000},
    {CoreText::LayoutPlain, 0xFFFFFF, 16, 0, 0xC0C0C0, 12, 0x808080},
    {CoreText::LayoutModern, 0xD0FFFF, 18, 0, 0x808080, 12, 0x808080},
    {CoreText::LayoutBlue, 0xF0F0E0, 20, 0, 0xF0F000, 14, 0xF0F020},
};

// Indexed by the stored HeaderLayout, so the order is fixed here too. The six entries are the
// possible pairs of two different positions, so logo and header text never share an alignment.
const THeaderArrangement Arrangements[HeaderArrangementCount] = {
    {CoreText::HeaderLogoLeftTextCentre, 0, 1},  {CoreText::HeaderLogoLeftTextRight, 0, 2},
    {CoreText::HeaderLogoRightTextLeft, 2, 0},   {CoreText::HeaderLogoRightTextCentre, 2, 1},
    {CoreText::HeaderLogoCentreTextLeft, 1, 0},  {CoreText::HeaderLogoCentreTextRight, 1, 2},
};

// A number read from a row that must lie in first..last; anything else is the default.
int inRange(int value, int first, int last, int fallback)
{
    // An outlier is replaced, not clamped: a TextLines row of 25 with the range 1..20 gives the
    // default 1, not 20.
    return value >= first && value <= last ? value : fallback;
}

} // namespace

const TListLayoutStyle &ListLayoutStyle(int LayoutType)
{
    // The check keeps the array access in bounds for a caller's unchecked number. Entry 1 is the
    // fallback because LoadIni also uses 1 as the default layout.
    return Styles[inRange(LayoutType, 0, ListLayoutStyleCount - 1, 1)];
}

const THeaderArrangement &HeaderArrangement(int HeaderLayout)
{
    // Falls back to entry 0, the same default that LoadIni uses for HeaderLayout.
    return Arrangements[inRange(HeaderLayout, 0, HeaderArrangementCount - 1, 0)];
}

int IntervallDDFromChoice(int IntervallDD2)
{
    // The result is 60 divided by the minutes of a step: choice 2 stands for 15 minutes and gives
    // 4. The value can be used as a divisor because no branch returns 0.
    switch (IntervallDD2) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
        return 4;
    case 3:
        return 6;
    // Choice 4 (5 minutes) lands here, and so does any number outside 0..4.
    default:
        return 12;
    }
}

QColor ColorFromStored(qint64 Value)
{
    // Only the low 24 bits count; anything above them is dropped. For 0xF0F0E0 the low byte 0xE0
    // becomes red, and green and blue are both 0xF0. QColor takes red first, so passing the stored
    // value on as an ordinary RGB number would swap red and blue.
    const quint32 v = static_cast<quint32>(Value);
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

qint64 StoredFromColor(const QColor &Colour)
{
    // The inverse of ColorFromStored: red 0xE0, green 0xF0 and blue 0xF0 give 0xF0F0E0 again.
    // Alpha is not stored, so a translucent colour comes back opaque.
    return static_cast<qint64>(Colour.red()) | (static_cast<qint64>(Colour.green()) << 8) |
           (static_cast<qint64>(Colour.blue()) << 16);
}

// Makes the object usable before any row is read: currencies, holidays, layout values and logo get
// their defaults without touching a data module. The remaining defaults are the member
// initialisers in the class, which must agree with the fallbacks in LoadIni.
TSettings::TSettings()
{
    ExpDefFCurr = DefaultForeignCurrencies();
    SetDefaultHolidays(Feiertag);
    DeriveLayoutValues();
    ResetLogo();
}

TSettings::~TSettings()
{
    // Another settings object may have become the program's one in the meantime; its pointer must
    // survive the destruction of this one.
    if (ProgramSettings == this)
        ProgramSettings = nullptr;
    // The data module outlives the settings window at shut-down; it must not keep reading a
    // holiday table that is gone.
    if (fLinkedDataModule)
        fLinkedDataModule->Holidays = nullptr;
}

// The two flags are copied, so a change to them reaches the data module only when this runs again;
// LoadIni and SaveIni both call it. The holiday table is handed over as a function returning a
// reference, so edits to Feiertag are visible at once, without a copy.
void TSettings::linkTargetSums(TDataMain *dm)
{
    dm->InhibtFDPlan = InhibtFDPlan;
    dm->SollSPlaner = SollSPlaner;
    dm->Holidays = [this]() -> const TFeiertage & { return Feiertag; };
    // Remembered so that the destructor can withdraw the function, which captures this object. The
    // QPointer turns null by itself if the data module is destroyed first.
    fLinkedDataModule = dm;
}

// Can be null when neither a module was set nor DataMain exists. LoadIni and SaveIni use the
// result without a test, so they need a module; StoreForeignCurrencies and SaveUserSettings cope
// without one.
TDataMain *TSettings::DataModule() const { return fDataModule ? fDataModule : DataMain; }

namespace {

// The items "name=rate" of the currency table with their rates written for the row (a full stop,
// whatever the locale, so that installations of any German locale read the same rates) or for the
// windows (the locale's separator). A rate is read with either separator; an item whose rate is
// no number is kept as it is.
QStringList currencyItems(const QStringList &Items, bool Stored)
{
    QStringList items;
    for (const QString &item : Items) {
        // The first equals sign separates name and rate. With a German locale the stored item
        // "USD=0.9" becomes "USD=0,9" for the windows, and the same call with Stored set turns it
        // back.
        const int eq = item.indexOf(QLatin1Char('='));
        double rate = 0;
        if (eq < 0 || !TSettings::ReadForeignRate(item.mid(eq + 1), rate)) {
            items << item;
            continue;
        }
        items << item.left(eq + 1) + (Stored ? FloatToSQLStr(rate) : TSettings::ForeignRateText(rate));
    }
    return items;
}

} // namespace

QStringList TSettings::DefaultForeignCurrencies()
{
    // A default-constructed QLocale is the application's default locale, so the fresh list has the
    // same form as one that LoadIni converted: "USD=0,9" in German.
    const QLocale locale;
    return {QStringLiteral("CHF=") + locale.toString(1.0), QStringLiteral("USD=") + locale.toString(0.9),
            QStringLiteral("EUR=") + locale.toString(0.95)};
}

int TSettings::GetHours() const
{
    // Adding 0.5 before truncating rounds to the nearest hour. The default day from 8:00 to 18:00
    // gives 24 * (0.75 - 0.3333) = 10, and 8:00 to 16:30 gives 9.
    const int hours = static_cast<int>(std::trunc(24 * (EveningTime - MorningTime) + 0.5));
    // An evening at or before the morning would give 0 or a negative count; the floor of 1
    // protects callers that divide by the hours.
    return hours < 1 ? 1 : hours;
}

QPoint TSettings::GetLogoDim(int w, int h, int wi, int hi)
{
    // Both heights serve as divisors below, so they must be positive.
    if (hi > 0 && h > 0) {
        // A picture relatively wider than the box is limited by the width, any other by the
        // height. In the 160 x 48 box, a 400 x 100 picture has ratio 4 against 3.33 and becomes
        // 160 x 40; a 100 x 100 picture becomes 48 x 48. Fractions are cut off, so the result
        // never exceeds the box.
        if (static_cast<double>(wi) / hi > static_cast<double>(w) / h)
            return QPoint(w, static_cast<int>(std::trunc(static_cast<double>(hi) * w / wi)));
        return QPoint(static_cast<int>(std::trunc(static_cast<double>(wi) * h / hi)), h);
    }
    return QPoint(w, h);
}

QSize TSettings::LogoBoxSize() const
{
    const QPoint p = GetLogoDim(wLogo, hLogo, Logo.width(), Logo.height());
    return QSize(p.x(), p.y());
}

// Must run after every change of IntervallDD2, LayoutType or HeaderLayout, because the fields
// filled here are plain copies that nothing else refreshes. None of them is stored; LoadIni and
// SaveIni both recompute them from the three choices.
void TSettings::DeriveLayoutValues()
{
    IntervallDD = IntervallDDFromChoice(IntervallDD2);
    const TListLayoutStyle &style = ListLayoutStyle(LayoutType);
    ListBgndCol = style.ListBgndCol;
    TitelSize = style.TitelSize;
    TitelAlign = style.TitelAlign;
    ColumHeadCol = style.ColumHeadCol;
    ColumFontSiz = style.ColumFontSiz;
    ColumFontCol = style.ColumFontCol;
    const THeaderArrangement &arrangement = HeaderArrangement(HeaderLayout);
    LogoAlign = arrangement.LogoAlign;
    HeaderAlign = arrangement.HeaderAlign;
}

// ---- Logo

void TSettings::ResetLogo()
{
    CustomLogo = false;
    LogoData.clear();
    // The built-in logo is requested at twice the box size, 320 x 96, which keeps the box's
    // proportions. LogoData stays empty, as CustomLogo alone tells which kind of picture is shown.
    Logo = HoralogLogoImage(wLogo * 2, hLogo * 2);
}

QString TSettings::LogoPicText() const
{
    // An empty text is itself the stored sign for the built-in logo, so saving after ResetLogo
    // overwrites a user's picture in the row.
    return CustomLogo ? QString::fromLatin1(LogoData.toBase64()) : QString();
}

QByteArray TSettings::FitLogoData(const QByteArray &Data, const QImage &Picture, int MaxLogoText)
{
    // Base64 makes 4 characters of every 3 bytes.
    auto textLength = [](const QByteArray &bytes) { return (bytes.size() + 2) / 3 * 4; };
    // The limit is exclusive. With 780000 characters the largest file kept byte for byte has
    // 584997 bytes, which make 779996 characters; one byte more starts another group of four and
    // reaches the limit.
    if (textLength(Data) < MaxLogoText)
        return Data;
    QImage image = Picture;
    QByteArray bitmap = Data;
    // Each pass shrinks the result of the previous one, and the new bitmap is measured again. A
    // 1000 x 1000 picture that is too long goes through 800, 640 and 512 pixels to 410, where the
    // 24-bit bitmap has about 505000 bytes and fits. The first pass already shrinks, even if the
    // picture would fit as a bitmap at full size.
    while (textLength(bitmap) >= MaxLogoText && image.width() > 1 && image.height() > 1) {
        const int w = qMax(1, static_cast<int>(std::lround(image.width() * 0.8)));
        const int h = qMax(1, static_cast<int>(std::lround(image.height() * 0.8)));
        image = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Emptied before the buffer writes into it, so that only the latest attempt is measured
        // and returned.
        bitmap.clear();
        QBuffer buffer(&bitmap);
        buffer.open(QIODevice::WriteOnly);
        // Bitmaps: every installation of an account, also the older ones, reads them.
        image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    }
    return bitmap;
}

// The bytes are decoded into a local picture first and the members change only after that
// succeeded, which is why a failure leaves the previous logo whole. LogoData, Logo and CustomLogo
// are then set together and must stay consistent.
bool TSettings::SetLogoData(const QByteArray &Data, QString *Error)
{
    QBuffer buffer;
    buffer.setData(Data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage picture = reader.read();
    if (picture.isNull()) {
        if (Error)
            *Error = reader.errorString();
        return false;
    }
    LogoData = FitLogoData(Data, picture);
    // The bytes differ only when the picture was redrawn. Decoding them again makes the picture on
    // screen the one that will be stored, and not the sharper original.
    if (LogoData != Data)
        picture.loadFromData(LogoData);
    Logo = picture;
    CustomLogo = true;
    return true;
}

// Tries two sources in turn, the picture file named by an older row and then the Base64 row, and
// applies a result only at the end. When both deliver a picture, the Base64 row wins because it is
// read last.
void TSettings::loadLogo()
{
    TDataMain *dm = DataModule();
    // Work on copies: a picture that cannot be loaded leaves the previous one.
    bool custom = false;
    QByteArray data;
    QImage picture;
    // Borrows SetLogoData for decoding and fitting, keeps its result in the local copies and then
    // puts the members back. The members thus change in one place, at the end. The saved copies
    // are cheap, since QByteArray and QImage share their data until one is modified.
    auto take = [&](const QByteArray &bytes) {
        const QByteArray before = LogoData;
        const QImage beforeLogo = Logo;
        const bool beforeCustom = CustomLogo;
        const bool ok = SetLogoData(bytes);
        if (ok) {
            custom = true;
            data = LogoData;
            picture = Logo;
        } else {
            dm->AuditTrail(taDB, iFatal, CoreText::LogoLoadFailed, {CoreText::LogoNoPicture});
        }
        LogoData = before;
        Logo = beforeLogo;
        CustomLogo = beforeCustom;
        return ok;
    };

    // An older database names a picture file; its picture moves into the database.
    const QString file = dm->ReadControlString(Printer, QStringLiteral("Logo"), QString(), csAll);
    // A file that does not exist on this computer is passed over without an entry in the audit
    // trail, and the row naming it stays.
    if (!file.isEmpty() && QFileInfo(file).isFile()) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            dm->AuditTrail(taDB, iFatal, CoreText::LogoLoadFailed, {f.errorString()});
        } else if (take(f.readAll())) {
            dm->PurgeControlString(Printer, QStringLiteral("Logo"));
        }
    }

    // Set only by the LogoPic row. It separates "no picture stored", which gives the built-in
    // logo, from "stored but unreadable", which must not silently replace the picture.
    bool failed = false;
    const QString text = dm->ReadControlString(Printer, QStringLiteral("LogoPic"), QString(), csAll);
    if (!text.isEmpty()) {
        // Without the abort option Qt skips illegal characters, and a damaged text would decode to
        // damaged picture bytes instead of being reported here.
        const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.isEmpty()) {
            dm->AuditTrail(taDB, iFatal, CoreText::LogoLoadFailed, {CoreText::LogoNotBase64});
            failed = true;
        } else if (!take(decoded.decoded)) {
            failed = true;
        }
    }
    if (custom) {
        CustomLogo = true;
        LogoData = data;
        Logo = picture;
    } else if (!failed) {
        ResetLogo();
    }
    // A stored picture that cannot be read leaves the picture shown so far.
}

// ---- Rows

void TSettings::LoadIni()
{
    // The order below matters in places: the option flags are read before they are handed to the
    // data module, and the layout choices before the values derived from them.
    TDataMain *dm = DataModule();

    // Calendar
    SatFlag = dm->ReadControlBool(Calendar, QStringLiteral("Saturday"), true, csAll);
    // Rows hold whole ticks, fields a fraction of a day: 80000 / 240000.0 is 0.3333, or 8:00. The
    // cast keeps the division from being done in integers, which would give 0.
    MorningTime = dm->ReadControlInteger(Calendar, QStringLiteral("Morning"), 80000, csAll) / static_cast<double>(TicksPerDay);
    EveningTime = dm->ReadControlInteger(Calendar, QStringLiteral("Evening"), 180000, csAll) / static_cast<double>(TicksPerDay);
    IntervallDD2 = inRange(dm->ReadControlInteger(Calendar, QStringLiteral("Interval"), 2, csAll), 0, 4, 2);
    ColError = dm->ReadControlBool(Calendar, QStringLiteral("ColError"), false, csAll);
    DisableFuCol = dm->ReadControlBool(Calendar, QStringLiteral("DisFuturCol"), false, csAll);

    // Holidays; older databases kept them under a misspelt container.
    QString holidays = dm->ReadControlString(Calendar, QStringLiteral("Freedays"), QString(), csAll);
    // The old container is consulted only while the current row is empty, so a newer holiday text
    // is never overwritten by an older one.
    if (holidays.isEmpty()) {
        const QString old = dm->ReadControlString(QStringLiteral("Calender"), QStringLiteral("Freedays"), QString(), csAll);
        if (!old.isEmpty()) {
            dm->PurgeControlString(QStringLiteral("Calender"), QStringLiteral("Freedays"));
            dm->WriteControlString(Calendar, QStringLiteral("Freedays"), old, csAll);
            holidays = old;
        }
    }
    // Reached with an empty text only when both containers had none.
    if (holidays.isEmpty()) {
        SetDefaultHolidays(Feiertag);
    } else {
        try {
            HolidaysFromText(Feiertag, holidays);
        } catch (const EConvertError &e) {
            // The pieces before the damaged one stay; the row is rewritten at the next OK.
            dm->AuditTrail(taDB, iError, e.message());
        }
        // Older texts end with the Easter holidays of an earlier year; without the later ones
        // those days would count as working days. They are stored with the next save.
        ExtendDefaultHolidays(Feiertag);
    }

    // Options
    UseWorkCat = dm->ReadControlBool(Options, QStringLiteral("UseWorkCat"), false, csAll);
    UseLongCName = dm->ReadControlBool(Options, QStringLiteral("UseLongCName"), false, csAll);
    // This option has no field of its own here: it lives in the data module, and SaveIni reads it
    // back from there.
    dm->UseIndustrieMinutes = dm->ReadControlBool(Options, QStringLiteral("UseIndustrieMinutes"), false, csAll);
    InhibtFDPlan = dm->ReadControlBool(Options, QStringLiteral("InhibtFreeDayPlaner"), false, csAll);
    SollSPlaner = dm->ReadControlBool(Options, QStringLiteral("UseSaisonPlaner"), false, csAll);
    SollPPlaner = dm->ReadControlBool(Options, QStringLiteral("UsePartTimePlaner"), false, csAll);
    // Has to follow the two flags read above, because they are copied at this moment.
    linkTargetSums(dm);

    // Logo
    loadLogo();

    // Printer
    LayoutType = inRange(dm->ReadControlInteger(Printer, QStringLiteral("Layout"), 1, csAll), 0, 5, 1);
    HeaderLayout = inRange(dm->ReadControlInteger(Printer, QStringLiteral("HeaderLayout"), 0, csAll), 0, 5, 0);
    LogoOrgSize = dm->ReadControlBool(Printer, QStringLiteral("LogoOrgSize"), false, csAll);
    HeaderCol = dm->ReadControlLargeInt(Printer, QStringLiteral("HeaderCol"), 0, csAll);
    HeaderTxt = dm->ReadControlString(Printer, QStringLiteral("HeaderTxt"), QString(), csAll);
    TextLines = inRange(dm->ReadControlInteger(Printer, QStringLiteral("TextLines"), 1, csAll), 1, 20, 1);
    HeaderFSize = dm->ReadControlInteger(Printer, QStringLiteral("HeaderFSize"), 0, csAll);
    DTPrint = dm->ReadControlBool(Printer, QStringLiteral("DateTime"), true, csAll);
    RepTypePrint = dm->ReadControlBool(Printer, QStringLiteral("RepType"), true, csAll);
    RepTypeText = dm->ReadControlString(Printer, QStringLiteral("FootText"), QString(), csAll);
    SumCat = inRange(dm->ReadControlInteger(Printer, QStringLiteral("SumCat"), 0, csAll), 0, 3, 0);
    TimePrint = dm->ReadControlBool(Printer, QStringLiteral("TimePrint"), true, csAll);
    ColWidPers = inRange(dm->ReadControlInteger(Printer, QStringLiteral("ColWidPers"), 1, csAll), 0, 4, 1);
    ColWidCost = inRange(dm->ReadControlInteger(Printer, QStringLiteral("ColWidCost"), 1, csAll), 0, 4, 1);
    UseDefaultExpText = dm->ReadControlBool(Printer, QStringLiteral("UseDefaultExpText"), true, csAll);
    ExpRepTitle = dm->ReadControlString(Printer, QStringLiteral("ExpRegTitle"), QString(), csAll);
    ExpRepSummation = dm->ReadControlString(Printer, QStringLiteral("ExpRegSummation"), QString(), csAll);
    UseIndustrie4Prt = dm->ReadControlBool(Printer, QStringLiteral("UseIndustrieMin"), false, csAll);
    // Own report texts are used only as a complete pair. If the title or the summation text is
    // empty, the default texts are switched on whatever the row says, and the next SaveIni stores
    // that.
    if (ExpRepTitle.isEmpty() || ExpRepSummation.isEmpty())
        UseDefaultExpText = true;
    // Needs IntervallDD2, LayoutType and HeaderLayout, so it comes after all three have been read
    // and checked.
    DeriveLayoutValues();

    // Expenses
    UseExpRefNo = dm->ReadControlBool(Expenses, QStringLiteral("UseExpRefNo"), false, csAll);
    AutoExpRefNo = dm->ReadControlBool(Expenses, QStringLiteral("AutoExpRefNo"), false, csAll);
    UseExpCalc = dm->ReadControlBool(Expenses, QStringLiteral("UseExpCalc"), true, csAll);
    // Counted in the smallest currency unit, so the default 100 is one whole unit per kilometre.
    ExpTravelPrice = dm->ReadControlLargeInt(Expenses, QStringLiteral("TravelCost"), 100, csAll);
    ExpTravelUnit = dm->ReadControlString(Expenses, QStringLiteral("ExpTravelUnit"), QStringLiteral("km"), csAll);
    const QString currencies = dm->ReadControlString(Expenses, QStringLiteral("ForeignCurrency"), QString(), csAll);
    // The row holds rates with a full stop; the field holds them in the locale's form. An empty
    // row gives the defaults, so a table emptied by the user comes back filled at the next load.
    ExpDefFCurr = currencies.isEmpty() ? DefaultForeignCurrencies() : currencyItems(CommaTextToList(currencies), false);
}

void TSettings::SaveIni()
{
    TDataMain *dm = DataModule();
    // Callers change the choice fields directly, so the derived values and the data module's
    // copies are brought up to date before the rows are written.
    DeriveLayoutValues();
    linkTargetSums(dm);

    // Rounding is needed because the fraction is inexact: a product a hair below 80000 would be
    // cut to 79999, and the time would drift with repeated saving.
    dm->WriteControlInteger(Calendar, QStringLiteral("Morning"), static_cast<int>(std::lround(MorningTime * TicksPerDay)), csGlobal);
    dm->WriteControlInteger(Calendar, QStringLiteral("Evening"), static_cast<int>(std::lround(EveningTime * TicksPerDay)), csGlobal);
    dm->WriteControlBool(Calendar, QStringLiteral("Saturday"), SatFlag, csGlobal);
    dm->WriteControlInteger(Calendar, QStringLiteral("Interval"), IntervallDD2, csGlobal);
    dm->WriteControlBool(Calendar, QStringLiteral("ColError"), ColError, csGlobal);
    dm->WriteControlBool(Calendar, QStringLiteral("DisFuturCol"), DisableFuCol, csGlobal);
    // Writes the table as it is in memory, including the later Easter holidays that LoadIni added
    // to an older text.
    dm->WriteControlString(Calendar, QStringLiteral("Freedays"), HolidaysToText(Feiertag), csGlobal);

    dm->WriteControlBool(Options, QStringLiteral("UseWorkCat"), UseWorkCat, csGlobal);
    dm->WriteControlBool(Options, QStringLiteral("UseLongCName"), UseLongCName, csGlobal);
    dm->WriteControlBool(Options, QStringLiteral("UseIndustrieMinutes"), dm->UseIndustrieMinutes, csGlobal);
    dm->WriteControlBool(Options, QStringLiteral("InhibtFreeDayPlaner"), InhibtFDPlan, csGlobal);
    dm->WriteControlBool(Options, QStringLiteral("UseSaisonPlaner"), SollSPlaner, csGlobal);
    dm->WriteControlBool(Options, QStringLiteral("UsePartTimePlaner"), SollPPlaner, csGlobal);

    dm->WriteControlInteger(Printer, QStringLiteral("Layout"), LayoutType, csGlobal);
    dm->WriteControlInteger(Printer, QStringLiteral("HeaderLayout"), HeaderLayout, csGlobal);
    dm->WriteControlBool(Printer, QStringLiteral("LogoOrgSize"), LogoOrgSize, csGlobal);
    dm->WriteControlLargeInt(Printer, QStringLiteral("HeaderCol"), HeaderCol, csGlobal);
    dm->WriteControlString(Printer, QStringLiteral("HeaderTxt"), HeaderTxt, csGlobal);
    dm->WriteControlString(Printer, QStringLiteral("LogoPic"), LogoPicText(), csGlobal);
    dm->WriteControlInteger(Printer, QStringLiteral("TextLines"), TextLines, csGlobal);
    dm->WriteControlInteger(Printer, QStringLiteral("HeaderFSize"), HeaderFSize, csGlobal);
    dm->WriteControlBool(Printer, QStringLiteral("DateTime"), DTPrint, csGlobal);
    dm->WriteControlBool(Printer, QStringLiteral("RepType"), RepTypePrint, csGlobal);
    dm->WriteControlString(Printer, QStringLiteral("FootText"), RepTypeText, csGlobal);
    dm->WriteControlInteger(Printer, QStringLiteral("SumCat"), SumCat, csGlobal);
    dm->WriteControlBool(Printer, QStringLiteral("TimePrint"), TimePrint, csGlobal);
    dm->WriteControlInteger(Printer, QStringLiteral("ColWidPers"), ColWidPers, csGlobal);
    dm->WriteControlInteger(Printer, QStringLiteral("ColWidCost"), ColWidCost, csGlobal);
    dm->WriteControlBool(Printer, QStringLiteral("UseDefaultExpText"), UseDefaultExpText, csGlobal);
    dm->WriteControlString(Printer, QStringLiteral("ExpRegTitle"), ExpRepTitle, csGlobal);
    dm->WriteControlString(Printer, QStringLiteral("ExpRegSummation"), ExpRepSummation, csGlobal);
    dm->WriteControlBool(Printer, QStringLiteral("UseIndustrieMin"), UseIndustrie4Prt, csGlobal);

    dm->WriteControlBool(Expenses, QStringLiteral("UseExpRefNo"), UseExpRefNo, csGlobal);
    dm->WriteControlBool(Expenses, QStringLiteral("AutoExpRefNo"), AutoExpRefNo, csGlobal);
    dm->WriteControlBool(Expenses, QStringLiteral("UseExpCalc"), UseExpCalc, csGlobal);
    dm->WriteControlLargeInt(Expenses, QStringLiteral("TravelCost"), ExpTravelPrice, csGlobal);
    dm->WriteControlString(Expenses, QStringLiteral("ExpTravelUnit"), ExpTravelUnit, csGlobal);
    // Converts back to the full stop; ExpDefFCurr itself keeps the locale's form.
    dm->WriteControlString(Expenses, QStringLiteral("ForeignCurrency"), ListToCommaText(currencyItems(ExpDefFCurr, true)),
                           csGlobal);
}

bool TSettings::ReadForeignRate(const QString &Text, double &Rate)
{
    QString text = Text.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return false;
    Rate = value;
    return true;
}

// The shortest form writes just the digits needed to identify the number, so 0.95 appears as
// "0,95" in German and not with a tail of rounding digits.
QString TSettings::ForeignRateText(double Rate) { return QLocale().toString(Rate, 'g', QLocale::FloatingPointShortest); }

void TSettings::StoreForeignCurrencies(const QStringList &Items)
{
    // The field is set even without a data module, so the new table applies for this session
    // although no row can be written.
    ExpDefFCurr = Items;
    TDataMain *dm = DataModule();
    if (!dm)
        return;
    dm->WriteControlString(Expenses, QStringLiteral("ForeignCurrency"),
                                     ListToCommaText(currencyItems(ExpDefFCurr, true)), csGlobal);
}

void TSettings::SaveUserSettings()
{
    TDataMain *dm = DataModule();
    // At program exit the connection may already be closed or may never have been made; then
    // nothing is stored.
    if (!dm || !dm->IsConnected())
        return;
    // The view period belongs to the logged-in user; without a login there is none to store.
    if (MainFormMode && !dm->CurrentUserName.isEmpty())
        dm->WriteControlInteger(QStringLiteral("Display"), QStringLiteral("Intervall"), MainFormMode(), csCurrentUser);
    // Independent of the login above: this row belongs to the operating-system user, so the name
    // is kept even when nobody is logged in.
    if (LoginUserName)
        dm->WriteControlString(QStringLiteral("LastLogin"), QStringLiteral("User"), LoginUserName(), csCurrentWindowsUser);
}
