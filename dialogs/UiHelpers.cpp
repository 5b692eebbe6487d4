/*
 * Supplies the input, list, message and colour pieces that dialogs share. The colour box is the
 * part with a state to keep consistent: fColour holds the current colour, and SetColour writes it
 * and brings the selected entry and the look of the custom entry in line. A choice by the user
 * arrives in entryChosen, which may ask ChooseColour, then goes through SetColour and signals a
 * real change.
 */
#include "dialogs/UiHelpers.h"

#include "data/CoreStrings.h"

#include <QColorDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QProxyStyle>

QValidator::State TUpperCaseValidator::validate(QString &input, int &pos) const
{
    const int before = input.size();
    input = input.toUpper();
    // A letter such as "ß" turns into two capitals; the cursor moves along.
    pos += input.size() - before;
    // No input is refused; the correction happens in place through the two references.
    return Acceptable;
}

namespace {

// Overrides two hints of the style it wraps; painting and the other hints pass through, so the
// edit otherwise looks like its neighbours.
class TPasswordCharStyle : public QProxyStyle {
public:
    explicit TPasswordCharStyle(QChar c) : fChar(c) {}
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return fChar.unicode();
        // No delay: a typed character is masked at once instead of showing briefly.
        if (hint == SH_LineEdit_PasswordMaskDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    QChar fChar;
};

struct TStandardColour {
    const char *Name;
    // Written without alpha; QColor(QRgb) ignores that byte and makes the colour opaque, which the
    // comparison in SetColour relies on.
    QRgb Rgb;
};

// The sixteen colours of the standard palette.
const TStandardColour StandardColours[] = {
    {"Schwarz", 0x000000}, {"Kastanienbraun", 0x800000}, {"Grün", 0x008000}, {"Olivgrün", 0x808000},
    {"Marineblau", 0x000080}, {"Violett", 0x800080}, {"Petrol", 0x008080}, {"Grau", 0x808080},
    {"Silber", 0xC0C0C0}, {"Rot", 0xFF0000}, {"Limone", 0x00FF00}, {"Gelb", 0xFFFF00},
    {"Blau", 0x0000FF}, {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF}, {"Weiss", 0xFFFFFF},
};

QPixmap swatch(const QColor &c)
{
    QPixmap pm(16, 12);
    pm.fill(c);
    return pm;
}

} // namespace

void SetPasswordCharacter(QLineEdit *Edit, QChar Character)
{
    auto *style = new TPasswordCharStyle(Character);
    // setStyle does not take ownership, so the edit becomes the parent and the style is deleted
    // with it.
    style->setParent(Edit);
    Edit->setStyle(style);
    Edit->setEchoMode(QLineEdit::Password);
}

int TAccentRoomDelegate::AccentOverhang(const QFont &Font)
{
    const QFontMetrics fm(Font);
    const int inkTop = fm.tightBoundingRect(QStringLiteral("ÄÖÜÂÉÈ")).top(); // negative: above the baseline
    // With ink reaching to -14 and an ascent of 12 the overhang is 2, and sizeHint then adds 2 * 2
    // + 2 = 6 pixels. Accents within the ascent give 0.
    return qMax(0, -inkTop - fm.ascent());
}

QSize TAccentRoomDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Room above and below, so that the centred text keeps its accents inside the row.
    size.setHeight(size.height() + 2 * AccentOverhang(option.font) + 2);
    return size;
}

// The mask demands digits only; whether they form a valid time is for the caller to check.
void SetTimeFieldMask(QLineEdit *Edit) { Edit->setInputMask(QStringLiteral("99:99;_")); }

void ShowMessageBox(QWidget *Parent, TMessageType Type, const QString &Text)
{
    switch (Type) {
    case mtError:
        QMessageBox::critical(Parent, CoreText::ProgramTitle, Text);
        break;
    case mtWarning:
        QMessageBox::warning(Parent, CoreText::ProgramTitle, Text);
        break;
    case mtInformation:
        QMessageBox::information(Parent, CoreText::ProgramTitle, Text);
        break;
    }
}

TCascadeAnswer AskCascadeBox(QWidget *Parent, const QString &Text)
{
    QMessageBox box(QMessageBox::Question, CoreText::ProgramTitle, Text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Abort | QMessageBox::YesToAll, Parent);
    // Enter on the fresh box answers No, so a deletion needs a deliberate choice.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::Abort);
    switch (box.exec()) {
    case QMessageBox::Yes: return caYes;
    case QMessageBox::No: return caNo;
    case QMessageBox::YesToAll: return caAll;
    default: return caAbort;
    }
}

