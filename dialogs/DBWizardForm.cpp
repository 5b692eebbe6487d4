/*
 * Guides the user through choosing a new, existing or migrated database, and turns the answers
 * into a file path and, where needed, a command for the service program. PrepareForm or
 * PrepareSetup sets the start page and the preselected answers and must run before the dialog is
 * shown. ButtonNextClick and ButtonBackClick then move between the pages, with fChoice remembering
 * the branch taken. DBFileName, DBPathV1 and fChoice hold the result that GetInstallCmd reads
 * after acceptance. A disk search can fill the folder field meanwhile and is stopped before that
 * field is used.
 */
#include "dialogs/DBWizardForm.h"

#include "data/CoreStrings.h"
#include "base/FormatText.h"
#include "schema/DatabaseFile.h"
#include "dialogs/DatabaseSearch.h"
#include "dialogs/FirstGeneration.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString DatabaseFile = QStringLiteral("Horalog.sdb");

QString withSeparator(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString folderOf(const QString &file) { return QFileInfo(file).absolutePath(); }

// The product picture of the welcome page: a clock face beside the program's name.
QPixmap productPicture()
{
    QPixmap pm(360, 110);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue(0x1f, 0x4e, 0x79);
    p.setPen(QPen(blue, 5));
    p.setBrush(QColor(0xe8, 0xf0, 0xf8));
    p.drawEllipse(QRectF(8, 8, 94, 94));
    p.setPen(QPen(blue, 6, Qt::SolidLine, Qt::RoundCap));
    // The hands start at the centre (55, 55) of the dial. The first points straight up to 12; the
    // second ends 22 to the right and 11 below, close to 4 o'clock.
    p.drawLine(QPointF(55, 55), QPointF(55, 24));
    p.drawLine(QPointF(55, 55), QPointF(77, 66));
    // Each mark is drawn as if at 12 o'clock on a canvas turned by 30 degrees per hour. For h = 3
    // the turn is 90 degrees and the outer end (0, -42) lands at (97, 55). save and restore keep
    // the turns from adding up.
    for (int h = 0; h < 12; ++h) {
        p.save();
        p.translate(55, 55);
        p.rotate(h * 30);
        p.setPen(QPen(blue, 2.5));
        p.drawLine(QPointF(0, -42), QPointF(0, -35));
        p.restore();
    }
    QFont f = p.font();
    f.setPixelSize(46);
    f.setBold(true);
    p.setFont(f);
    p.setPen(blue);
    p.drawText(QRectF(118, 0, 242, 80), Qt::AlignLeft | Qt::AlignVCenter, CoreText::ProgramTitle);
    f.setPixelSize(15);
    f.setBold(false);
    p.setFont(f);
    p.setPen(QColor(0x55, 0x55, 0x55));
    p.drawText(QRectF(120, 70, 240, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Arbeitszeit erfassen"));
    return pm;
}

QLabel *iconLabel(QStyle::StandardPixmap which, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setPixmap(parent->style()->standardIcon(which).pixmap(48, 48));
    // Keeps the icon level with the first line when the text beside it wraps over several lines.
    l->setAlignment(Qt::AlignTop);
    return l;
}

} // namespace

TFormDBWizard::TFormDBWizard(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(CoreText::WizardCaption);
    // CustomizeWindowHint switches off the default title bar buttons, so only the title and the
    // close button named here appear.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    LabelHeader = new QLabel(this);
    // A label normally lets its parent show through; without this the white set in the palette
    // would not be painted.
    LabelHeader->setAutoFillBackground(true);
    QPalette pal = LabelHeader->palette();
    pal.setColor(QPalette::Window, Qt::white);
    LabelHeader->setPalette(pal);
    QFont hf = LabelHeader->font();
    hf.setBold(true);
    hf.setPointSizeF(hf.pointSizeF() * 1.25);
    LabelHeader->setFont(hf);
    LabelHeader->setMargin(12);
    LabelHeader->setMinimumHeight(48);

    Pages = new QStackedWidget(this);
    // The pages are added in the order of TPage, so a page's index in the stack equals its enum
    // value. CurrentPage and ShowPage convert between the two without a table, and a new page has
    // to keep both orders equal. BuildPage also creates the input controls, so nothing may use
    // them before this loop.
    for (int p = pgWelcome; p <= pgMigration; ++p)
        Pages->addWidget(BuildPage(static_cast<TPage>(p)));

    ButtonBack = new QPushButton(CoreText::WizardBack, this);
    ButtonNext = new QPushButton(CoreText::WizardNext, this);
    ButtonCancel = new QPushButton(CoreText::WizardCancel, this);
    // Enter always means Next. Push buttons in a dialog are auto-default, so Back and Cancel have
    // to give that up or they would take Enter when focused.
    ButtonNext->setDefault(true);
    ButtonNext->setAutoDefault(true);
    ButtonBack->setAutoDefault(false);
    ButtonCancel->setAutoDefault(false);
    ButtonBack->setEnabled(false);
    connect(ButtonNext, &QPushButton::clicked, this, &TFormDBWizard::ButtonNextClick);
    connect(ButtonBack, &QPushButton::clicked, this, &TFormDBWizard::ButtonBackClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFormDBWizard::reject);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonBack);
    buttons->addWidget(ButtonNext);
    buttons->addSpacing(12);
    buttons->addWidget(ButtonCancel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->addWidget(LabelHeader);
    layout->addWidget(Pages, 1);
    layout->addWidget(line);
    auto *buttonRow = new QWidget(this);
    buttonRow->setLayout(buttons);
    buttons->setContentsMargins(12, 0, 12, 0);
    layout->addWidget(buttonRow);

    // The search is a child of the dialog and is deleted with it. The timer polls its current
    // folder ten times a second, so the display is refreshed at a steady rate however fast the
    // search moves on.
    fSearch = new TDatabaseSearch(this);
    connect(fSearch, &TDatabaseSearch::Finished, this, &TFormDBWizard::SearchFinished);
    fSearchDisplay = new QTimer(this);
    fSearchDisplay->setInterval(100);
    connect(fSearchDisplay, &QTimer::timeout, this, [this] {
        // An empty folder is skipped so that the field is not blanked while there is nothing to
        // show.
        const QString current = fSearch->CurrentFolder();
        if (!current.isEmpty())
            EditFolder->setText(current);
    });

    resize(560, 380);
}

// Cancelled here because the child objects, the search among them, are deleted only afterwards by
// the base class destructor.
TFormDBWizard::~TFormDBWizard() { fSearch->Cancel(); }

QWidget *TFormDBWizard::BuildPage(TPage page)
{
    // Created without a parent; adding the page to the stacked widget in the constructor hands
    // over the ownership.
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(24, 16, 24, 16);
    switch (page) {
    case pgWelcome: {
        auto *picture = new QLabel(w);
        picture->setPixmap(productPicture());
        picture->setAlignment(Qt::AlignCenter);
        layout->addStretch(1);
        layout->addWidget(picture);
        layout->addStretch(1);
        break;
    }
    case pgError: {
        auto *row = new QHBoxLayout;
        row->addWidget(iconLabel(QStyle::SP_MessageBoxCritical, w));
        auto *text = new QLabel(CoreText::WizardErrorText, w);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        layout->addLayout(row);
        EditOldPath = new QLineEdit(w);
        EditOldPath->setReadOnly(true);
        layout->addWidget(EditOldPath);
        LabelErrorReason = new QLabel(w);
        LabelErrorReason->setWordWrap(true);
        LabelErrorReason->setVisible(false);
        layout->addWidget(LabelErrorReason);
        layout->addStretch(1);
        break;
    }
    case pgChoice: {
        layout->addWidget(new QLabel(CoreText::WizardChoiceText, w));
        layout->addSpacing(12);
        RadioNew = new QRadioButton(CoreText::WizardChoiceNew, w);
        RadioExisting = new QRadioButton(CoreText::WizardChoiceExisting, w);
        RadioMigrate = new QRadioButton(CoreText::WizardChoiceMigrate, w);
        auto *group = new QButtonGroup(w);
        group->addButton(RadioNew);
        group->addButton(RadioExisting);
        group->addButton(RadioMigrate);
        RadioNew->setChecked(true);
        // Stays hidden until FindFirstGeneration has found data to migrate.
        RadioMigrate->setVisible(false);
        layout->addWidget(RadioNew);
        layout->addWidget(RadioExisting);
        layout->addWidget(RadioMigrate);
        layout->addStretch(1);
        break;
    }
    case pgDemo: {
        layout->addWidget(new QLabel(CoreText::WizardDemoText, w));
        layout->addSpacing(12);
        RadioDemo = new QRadioButton(CoreText::WizardDemoData, w);
        RadioEmpty = new QRadioButton(CoreText::WizardDemoEmpty, w);
        auto *group = new QButtonGroup(w);
        group->addButton(RadioDemo);
        group->addButton(RadioEmpty);
        RadioDemo->setChecked(true);
        layout->addWidget(RadioDemo);
        layout->addWidget(RadioEmpty);
        layout->addStretch(1);
        break;
    }
    case pgFolder: {
        // Left empty because two branches share this page. ButtonNextClick sets the text, the
        // header and the visibility of the search button for the branch taken.
        LabelFolderText = new QLabel(w);
        layout->addWidget(LabelFolderText);
        layout->addSpacing(12);
        auto *row = new QHBoxLayout;
        EditFolder = new QLineEdit(w);
        ButtonBrowse = new QToolButton(w);
        ButtonBrowse->setText(QStringLiteral("..."));
        row->addWidget(EditFolder, 1);
        row->addWidget(ButtonBrowse);
        layout->addLayout(row);
        ButtonSearch = new QPushButton(CoreText::WizardSearch, w);
        // Otherwise Enter could start a disk search instead of moving to the next page.
        ButtonSearch->setAutoDefault(false);
        auto *searchRow = new QHBoxLayout;
        searchRow->addWidget(ButtonSearch);
        searchRow->addStretch(1);
        layout->addLayout(searchRow);
        layout->addStretch(1);
        connect(ButtonBrowse, &QToolButton::clicked, this, &TFormDBWizard::ButtonBrowseClick);
        connect(ButtonSearch, &QPushButton::clicked, this, &TFormDBWizard::ButtonSearchClick);
        break;
    }
    case pgHint: {
        auto *row = new QHBoxLayout;
        row->addWidget(iconLabel(QStyle::SP_MessageBoxWarning, w));
        auto *texts = new QVBoxLayout;
        LabelHint = new QLabel(w);
        texts->addWidget(LabelHint);
        LabelHintReason = new QLabel(w);
        LabelHintReason->setWordWrap(true);
        LabelHintReason->setVisible(false);
        texts->addSpacing(8);
        texts->addWidget(LabelHintReason);
        row->addLayout(texts, 1);
        layout->addLayout(row);
        layout->addStretch(1);
        break;
    }
    case pgMigration: {
        auto *grid = new QGridLayout;
        grid->addWidget(new QLabel(CoreText::WizardDefaultPath, w), 0, 0, 1, 2);
        EditDefaultPath = new QLineEdit(w);
        // The target of a migration is fixed to the default folder, so it is only displayed; the
        // user can change just the source below.
        EditDefaultPath->setReadOnly(true);
        grid->addWidget(EditDefaultPath, 1, 0);
        grid->addWidget(new QLabel(CoreText::WizardV1Path, w), 2, 0, 1, 2);
        EditV1Path = new QLineEdit(w);
        ButtonBrowseV1 = new QToolButton(w);
        ButtonBrowseV1->setText(QStringLiteral("..."));
        grid->addWidget(EditV1Path, 3, 0);
        grid->addWidget(ButtonBrowseV1, 3, 1);
        grid->setVerticalSpacing(6);
        grid->setRowMinimumHeight(2, 28);
        layout->addLayout(grid);
        layout->addStretch(1);
        connect(ButtonBrowseV1, &QToolButton::clicked, this, &TFormDBWizard::ButtonBrowseV1Click);
        break;
    }
    }
    return w;
}

QString TFormDBWizard::GetInstallExeFileName()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("HLService"));
}

