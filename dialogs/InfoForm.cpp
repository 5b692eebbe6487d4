#include "dialogs/InfoForm.h"

#include "InfoBuildSettings.h"
#include "base/FormatText.h"
#include "data/BuiltInLogo.h"
#include "data/CoreStrings.h"
#include "data/MainData.h"
#include "data/Version.h"
#include "dialogs/DBInHLCloudForm.h"
#include "dialogs/InfoStrings.h"
#include "dialogs/UiHelpers.h"
#include "platform/Help.h"
#include "platform/SystemIdentity.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace {

constexpr int DebugUpdateInterval = 5000;
// The shape behind the debug label: its colour at creation, and the highlight it takes when the
// debug mode has just been switched on in this box.
const QColor ShapeColour(0xE8, 0xE8, 0xE8);
const QColor ShapeHighlight(0xFF, 0xC0, 0x40);

QPlainTextEdit *newMemo(QWidget *parent, int lines)
{
    auto *memo = new QPlainTextEdit(parent);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setFocusPolicy(Qt::NoFocus);
    const QFontMetrics fm(memo->font());
    memo->setTabStopDistance(fm.horizontalAdvance(QStringLiteral("Horalog-Cloud ")) + fm.averageCharWidth() * 2);
    memo->setFixedHeight(qMax(fm.lineSpacing() * lines + 2 * memo->frameWidth() + 8, memo->minimumSizeHint().height()));
    return memo;
}

} // namespace

std::array<int, 3> TFormInfo::DebugAccessCode()
{
    const std::array<int, 3> keys = HORALOG_DEBUG_KEYS;
    return keys;
}

TFormInfo::TFormInfo(TDataMain *DataModule, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      fDataModule(DataModule ? DataModule : DataMain)
{
    setWindowTitle(InfoText::InfoCaption);

    ImageLogo = new QLabel(this);
    ImageLogo->setPixmap(QPixmap::fromImage(HoralogLogoImage(200, 60)));
    LabelProgram = new QLabel(InfoText::ProgramName + QStringLiteral(" - ") + InfoText::ProgramSubtitle, this);
    QFont big = LabelProgram->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    LabelProgram->setFont(big);
    LabelVersion = new QLabel(this);
    QStringList vendor{QStringLiteral(HORALOG_VENDOR_NAME)};
    for (const char *line : std::initializer_list<const char *> HORALOG_VENDOR_LINES)
        vendor << QString::fromUtf8(line);
    vendor << QStringLiteral(HORALOG_PRODUCT_PAGE);
    LabelVendor = new QLabel(vendor.join(QLatin1Char('\n')), this);
    LabelVendor->setTextInteractionFlags(Qt::TextSelectableByMouse);

    MemoCloud = newMemo(this, 3);
    MemoCloud->setObjectName(QStringLiteral("MemoCloud"));

    ShapeDebug = new QFrame(this);
    ShapeDebug->setObjectName(QStringLiteral("ShapeDebug"));
    ShapeDebug->setAutoFillBackground(true);
    ShapeDebug->setFrameShape(QFrame::Box);
    LabelDebug = new QLabel(InfoText::DebugLabel, ShapeDebug);
    QFont bold = LabelDebug->font();
    bold.setBold(true);
    LabelDebug->setFont(bold);
    auto *shapeLayout = new QHBoxLayout(ShapeDebug);
    shapeLayout->setContentsMargins(8, 2, 8, 2);
    shapeLayout->addWidget(LabelDebug);
    MemoDebug = newMemo(this, 16);
    MemoDebug->setObjectName(QStringLiteral("MemoDebug"));
    MemoDebug->setMinimumWidth(QFontMetrics(MemoDebug->font()).averageCharWidth() * 70);

    ButtonOk = new QPushButton(InfoText::InfoOk, this);
    ButtonOk->setDefault(true);
    ButtonHelp = new QPushButton(InfoText::InfoHelp, this);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonHelp, &QPushButton::clicked, this, &TFormInfo::ButtonHelpClick);

    auto *head = new QHBoxLayout;
    head->addWidget(ImageLogo, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->addWidget(LabelProgram);
    texts->addWidget(LabelVersion);
    texts->addSpacing(6);
    texts->addWidget(LabelVendor);
    texts->addStretch(1);
    head->addLayout(texts, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ShapeDebug);
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonHelp);
    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(head);
    layout->addWidget(MemoCloud);
    layout->addWidget(MemoDebug);
    layout->addLayout(buttons);

    TimerDebugUpdate.setInterval(DebugUpdateInterval);
    connect(&TimerDebugUpdate, &QTimer::timeout, this, &TFormInfo::FillDebugMemo);

    // The access code works wherever the focus is: the box looks at each key first and lets the
    // control have it afterwards.
    installEventFilter(this);
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);

    DebugModeStep = 0;
    DBRestored = false;
    showDebugMode(fDataModule && fDataModule->DebugMode, false);
    MemoCloud->setVisible(false);
}

TFormInfo::~TFormInfo() = default;

bool TFormInfo::synchActive() const { return fDataModule && fDataModule->IsCloudSynchActive(); }