// True means dark, despite the name: pure red sums to 255 and gives true, while medium grey (3 *
// 128 = 384) gives false.
bool CheckColBright(const QColor &Col) { return Col.red() + Col.green() + Col.blue() < 384; }

Qt::BrushStyle PersonHatch(int Style)
{
    static const Qt::BrushStyle hatches[6] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                              Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    // The second modulo keeps negative numbers in range, as % keeps the sign in C++: -1 becomes -1
    // + 6 = 5, the diagonal cross; 7 becomes 1.
    return hatches[((Style % 6) + 6) % 6];
}

bool AskQuestionBox(QWidget *Parent, TMessageType Type, const QString &Text, bool WithCancel)
{
    const QMessageBox::StandardButton no = WithCancel ? QMessageBox::Cancel : QMessageBox::No;
    const QMessageBox::Icon icon = Type == mtWarning ? QMessageBox::Warning
                                   : Type == mtError ? QMessageBox::Critical
                                                     : QMessageBox::Question;
    QMessageBox box(icon, CoreText::ProgramTitle, Text, QMessageBox::Yes | no, Parent);
    box.setDefaultButton(no);
    // Any way of leaving the box other than Yes counts as a refusal.
    return box.exec() == QMessageBox::Yes;
}

TColourBox::TColourBox(QWidget *parent) : QComboBox(parent)
{
    for (const TStandardColour &c : StandardColours)
        addItem(swatch(QColor(c.Rgb)), QString::fromUtf8(c.Name), QColor(c.Rgb));
    // The custom entry comes last and carries no colour data; its index also ends the search over
    // the standard entries in SetColour.
    fCustomIndex = count();
    addItem(CoreText::ColourCustom);
    ChooseColour = [this](const QColor &current) {
        return QColorDialog::getColor(current, this, CoreText::ColourDialogTitle);
    };
    // activated fires for user choices only, so setCurrentIndex in SetColour does not lead back
    // here. It also fires when the custom entry is picked again, which reopens the dialog.
    connect(this, qOverload<int>(&QComboBox::activated), this, &TColourBox::entryChosen);
    SetColour(Qt::black);
}

void TColourBox::SetColour(const QColor &Colour)
{
    // QColor's comparison also looks at the colour model; without the conversion a red given as
    // HSV would miss the standard red.
    fColour = Colour.toRgb();
    for (int i = 0; i < fCustomIndex; ++i) {
        if (itemData(i).value<QColor>() == fColour) {
            // Clears the swatch and hex name that an earlier custom colour may have left.
            setItemIcon(fCustomIndex, QIcon());
            setItemText(fCustomIndex, CoreText::ColourCustom);
            setCurrentIndex(i);
            return;
        }
    }
    // Another colour shows on the custom entry with its own swatch.
    setItemIcon(fCustomIndex, swatch(fColour));
    setItemText(fCustomIndex, fColour.name(QColor::HexRgb).toUpper());
    setCurrentIndex(fCustomIndex);
}

void TColourBox::entryChosen(int index)
{
    QColor chosen;
    if (index == fCustomIndex) {
        // An empty ChooseColour acts like a cancelled dialog.
        chosen = ChooseColour ? ChooseColour(fColour) : QColor();
        if (!chosen.isValid()) {
            SetColour(fColour); // cancelled: the entry of the colour so far
            return;
        }
    } else {
        chosen = itemData(index).value<QColor>();
    }
    // Compared before SetColour overwrites fColour. The signal follows afterwards, so a receiver
    // that calls Colour() gets the new value; SetColour alone sends none.
    const bool changed = chosen.toRgb() != fColour;
    SetColour(chosen);
    if (changed)
        emit ColourChanged(fColour);
}

QString DateTimeText(const QDateTime &Value)
{
    const QLocale locale;
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    // Inserts the seconds behind the minutes: "HH:mm" becomes "HH:mm:ss" and "h:mm AP" becomes
    // "h:mm:ss AP". A format that already has seconds stays as it is.
    if (!timeFormat.contains(QLatin1Char('s')))
        timeFormat.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    return locale.toString(Value.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(Value.time(), timeFormat);
}