// Turns the result of a database check into a sentence for the user. An empty text means no
// problem, and the callers hide their label then. The switch has no default branch, so a result
// added later also ends in the empty text until it gets its own case.
QString TFormDBWizard::ProblemText(const QString &FileName)
{
    const TDBCheck check = CheckDatabaseFile(FileName, true);
    switch (check.Result) {
    case dcOk:
        break;
    case dcMissing:
        return CoreText::WizardWhyMissing;
    case dcReadOnly:
        return CoreText::WizardWhyReadOnly;
    case dcNotADatabase:
        return CoreText::WizardWhyNotADatabase;
    case dcNoVersion:
        return CoreText::WizardWhyNoVersion;
    case dcUnknownVersion:
        return FormatText(CoreText::WizardWhyUnknownVersion, {check.Version});
    case dcDamaged:
        return CoreText::WizardWhyDamaged;
    case dcFailed:
        return FormatText(CoreText::WizardWhyFailed, {check.ErrorText});
    }
    return QString();
}

void TFormDBWizard::SetSearchRoots(const QStringList &Roots) { fSearch->SetRoots(Roots); }

TFormDBWizard::TPage TFormDBWizard::CurrentPage() const { return static_cast<TPage>(Pages->currentIndex()); }

bool TFormDBWizard::IsSearching() const { return fSearch->IsRunning(); }

