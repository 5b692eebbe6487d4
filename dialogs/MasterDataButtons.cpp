/*
 * Creates the four buttons as children of the dialog and returns plain pointers. Only Help and the
 * help shortcut are connected here; what Delete, OK and Cancel do is left to the caller.
 */
#include "dialogs/MasterDataButtons.h"

#include "base/FormatText.h"
#include "data/CoreStrings.h"
#include "dialogs/MasterDataStrings.h"
#include "platform/Help.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>

TMasterDataButtons MakeMasterDataButtons(QDialog *Dialog, const QString &HelpTopic,
                                         std::function<void(const QString &Text)> ShowMissing)
{
    TMasterDataButtons b;
    b.Help = new QPushButton(MasterText::Help, Dialog);
    b.Del = new QPushButton(MasterText::Delete, Dialog);
    b.Del->setObjectName(QStringLiteral("ButtonDel"));
    b.Ok = new QPushButton(MasterText::Ok, Dialog);
    b.Ok->setObjectName(QStringLiteral("ButtonOk"));
    b.Ok->setDefault(true);
    b.Cancel = new QPushButton(MasterText::Cancel, Dialog);
    b.Cancel->setObjectName(QStringLiteral("ButtonCancel"));
    // In a QDialog a push button is auto-default, so the focused one would take Enter from OK.
    for (QPushButton *button : {b.Help, b.Del, b.Cancel})
        button->setAutoDefault(false);
    // Owns its topic and callback, because it runs long after this call has returned. ShowMissing
    // is called unchecked and must not be empty.
    auto help = [HelpTopic, ShowMissing = std::move(ShowMissing)] {
        if (!HLHelp::ShowTopic(HelpTopic))
            ShowMissing(FormatText(CoreText::HelpMissing, {HelpTopic}));
    };
    QObject::connect(b.Help, &QPushButton::clicked, Dialog, help);
    QObject::connect(new QShortcut(QKeySequence::HelpContents, Dialog), &QShortcut::activated, Dialog, help);

    // Has no parent until the window adds it to its own layout.
    b.Row = new QHBoxLayout;
    b.Row->addWidget(b.Help);
    b.Row->addStretch();
    b.Row->addWidget(b.Del);
    b.Row->addWidget(b.Ok);
    b.Row->addWidget(b.Cancel);
    return b;
}
