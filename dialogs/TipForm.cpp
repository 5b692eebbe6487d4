/*
 * Shows numbered tips from a fixed text table in a window with a painted background, and remembers
 * the position in the database. The constructor builds the controls, reserves room for the largest
 * texts and loads TipNo and TipAuto. Both show methods and the Next button go through displayTip,
 * which copies the tip at TipNo into the labels. Next moves TipNo in memory; the Close button
 * moves it once more and writes both values back. Painting is independent of this and depends on
 * the window size alone.
 */
#include "dialogs/TipForm.h"

#include "InfoBuildSettings.h"
#include "data/BuiltInLogo.h"
#include "data/MainData.h"
#include "dialogs/InfoStrings.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

TFormTip *FormTip = nullptr;

namespace {

// The constructor reads under these names and ButtonCloseClick writes under them, so both must
// keep using the same ones or the stored position is lost.
const QString TipContainer = QStringLiteral("Tip");
const QString TipNoRow = QStringLiteral("TipNo");
const QString TipAutoRow = QStringLiteral("TipAuto");
// Shared by the painted band and the left layout margin, which keeps the controls off the band.
constexpr int BandWidth = 92;

// The table's texts as shown: "\r" breaks the line, "&&" is one "&".
QString shown(const char *raw)
{
    QString text = QString::fromUtf8(raw);
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return text;
}

// The size a label needs for the largest of the texts in its font.
QSize largest(const QFont &font, bool titles)
{
    const QFontMetrics fm(font);
    QSize size;
    for (int no = 1; no <= TFormTip::TipCount; ++no) {
        const QString text = titles ? TFormTip::TipTitle(no) : TFormTip::TipText(no);
        // Width and height grow separately, so the result may fit no single tip: 300x40 and 200x60
        // give 300x60. The huge rectangle and the missing wrap flag mean lines break only at the
        // texts' own line breaks.
        size = size.expandedTo(fm.boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignLeft | Qt::AlignTop, text).size());
    }
    return size;
}

// The window's picture: a blue band at the left with a light bulb, and a light page beside it.
QImage tipBackground(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0xFB, 0xFB, 0xF6));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(0, 0, 0, size.height());
    band.setColorAt(0, QColor(0x1F, 0x4E, 0x8C));
    band.setColorAt(1, QColor(0x3C, 0x78, 0xC0));
    p.fillRect(QRect(0, 0, BandWidth, size.height()), band);

    // The bulb: a glass circle on a neck, with a few rays around it.
    const QPointF c(BandWidth / 2.0, 58);
    const qreal r = 22;
    p.setPen(QPen(QColor(0xFF, 0xE0, 0x80), 3, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 7; ++i) {
        // y grows downwards, so -90 degrees points up. The seven rays run from -180 (i = 0, left)
        // over -90 (i = 3) to 0 (i = 6, right), leaving the lower half free for the neck.
        const qreal a = (-90 + (i - 3) * 30) * M_PI / 180;
        p.drawLine(QPointF(c.x() + (r + 6) * std::cos(a), c.y() + (r + 6) * std::sin(a)),
                   QPointF(c.x() + (r + 14) * std::cos(a), c.y() + (r + 14) * std::sin(a)));
    }
    QPainterPath bulb;
    bulb.addEllipse(c, r, r);
    QPainterPath neck;
    neck.addRect(QRectF(c.x() - r * 0.45, c.y() + r * 0.6, r * 0.9, r * 0.8));
    p.setPen(QPen(QColor(0xE3, 0x7B, 0x1C), 2));
    p.setBrush(QColor(0xFF, 0xF3, 0xB0));
    // The neck starts at y = 71.2 while the circle reaches down to 80; uniting the paths removes
    // the outline inside this overlap.
    p.drawPath(bulb.united(neck));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x9A, 0x9A, 0x9A));
    for (int i = 0; i < 3; ++i)
        p.drawRoundedRect(QRectF(c.x() - r * 0.5, c.y() + r * 1.45 + i * 6, r, 4.5), 2, 2);

    // The page: a thin rule under its head.
    p.setPen(QPen(QColor(0xC8, 0xC8, 0xC0), 1));
    // With a pen one pixel wide, the centre at 0.5 fills exactly the top pixel row; at 0
    // antialiasing would smear it.
    p.drawLine(QPointF(BandWidth, 0.5), QPointF(size.width(), 0.5));
    p.end();
    return image;
}

} // namespace