void TFormDBWizard::FindFirstGeneration()
{
    QString folder;
    // The result decides more than visibility: ButtonNextClick tests fV1Found again before it
    // takes the migration branch. DBPathV1 and the source field are filled only when data was
    // found.
    fV1Found = FindFirstGenerationData(&folder);
    RadioMigrate->setVisible(fV1Found);
    if (fV1Found) {
        DBPathV1 = folder;
        EditV1Path->setText(folder);
    }
    EditDefaultPath->setText(HLPaths::DefaultDatabaseFolder());
}

void TFormDBWizard::PrepareForm(const QString &OldDBFileString, bool InstallFlag)
{
    DBFileName = OldDBFileString;
    InstFlag = InstallFlag;
    EditOldPath->setText(OldDBFileString);
    // The error page needs a file that exists and is not being installed. A missing file is
    // treated like a first start and leads to the welcome page.
    if (!InstallFlag && QFileInfo(OldDBFileString).isFile()) {
        fStartPage = pgError;
        LabelErrorReason->setText(ProblemText(OldDBFileString));
        LabelErrorReason->setVisible(!LabelErrorReason->text().isEmpty());
        // Here the folder and path of the failing database stay in place, and using an existing
        // database is preselected.
        EditFolder->setText(folderOf(OldDBFileString));
        RadioExisting->setChecked(true);
    } else {
        fStartPage = pgWelcome;
        const QString folder = HLPaths::DefaultDatabaseFolder();
        EditFolder->setText(folder);
        // The old path is replaced by the default one, because the demo page later derives the
        // offered folder from DBFileName.
        DBFileName = withSeparator(folder) + DatabaseFile;
        RadioNew->setChecked(true);
    }
    FindFirstGeneration();
    // Has to come after FindFirstGeneration and after the choices above, since migration takes
    // precedence over both preselections. PrepareSetup leaves this out, so there the existing
    // database stays preselected.
    if (fV1Found)
        RadioMigrate->setChecked(true);
    ShowPage(fStartPage);
}