void TFormInfo::showDebugMode(bool On, bool Highlight)
{
    LabelVersion->setText(On ? HLVersionLongText() : HLVersionShortText());
    ShapeDebug->setVisible(On);
    MemoDebug->setVisible(On);
    QPalette palette = ShapeDebug->palette();
    palette.setColor(QPalette::Window, Highlight ? ShapeHighlight : ShapeColour);
    ShapeDebug->setPalette(palette);
    if (On && synchActive())
        TimerDebugUpdate.start();
    else
        TimerDebugUpdate.stop();
}

QString TFormInfo::cloudStateStr() const
{
    // Without a running synchronisation the state follows from what is missing, in the order
    // the status bar tests it.
    if (!fDataModule->ValidUserEMail)
        return InfoText::CloudStateNoEMail;
    if (fDataModule->SystemID.isEmpty())
        return InfoText::CloudStateNoInstance;
    return InfoText::CloudStateError;
}

void TFormInfo::FillCloudMemo()
{
    QStringList lines;
    if (fDataModule && !fDataModule->AccountID.isEmpty())
        lines << FormatText(InfoText::CloudLine, {cloudStateStr()});
    MemoCloud->setPlainText(lines.join(QLatin1Char('\n')));
    // An installation without a cloud account has nothing to say here.
    MemoCloud->setVisible(!lines.isEmpty());
}

void TFormInfo::FillDebugMemo()
{
    if (!fDataModule)
        return;
    TDataMain &dm = *fDataModule;
    QStringList lines;
    lines << QCoreApplication::applicationFilePath();
    lines << FormatText(InfoText::MemoSystemID, {TInstance::GetCurrentSystemID(), dm.SynchFBProId});
    lines << FormatText(InfoText::MemoDB, {dm.DBFileName});
    lines << FormatText(InfoText::MemoDBID, {dm.DBID, dm.DBVers});
    lines << FormatText(InfoText::MemoIni, {TDataMain::GetIniFileName()});
    if (dm.IsConnected()) {
        lines << FormatText(InfoText::MemoUsage, {dm.CountPers(), dm.CountCost(), dm.CountCostGroup()});
        lines << FormatText(InfoText::MemoUsage2, {dm.CountCat(), dm.CountJournal(), dm.CountExpenses()});
    }
    if (synchActive()) {
        lines << FormatText(InfoText::MemoAccount, {dm.AccountID});
        // Only whether a key is set; no character of it ever shows.
        lines << FormatText(InfoText::MemoCryptoKey, {dm.SyncKeyText.isEmpty() ? InfoText::MemoCryptoKeyNone
                                                                                : InfoText::MemoCryptoKeySet});
    } else {
        lines << InfoText::MemoNoSynch;
    }
    // One update: the memo never shows half of the old and half of the new lines.
    MemoDebug->setUpdatesEnabled(false);
    MemoDebug->setPlainText(lines.join(QLatin1Char('\n')));
    MemoDebug->setUpdatesEnabled(true);
}

void TFormInfo::ShowInfo()
{
    if (CancelHint)
        CancelHint();
    FillCloudMemo();
    if (Execute)
        Execute(*this);
    else
        exec();
}

void TFormInfo::ShowCloudRestore()
{
    // Made for this use and released when it closes.
    TfrmDBInHLCloud dialog(fDataModule, this);
    if (CloudBackupOpened)
        CloudBackupOpened(dialog);
    dialog.ShowRestore();
    // A restore stays reported even when the dialog is opened again without one.
    if (dialog.DBRestored)
        DBRestored = true;
}

void TFormInfo::FormKeyDown(int Key)
{
    const std::array<int, 3> code = DebugAccessCode();
    if (Key != code[DebugModeStep]) {
        // Any other key starts the sequence over.
        DebugModeStep = 0;
        return;
    }
    if (++DebugModeStep < static_cast<int>(code.size()))
        return;
    DebugModeStep = 0;
    toggleDebugMode();
}

void TFormInfo::toggleDebugMode()
{
    if (!fDataModule)
        return;
    fDataModule->DebugMode = !fDataModule->DebugMode;
    const bool on = fDataModule->DebugMode;
    showDebugMode(on, on);
    if (on) {
        FillDebugMemo();
        if (ShowSyncIdColumns)
            ShowSyncIdColumns();
    }
}

void TFormInfo::ButtonHelpClick()
{
    if (!HLHelp::ShowTopic(InfoText::InfoHelpTopic))
        ShowMessageBox(this, mtInformation, FormatText(CoreText::HelpMissing, {InfoText::InfoHelpTopic}));
}

bool TFormInfo::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QDialog::eventFilter(watched, event);
    // A key the control does not take travels up to its parents, and the filter sees it at each
    // of them: it is counted where it arrives first, not again on its way up.
    auto *widget = static_cast<QWidget *>(watched);
    const bool onItsWayUp = event == fLastKey && fLastKeyWidget && widget != fLastKeyWidget &&
                            widget->isAncestorOf(fLastKeyWidget);
    fLastKey = event;
    fLastKeyWidget = widget;
    if (!onItsWayUp && !static_cast<QKeyEvent *>(event)->isAutoRepeat())
        FormKeyDown(static_cast<QKeyEvent *>(event)->key());
    return QDialog::eventFilter(watched, event);
}
