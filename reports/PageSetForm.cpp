/*
 * Edits the page settings held in the print dialog's public members. FormShow copies them into the
 * controls, and the two radio handlers switch the page picture and raise a narrow right margin for
 * landscape. Only ButtonOkClick writes the values back and stores them, so Cancel leaves the print
 * dialog as it was. FormShow has to run before the dialog is shown, either through Exec or by the
 * caller itself.
 */
#include "reports/PageSetForm.h"

#include "reports/PrintForm.h"
#include "reports/ReportStrings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Limits of the margin fields in millimetres. QSpinBox clamps what setValue passes, so a stored
// margin of 3 shows as 5 and OK then writes 5 back.
constexpr int MinMargin = 5;
constexpr int MaxMargin = 30;
// Landscape pages keep at least this much on the right.
constexpr int LandscapeRightMargin = 11;

// A small sheet with lines of text, upright or lying.
QPixmap pagePicture(bool portrait)
{
    // The sheet is centred in the 50 by 50 picture: upright it starts at (50 - 34) / 2 = 8 and (50
    // - 46) / 2 = 2, lying at 2 and 8.
    const QSize sheet = portrait ? QSize(34, 46) : QSize(46, 34);
    QPixmap picture(50, 50);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    const QRect page(QPoint((50 - sheet.width()) / 2, (50 - sheet.height()) / 2), sheet);
    p.fillRect(page, Qt::white);
    p.setPen(Qt::black);
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so the
    // rectangle shrinks by one to keep the frame on the white area.
    p.drawRect(page.adjusted(0, 0, -1, -1));
    p.setPen(Qt::gray);
    // Upright, the page spans rows 2 to 47 and gets seven lines, from 8 to 38; lying, it spans 8
    // to 41 and gets five, from 14 to 34.
    for (int y = page.top() + 6; y < page.bottom() - 4; y += 5)
        p.drawLine(page.left() + 5, y, page.right() - 5, y);
    return picture;
}

} // namespace