void TFormDBWizard::PrepareSetup(const QString &OldDBFileString)
{
    DBFileName = OldDBFileString;
    InstFlag = false;
    EditOldPath->setText(OldDBFileString);
    EditFolder->setText(folderOf(OldDBFileString));
    RadioExisting->setChecked(true);
    // Starting at the choice page makes ShowPage disable Back there, so the welcome and error
    // pages are not reached from the settings window.
    fStartPage = pgChoice;
    FindFirstGeneration();
    ShowPage(pgChoice);
}

int TFormDBWizard::ShowForm(const QString &OldDBFileString, bool InstallFlag)
{
    PrepareForm(OldDBFileString, InstallFlag);
    return exec();
}

int TFormDBWizard::ShowSetup(const QString &OldDBFileString)
{
    PrepareSetup(OldDBFileString);
    return exec();
}

void TFormDBWizard::ShowPage(TPage page)
{
    switch (page) {
    case pgWelcome:
        LabelHeader->setText(CoreText::WizardWelcome);
        break;
    case pgError:
        LabelHeader->setText(CoreText::WizardErrorHeader);
        break;
    case pgChoice:
        LabelHeader->setText(CoreText::WizardChoiceHeader);
        break;
    case pgDemo:
        LabelHeader->setText(CoreText::WizardDemoHeader);
        break;
    case pgFolder:
        // Depends on the branch, so ButtonNextClick must set fFolderHeader before it shows this
        // page.
        LabelHeader->setText(fFolderHeader);
        break;
    case pgHint:
        LabelHeader->setText(CoreText::WizardHintHeader);
        break;
    case pgMigration:
        LabelHeader->setText(QString());
        break;
    }
    Pages->setCurrentIndex(page);
    // Back is off on the page the wizard opened with and on the two introductory pages. The choice
    // page therefore has it after a welcome or error page, but not when PrepareSetup started
    // there.
    ButtonBack->setEnabled(page != fStartPage && page != pgWelcome && page != pgError);
    // Undoes the lock that the restart hint puts on Cancel. For that reason a caller that wants
    // Cancel or Back disabled must do so after ShowPage.
    ButtonCancel->setEnabled(true);
    ButtonNext->setFocus();
}

