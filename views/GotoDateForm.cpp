/*
 * Builds a small modal dialog for choosing a date and returns the choice as a QDate. The
 * constructor wires the two buttons to accept and reject, and ShowForm turns the resulting dialog
 * code into either the picked date or a null date.
 */
#include "views/GotoDateForm.h"

#include "views/ViewStrings.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFormGotoDate::TFormGotoDate(QWidget *Parent) : QDialog(Parent)
{
    setWindowTitle(ViewText::GotoDateCaption);
    auto *label = new QLabel(ViewText::GotoDateLabel, this);
    DatePicker = new QDateEdit(this);
    DatePicker->setObjectName(QStringLiteral("DatePicker"));
    DatePicker->setCalendarPopup(true);
    DatePicker->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    label->setBuddy(DatePicker);
    ButtonOk = new QPushButton(ViewText::GotoDateOk, this);
    ButtonOk->setDefault(true);
    ButtonCancel = new QPushButton(ViewText::GotoDateCancel, this);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(DatePicker, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // The layout sets the dialog to its size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QDate TFormGotoDate::ShowForm()
{
    // Preset on every call, so a date left from an earlier run of the same object does not
    // reappear.
    DatePicker->setDate(QDate::currentDate());
    // A dialog with a parent is centred on it by the window system; the fixed size keeps the
    // border a dialog border.
    const int result = Execute ? Execute(*this) : exec();
    // Callers must test isValid(): Cancel, Escape and closing the window give a null date.
    return result == QDialog::Accepted ? DatePicker->date() : QDate();
}