TFormPageSet::TFormPageSet(TFormPrint *Print, QWidget *parent) : QDialog(parent), fPrint(Print)
{
    setObjectName(QStringLiteral("FormPageSet"));
    setWindowTitle(ReportText::PageSetCaption);

    ComboBoxPaper = new QComboBox(this);
    ComboBoxPaper->setObjectName(QStringLiteral("ComboBoxPaper"));
    // The item order is the stored value: ButtonOkClick saves the index as PaperSize, 0 for A4 and
    // 1 for Letter.
    ComboBoxPaper->addItems({ReportText::PaperA4, ReportText::PaperLetter});
    RadioButtonHoch = new QRadioButton(ReportText::Portrait, this);
    RadioButtonHoch->setObjectName(QStringLiteral("RadioButtonHoch"));
    RadioButtonQuer = new QRadioButton(ReportText::Landscape, this);
    RadioButtonQuer->setObjectName(QStringLiteral("RadioButtonQuer"));
    // Each button's picture shows only while the button is chosen; both keep their room.
    ImageHoch = new QLabel(this);
    ImageHoch->setPixmap(pagePicture(true));
    ImageQuer = new QLabel(this);
    ImageQuer->setPixmap(pagePicture(false));
    for (QLabel *image : {ImageHoch, ImageQuer}) {
        QSizePolicy policy = image->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        image->setSizePolicy(policy);
    }

    auto *margins = new QGroupBox(ReportText::MarginsBox, this);
    auto spin = [margins](const char *name) {
        auto *edit = new QSpinBox(margins);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setRange(MinMargin, MaxMargin);
        // Room for the whole edit field beside the arrows (the style's own hint leaves it short).
        const QSize field = edit->findChild<QLineEdit *>()->minimumSizeHint();
        edit->setMinimumSize(edit->sizeHint().expandedTo(QSize(field.width() + 24, field.height() + 6)));
        return edit;
    };
    EditTop = spin("EditTop");
    EditBottom = spin("EditBottom");
    EditLeft = spin("EditLeft");
    EditRight = spin("EditRight");
    auto *grid = new QGridLayout(margins);
    grid->addWidget(new QLabel(ReportText::MarginTop, margins), 0, 0);
    grid->addWidget(EditTop, 0, 1);
    grid->addWidget(new QLabel(ReportText::MarginBottom, margins), 0, 2);
    grid->addWidget(EditBottom, 0, 3);
    grid->addWidget(new QLabel(ReportText::MarginLeft, margins), 1, 0);
    grid->addWidget(EditLeft, 1, 1);
    grid->addWidget(new QLabel(ReportText::MarginRight, margins), 1, 2);
    grid->addWidget(EditRight, 1, 3);

    ButtonOk = new QPushButton(ReportText::OkButton, this);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    ButtonOk->setDefault(true);
    ButtonCancel = new QPushButton(ReportText::Cancel, this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));

    auto *paper = new QHBoxLayout;
    paper->addWidget(new QLabel(ReportText::PaperSizeLabel, this));
    paper->addWidget(ComboBoxPaper, 1);
    auto *orientation = new QGridLayout;
    orientation->addWidget(RadioButtonHoch, 0, 0);
    orientation->addWidget(ImageHoch, 1, 0, Qt::AlignCenter);
    orientation->addWidget(RadioButtonQuer, 0, 1);
    orientation->addWidget(ImageQuer, 1, 1, Qt::AlignCenter);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    auto *all = new QVBoxLayout(this);
    all->addLayout(paper);
    all->addLayout(orientation);
    all->addWidget(margins);
    all->addLayout(buttons);
    // The dialog takes its size from the layout and cannot be resized by the user.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // The clicked signal comes from user clicks and not from setChecked, so the handlers can set
    // the buttons themselves without being called again.
    connect(RadioButtonHoch, &QRadioButton::clicked, this, [this] { RadioButtonHochClick(); });
    connect(RadioButtonQuer, &QRadioButton::clicked, this, [this] { RadioButtonQuerClick(); });
    connect(ButtonOk, &QPushButton::clicked, this, [this] { ButtonOkClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The margins go in before the orientation, because the landscape handler looks at the right
// margin field. Clearing lpr at the end makes the opening state the starting point: with landscape
// and a stored right margin of 8 the field shows 11, and a change to portrait keeps 11.
void TFormPageSet::FormShow()
{
    ComboBoxPaper->setCurrentIndex(fPrint->PaperSize == 1 ? 1 : 0);
    EditTop->setValue(fPrint->Tw);
    EditBottom->setValue(fPrint->Bw);
    EditLeft->setValue(fPrint->Lw);
    EditRight->setValue(fPrint->Rw);
    if (fPrint->OrientationHoch)
        RadioButtonHochClick();
    else
        RadioButtonQuerClick();
    lpr = -1;
}

int TFormPageSet::Exec()
{
    FormShow();
    return exec();
}

// Landscape needs a right margin above 10. With 7 in the field, lpr keeps 7 and the field shows
// 11; RadioButtonHochClick then brings the 7 back. With 15 the field stays as it is and lpr
// becomes -1, so there is nothing to bring back.
void TFormPageSet::RadioButtonQuerClick()
{
    RadioButtonQuer->setChecked(true);
    RadioButtonHoch->setChecked(false);
    ImageQuer->show();
    ImageHoch->hide();
    if (EditRight->value() > 10) {
        lpr = -1;
    } else {
        lpr = EditRight->value();
        EditRight->setValue(LandscapeRightMargin);
    }
}

void TFormPageSet::RadioButtonHochClick()
{
    RadioButtonHoch->setChecked(true);
    RadioButtonQuer->setChecked(false);
    ImageHoch->show();
    ImageQuer->hide();
    // The remembered margin replaces whatever the field holds by now; -1 means that landscape did
    // not change it.
    if (lpr > 0)
        EditRight->setValue(lpr);
}

// The members must be set before SaveIni, which stores the print dialog's members and not these
// controls. Handing the new layout to the reports is left to the print dialog after this dialog
// has closed.
void TFormPageSet::ButtonOkClick()
{
    fPrint->Tw = EditTop->value();
    fPrint->Bw = EditBottom->value();
    fPrint->Lw = EditLeft->value();
    fPrint->Rw = EditRight->value();
    fPrint->PaperSize = ComboBoxPaper->currentIndex();
    fPrint->OrientationHoch = RadioButtonHoch->isChecked();
    fPrint->SaveIni();
    accept();
}