TFormTip::TFormTip(TDataMain *DataModule, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      fDataModule(DataModule)
{
    setWindowTitle(InfoText::TipCaption);
    setModal(false);
    OpenUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };

    ImageLogo = new QLabel(this);
    ImageLogo->setPixmap(QPixmap::fromImage(HoralogLogoImage(140, 35)));
    LabelTipNo = new QLabel(this);
    LabelTitle = new QLabel(this);
    LabelText = new QLabel(this);
    for (QLabel *label : {LabelTipNo, LabelTitle, LabelText}) {
        // Plain text keeps characters such as "<" in a tip from being taken as markup.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    QFont titleFont = LabelTitle->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    LabelTitle->setFont(titleFont);
    // Room for the longest tip, so that the window keeps its size from tip to tip.
    LabelTitle->setMinimumSize(largest(titleFont, true));
    LabelText->setMinimumSize(largest(LabelText->font(), false));
    CheckBoxHideTip = new QCheckBox(InfoText::TipHide, this);
    ButtonNextTip = new QPushButton(InfoText::TipNext, this);
    ButtonClose = new QPushButton(InfoText::TipClose, this);
    ButtonClose->setDefault(true);
    connect(ButtonNextTip, &QPushButton::clicked, this, &TFormTip::ButtonNextTipClick);
    connect(ButtonClose, &QPushButton::clicked, this, &TFormTip::ButtonCloseClick);

    auto *head = new QHBoxLayout;
    head->addWidget(ImageLogo);
    head->addStretch(1);
    head->addWidget(LabelTipNo, 0, Qt::AlignBottom);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CheckBoxHideTip);
    buttons->addStretch(1);
    buttons->addWidget(ButtonNextTip);
    buttons->addWidget(ButtonClose);
    auto *layout = new QVBoxLayout(this);
    // The window follows the layout's size and cannot be resized by the user, which also lets
    // paintEvent reuse its picture.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(BandWidth + 16, 12, 16, 12);
    layout->addLayout(head);
    layout->addSpacing(10);
    layout->addWidget(LabelTitle);
    layout->addSpacing(6);
    layout->addWidget(LabelText, 1);
    layout->addSpacing(10);
    layout->addLayout(buttons);

    // Without a data module the header's defaults stay: tip 1, automatic showing on.
    if (TDataMain *dm = dataModule()) {
        TipNo = dm->ReadControlInteger(TipContainer, TipNoRow, 1, csAll);
        TipAuto = dm->ReadControlBool(TipContainer, TipAutoRow, true, csAll);
    }
    // A stored number may lie outside the table; 0 would become index -1 in TipTitle. This check
    // must come before displayTip.
    if (TipNo < 1 || TipNo > TipCount)
        TipNo = 1;
    CheckBoxHideTip->setChecked(!TipAuto);
    displayTip();
}

TFormTip::~TFormTip()
{
    // Another instance being destroyed leaves the global pointer alone.
    if (FormTip == this)
        FormTip = nullptr;
}

TDataMain *TFormTip::dataModule() const { return fDataModule ? fDataModule : DataMain; }

// Tips count from 1, the table from 0. The range is not checked here; callers keep No within
// 1..TipCount.
QString TFormTip::TipTitle(int No) { return shown(InfoText::Tips.at(No - 1).Title); }

QString TFormTip::TipText(int No) { return shown(InfoText::Tips.at(No - 1).Text); }

QString TFormTip::ProductPage() { return QStringLiteral(HORALOG_PRODUCT_PAGE); }

void TFormTip::displayTip()
{
    LabelTipNo->setText(InfoText::TipNumber + QString::number(TipNo));
    LabelTitle->setText(TipTitle(TipNo));
    LabelText->setText(TipText(TipNo));
}

void TFormTip::ShowTip()
{
    // The hidden box keeps its check mark, and ButtonCloseClick still reads it.
    CheckBoxHideTip->setVisible(false);
    displayTip();
    show();
    raise();
}

void TFormTip::ShowAutoTip()
{
    if (!TipAuto)
        return;
    CheckBoxHideTip->setVisible(true);
    // Needed on a reused window: closing has already advanced TipNo while the labels still hold
    // the previous tip.
    displayTip();
    show();
    raise();
}

void TFormTip::ButtonNextTipClick()
{
    // Wraps round without leaving 1..17: 16 % 17 + 1 = 17, and 17 % 17 + 1 = 1.
    TipNo = TipNo % TipCount + 1;
    displayTip();
}

void TFormTip::ButtonCloseClick()
{
    // The next showing starts with the following tip.
    TipNo = TipNo % TipCount + 1;
    // The box says "hide", the field says "show", hence the negation; it must be taken over before
    // the rows are written.
    TipAuto = !CheckBoxHideTip->isChecked();
    if (TDataMain *dm = dataModule()) {
        dm->WriteControlInteger(TipContainer, TipNoRow, TipNo, csAll);
        dm->WriteControlBool(TipContainer, TipAutoRow, TipAuto, csAll);
    }
    close();
}

void TFormTip::GoWWWBrandvik()
{
    if (OpenUrl)
        OpenUrl(QUrl(ProductPage()));
}

void TFormTip::paintEvent(QPaintEvent *event)
{
    // A fresh QImage has size 0x0, so the first paint draws the picture; later ones reuse it until
    // the size changes.
    if (fBackground.size() != size())
        fBackground = tipBackground(size());
    QPainter(this).drawImage(0, 0, fBackground);
    QDialog::paintEvent(event);
}