// Evaluates the current page, stores its answer and opens the next page or accepts the dialog. The
// label of the Next button is changed along with the page, and ButtonBackClick has to reverse it;
// a new transition needs both sides.
void TFormDBWizard::ButtonNextClick()
{
    switch (CurrentPage()) {
    case pgWelcome:
    case pgError:
        ShowPage(pgChoice);
        break;
    case pgChoice:
        if (fV1Found && RadioMigrate->isChecked()) {
            fChoice = chMigrate;
            ButtonNext->setText(CoreText::WizardStart);
            ShowPage(pgMigration);
        } else if (RadioExisting->isChecked()) {
            fChoice = chExisting;
            fFolderHeader = CoreText::WizardFolderSearchHeader;
            LabelFolderText->setText(CoreText::WizardFolderSearchText);
            ButtonSearch->setVisible(true);
            ButtonNext->setText(CoreText::WizardFinish);
            ShowPage(pgFolder);
        } else {
            // The button keeps its Next label here, because the demo question comes before the
            // folder page.
            fChoice = chNew;
            fFolderHeader = CoreText::WizardFolderNewHeader;
            LabelFolderText->setText(CoreText::WizardFolderNewText);
            ShowPage(pgDemo);
        }
        break;
    case pgDemo:
        // The folder is taken from DBFileName and not from the field, so text typed there but
        // never confirmed with Next is replaced.
        EditFolder->setText(folderOf(DBFileName));
        ButtonNext->setText(CoreText::WizardStart);
        ButtonSearch->setVisible(false);
        ShowPage(pgFolder);
        break;
    case pgFolder: {
        // Must come before the field is read: stopping a search writes the folder it had reached
        // into EditFolder.
        StopSearch();
        const QString folder = EditFolder->text().trimmed();
        // An empty text would otherwise resolve to the program's working directory. The wizard
        // stays on the page and puts the cursor into the field.
        if (folder.isEmpty()) {
            EditFolder->setFocus();
            return;
        }
        // A relative entry is resolved against the working directory: "data" with "/home/u" gives
        // "/home/u/data/Horalog.sdb". cleanPath then removes parts such as "..".
        DBFileName = withSeparator(QDir::cleanPath(QDir::current().absoluteFilePath(folder))) + DatabaseFile;
        if (fChoice == chExisting) {
            LabelHint->setText(CoreText::WizardHintRestart);
            LabelHintReason->clear();
            LabelHintReason->setVisible(false);
            ButtonNext->setText(CoreText::WizardOk);
            ShowPage(pgHint);
            // From here an existing database can only be confirmed. The lock follows ShowPage,
            // which would switch Cancel on again.
            ButtonCancel->setEnabled(false);
            ButtonBack->setEnabled(false);
        } else if (IsUsableDatabaseFile(DBFileName) || CheckDatabaseAccess(DBFileName) == dcReadOnly) {
            // A database is never replaced without this question, also not one that SQLite
            // cannot read because it is only write-protected.
            LabelHint->setText(CoreText::WizardHintReplace);
            LabelHintReason->setText(ProblemText(DBFileName));
            LabelHintReason->setVisible(!LabelHintReason->text().isEmpty());
            ButtonNext->setText(CoreText::WizardOk);
            ShowPage(pgHint);
        } else {
            accept();
        }
        break;
    }
    case pgHint:
        accept();
        break;
    case pgMigration:
        // Overwrites whatever path DBFileName held from the preparation or an earlier branch, so
        // it matches the target the page displays.
        DBFileName = withSeparator(HLPaths::DefaultDatabaseFolder()) + DatabaseFile;
        DBPathV1 = EditV1Path->text().trimmed();
        accept();
        break;
    }
}

void TFormDBWizard::ButtonBackClick()
{
    switch (CurrentPage()) {
    case pgWelcome:
    case pgError:
        break;
    // Returns to the welcome or error page, whichever the wizard opened with.
    case pgChoice:
        ShowPage(fStartPage);
        break;
    case pgDemo:
        ShowPage(pgChoice);
        break;
    case pgFolder:
        // The search must not go on writing into a field on a page that is no longer shown.
        StopSearch();
        ButtonNext->setText(CoreText::WizardNext);
        // Only a new database passes through the demo question, so the way back differs by branch.
        ShowPage(fChoice == chNew ? pgDemo : pgChoice);
        break;
    case pgHint:
        // The hint page had changed the label to Ok; the folder page gets back the one that
        // belongs to its branch.
        ButtonNext->setText(fChoice == chNew ? CoreText::WizardStart : CoreText::WizardFinish);
        ShowPage(pgFolder);
        break;
    case pgMigration:
        ButtonNext->setText(CoreText::WizardNext);
        ShowPage(pgChoice);
        break;
    }
}

