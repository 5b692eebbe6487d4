#pragma once
// Fixture of the page tests: a small database (three persons, two of one pattern; a folder with a
// sub-folder, a second folder, an empty one; cost units in them, at the top and in a folder that
// is gone; entries in the week of Monday 16 December 2024 and outside it), the data module on it
// and the main window showing that week with every right.
#include "tests/data/CoreFixtures.h"
#include "data/MainData.h"
#include "data/Settings.h"
#include "tests/support/TestSupport.h"
#include "views/MainForm.h"

#include <QApplication>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <memory>

namespace PagesFixture {

using namespace CoreFixtures;

// Monday 16 December 2024 and the Monday after.
constexpr qint64 Monday = 45642;
constexpr qint64 NextMonday = 45649;

class Pages : public ::testing::Test {
protected:
    virtual QString MoreRows() const { return QString(); }

    void SetUp() override
    {
        file = MakeDatabase(TestSupport::NewTempDir());
        QString rows = QStringLiteral(
            "INSERT INTO Pers (PersID, FirstName, LastName, ID, Style, SyncID) VALUES "
            "(1, 'Anna', 'Muster', '', 0, 'P1'), (2, 'Beat', 'Keller', '', 0, 'P2'), "
            "(3, 'Carla', 'Brunner', '', 3, 'P3'), (4, 'Dario', 'Leer', '', 1, 'P4');"
            "INSERT INTO CostGrp (GroupID, GroupName, Parent, SyncID) VALUES "
            "(1, 'Projekte', 0, 'G1'), (2, 'Kunde A', 1, 'G2'), (3, 'Intern', -1, 'G3'), (4, 'Leer', 0, 'G4');"
            "INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, SyncID) VALUES "
            "(1, 'Projekt Alfa', 255, 2, 0, 'C1'), (2, 'Support', 65280, 1, 0, 'C2'), "
            "(3, 'Schulung', 16711680, 3, 0, 'C3'), (4, 'Beratung', 8421504, 0, 0, 'C4'), "
            "(5, 'Alt', 0, 99, 0, 'C5');"
            "INSERT INTO Cat (CatId, CatText, ShortText, SyncID) VALUES (1, 'Entwicklung', 'ENT', 'K1');"
            // The standard week: 8.4 hours Monday to Friday.
            "INSERT INTO PTime (PersID, Day0, Day1, Day2, Day3, Day4, Day5, Day6) VALUES "
            "(-1, 84000, 84000, 84000, 84000, 84000, 0, 0);");
        // Entries: person, day offset, start hour, hours, cost unit.
        struct E {
            int pers, day, start, hours, cost;
        };
        const E entries[] = {{1, 0, 8, 2, 1}, {1, 1, 8, 3, 2}, {1, 2, 8, 1, 4}, {2, 0, 9, 4, 1}, {2, 3, 9, 2, 3},
                             {3, 1, 13, 5, 1}, {3, 4, 7, 1, 5}, {3, 4, 10, 2, 3}, {2, 4, 14, 1, 4},
                             // outside the week
                             {1, -1, 8, 7, 1}, {2, 7, 8, 6, 2}};
        for (const E &e : entries)
            rows += QStringLiteral("INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, "
                                   "CatId) VALUES (%1, %2, %3, %4, %5, %6, 'Eintrag', 1);")
                        .arg(Monday + e.day).arg(e.start * 10000).arg(e.pers).arg(e.cost)
                        .arg((e.start + e.hours) * 10000).arg(e.hours * 10000);
        rows += MoreRows();
        Sql(file, rows);
        ASSERT_TRUE(dm.CheckDatabase(file)) << dm.LastCheckText().toStdString();
        ASSERT_TRUE(dm.ConnectDB(false));
        dm.CurrentUserName = QStringLiteral("ANNA");
        DataMain = &dm;
        settings.UseWorkCat = true;
        ProgramSettings = &settings;
        form = std::make_unique<TFormMain>();
        dm.SetMainForm(form.get());
        form->SetUser(QStringLiteral("ANNA"), 0x3C3FFFF, 1, true);
        form->resize(1100, 760);
        form->GotoDay(DayNumberToDate(Monday));
        form->SetMode(_Week);
        form->ReloadCostTree();
    }

    void TearDown() override
    {
        dm.SetMainForm(nullptr);
        form.reset();
        DataMain = nullptr;
        ProgramSettings = nullptr;
    }

    // The tree node of a folder or cost unit.
    QModelIndex node(qint64 id, bool folder) const
    {
        std::function<QModelIndex(const QModelIndex &)> find = [&](const QModelIndex &parent) -> QModelIndex {
            QStandardItemModel *tree = form->CostTree();
            for (int r = 0; r < tree->rowCount(parent); ++r) {
                const QModelIndex child = tree->index(r, 0, parent);
                if (child.data(GroupTreeIdRole).toLongLong() == id && child.data(GroupTreeIsGroupRole).toBool() == folder)
                    return child;
                const QModelIndex below = find(child);
                if (below.isValid())
                    return below;
            }
            return {};
        };
        return find(QModelIndex());
    }

    QString sql(const QString &text) const { return Sql(file, text); }

    QString file;
    TDataMain dm;
    TSettings settings;
    std::unique_ptr<TFormMain> form;
};

} // namespace PagesFixture
