#pragma once
// A database with persons and users for the tests of the login, the users dialog and the
// settings window, and a data module opened on it as at program start.
#include "tests/dialogs/CoreUiFixtures.h"
#include "data/MainData.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QSqlQuery>

namespace AccountFixtures {

// Persons 1 "Bruno Keller" and 2 "Anna Meier".
inline void AddPersons(const QString &file)
{
    CoreUiFixtures::Sql(file, QStringLiteral(
        "INSERT INTO Pers (PersID, FirstName, LastName, Style) VALUES (1, 'Bruno', 'Keller', 0), (2, 'Anna', 'Meier', 0)"));
}

// The data module on a new database with the two persons, connected as after the start.
struct TModule {
    QString file;
    TDataMain dm;
    explicit TModule(const QString &folder = TestSupport::NewTempDir())
    {
        file = CoreUiFixtures::MakeDatabase(folder + QStringLiteral("/Horalog.sdb"));
        CoreUiFixtures::WriteIni(folder + QLatin1Char('/'));
        AddPersons(file);
        dm.DBFileName = file;
        dm.CurrentWindowsUser = QStringLiteral("winuser");
        EXPECT_TRUE(dm.CheckDatabase(file)) << dm.LastCheckText().toStdString();
        EXPECT_TRUE(dm.ConnectDB(false));
    }
    QString sql(const QString &text) const { return CoreUiFixtures::Sql(file, text); }
    QString control(const QString &name) const
    {
        QSqlQuery q(const_cast<TDataMain &>(dm).Database());
        q.prepare(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = :n"));
        q.bindValue(QStringLiteral(":n"), name);
        if (!q.exec() || !q.next())
            return QStringLiteral("<none>");
        return q.value(0).toString();
    }
};

struct TMessages {
    QStringList texts;
    QList<TMessageType> types;
    TMessageHook hook()
    {
        return [this](TMessageType type, const QString &text) {
            types << type;
            texts << text;
        };
    }
};

// Answers the questions of a window with the given answers in turn and records them.
struct TAnswers {
    QList<bool> answers;
    QStringList asked;
    std::function<bool(TMessageType, const QString &)> hook()
    {
        return [this](TMessageType, const QString &text) {
            asked << text;
            return answers.isEmpty() ? false : answers.takeFirst();
        };
    }
};

// Every visible control lies inside the window and has at least the room it asks for. The
// parts that composite controls lay out themselves (the edit inside a spin box or a combo box,
// the headers of a table) are theirs to size and are not looked at.
inline void ExpectControlsLaidOut(QWidget &window)
{
    const QRect area = window.rect();
    for (QWidget *w : window.findChildren<QWidget *>()) {
        if (!w->isVisibleTo(&window) || w->window() != &window)
            continue;
        QWidget *parent = w->parentWidget();
        if (qobject_cast<QAbstractSpinBox *>(parent) || qobject_cast<QComboBox *>(parent) ||
            qobject_cast<QAbstractItemView *>(parent))
            continue;
        const QRect r(w->mapTo(&window, QPoint(0, 0)), w->size());
        const std::string what = std::string(w->metaObject()->className()) + " " + w->objectName().toStdString();
        EXPECT_TRUE(area.contains(r)) << what;
        EXPECT_GE(w->width(), w->minimumSizeHint().width()) << what;
        EXPECT_GE(w->height(), w->minimumSizeHint().height()) << what;
    }
}

} // namespace AccountFixtures
