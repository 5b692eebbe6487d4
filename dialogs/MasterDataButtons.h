#pragma once
// The row of buttons under a person, cost-unit or expense window: Help on the left; Delete, OK
// and Cancel on the right.
#include <QString>

#include <functional>

class QDialog;
class QHBoxLayout;
class QPushButton;

struct TMasterDataButtons {
    QPushButton *Help = nullptr;
    QPushButton *Del = nullptr;
    QPushButton *Ok = nullptr;
    QPushButton *Cancel = nullptr;
    QHBoxLayout *Row = nullptr; // the buttons laid out, for the window's layout
};

// Made in the order Help, Delete, OK, Cancel, so they follow the fields made before them in the
// tab order. OK is the default button and the others never become it. Help and F1 show
// HelpTopic; when it cannot be shown, ShowMissing gets the text that says so.
TMasterDataButtons MakeMasterDataButtons(QDialog *Dialog, const QString &HelpTopic,
                                         std::function<void(const QString &Text)> ShowMissing);