// Qt also sends Escape and the window's close button here, so a running search ends on these ways
// out as well as on Cancel.
void TFormDBWizard::reject()
{
    StopSearch();
    QDialog::reject();
}

// ---- Disk search

void TFormDBWizard::ButtonSearchClick()
{
    // Saved first, because the display timer overwrites the field with the folders it passes.
    // SearchFinished puts this text back if nothing is found.
    fFolderBeforeSearch = EditFolder->text();
    // Stays disabled until the search ends or is stopped, so a second click cannot start another
    // one or overwrite the saved folder.
    ButtonSearch->setEnabled(false);
    fSearch->Start();
    fSearchDisplay->start();
}

void TFormDBWizard::SearchFinished(const QString &Folder, bool Stopped)
{
    // Stopped before the field is written, so a later tick cannot replace the result with a folder
    // passed on the way. A found folder wins; a stopped search without one leaves the field as it
    // is.
    fSearchDisplay->stop();
    ButtonSearch->setEnabled(true);
    if (!Folder.isEmpty())
        EditFolder->setText(Folder);
    else if (!Stopped)
        EditFolder->setText(fFolderBeforeSearch); // nothing found: the folder the user had
}

void TFormDBWizard::StopSearch()
{
    // Without a running search the field holds the user's own entry and must stay untouched. This
    // lets callers use the method on every way off the page.
    if (!fSearch->IsRunning())
        return;
    // The folder on display at this moment is what the user stopped at.
    fSearch->Cancel();
    fSearchDisplay->stop();
    const QString current = fSearch->CurrentFolder();
    if (!current.isEmpty())
        EditFolder->setText(current);
    // Done here too, so that the button does not depend on the Finished signal arriving after a
    // cancel.
    ButtonSearch->setEnabled(true);
}

// ---- Browse

void TFormDBWizard::ButtonBrowseClick()
{
    // The chooser opens at the entered folder, or at that of DBFileName if the field is empty.
    // Cancelling it returns an empty path and leaves the field unchanged.
    const QString start = EditFolder->text().isEmpty() ? folderOf(DBFileName) : EditFolder->text();
    const QString chosen = QFileDialog::getExistingDirectory(this, CoreText::WizardBrowseTitle, start);
    if (!chosen.isEmpty())
        EditFolder->setText(chosen);
    // Brings the wizard back to the front after the folder chooser has closed.
    raise();
    activateWindow();
}

void TFormDBWizard::ButtonBrowseV1Click()
{
    const QString start = EditV1Path->text().isEmpty() ? DBPathV1 : EditV1Path->text();
    const QString chosen = QFileDialog::getExistingDirectory(this, CoreText::WizardBrowseTitle, start);
    if (!chosen.isEmpty())
        EditV1Path->setText(chosen);
    raise();
    activateWindow();
}

// ---- Result

QStringList TFormDBWizard::GetInstallCmd() const
{
    // Builds the program, the action, the target file and, for a migration, the source folder as
    // separate list elements, so a path with spaces stays one argument. A new empty database gives
    // for example HLService, InstallHoralog and the database path. An existing database, or no
    // choice yet, gives an empty list.
    switch (fChoice) {
    case chNew:
        return {GetInstallExeFileName(),
                RadioDemo->isChecked() ? QStringLiteral("InstallDemoHoralog") : QStringLiteral("InstallHoralog"), DBFileName};
    case chMigrate:
        return {GetInstallExeFileName(), QStringLiteral("MigrateHoralogV1"), DBFileName, DBPathV1};
    case chExisting:
    case chNone:
        break;
    }
    return {};
}

TDBWizardResult RunStartupDBWizard(const QString &DBFileName, bool InstallFlag)
{
    TFormDBWizard wizard;
    TDBWizardResult result;
    result.Ok = wizard.ShowForm(DBFileName, InstallFlag) == QDialog::Accepted;
    // After a cancel only Ok is meaningful; the path and the command are left unset.
    if (!result.Ok)
        return result;
    result.DBFileName = wizard.DBFileName;
    const QStringList cmd = wizard.GetInstallCmd();
    // InstallProgram stays empty for an existing database, which tells the caller that there is
    // nothing to run.
    if (!cmd.isEmpty()) {
        result.InstallProgram = cmd.first();
        result.InstallArguments = cmd.mid(1);
    }
    return result;
}
