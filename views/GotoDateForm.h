#pragma once
// "Gehe zu Datum": asks for the day the main window's day view jumps to. Created for each use,
// centred on its parent, modal.
#include <QDate>
#include <QDialog>

#include <functional>

class QDateEdit;
class QPushButton;

class TFormGotoDate : public QDialog {
public:
    explicit TFormGotoDate(QWidget *Parent = nullptr);
    // Shows the dialog with today preset; the chosen day when "&Ok" closed it, otherwise null.
    QDate ShowForm();
    // Runs the dialog in place of exec() (tests drive it there); empty: exec().
    std::function<int(TFormGotoDate &Form)> Execute;

    QDateEdit *DatePicker = nullptr;
    QPushButton *ButtonOk = nullptr, *ButtonCancel = nullptr;
};
