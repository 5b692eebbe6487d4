#pragma once
// The real main window, offscreen, on a work copy of the benchmark database: what the benchmarks
// of its views (calendar, analysis, planner) share. Header only; the programs link hlviews.
#include "bench/BenchDatabase.h"
#include "data/MainData.h"
#include "data/Settings.h"
#include "data/UserRights.h"
#include "views/MainForm.h"

#include <QApplication>
#include <QDate>
#include <QFile>

#include <functional>
#include <memory>
#include <stdexcept>

struct TBenchMainWindow {
    QString file;
    std::unique_ptr<TDataMain> dm;
    std::unique_ptr<TSettings> settings;
    std::unique_ptr<TFormMain> form;

    // A work copy named after the benchmark; Prepare changes it through the connected data module
    // before the settings are read and the window logs the administrator in. The window is
    // 1280 x 800 and shows the page.
    void Open(const QString &name, TMainPage page, const std::function<void(TDataMain &)> &prepare = {})
    {
        file = BenchDatabase::WorkCopy(name);
        dm = std::make_unique<TDataMain>();
        if (!dm->CheckDatabase(file) || !dm->ConnectDB(false))
            throw std::runtime_error("cannot open the benchmark database");
        dm->CurrentUserName = QStringLiteral("bench");
        DataMain = dm.get();
        if (prepare)
            prepare(*dm);
        settings = std::make_unique<TSettings>();
        ProgramSettings = settings.get();
        settings->LoadIni();
        dm->SetPersOrder();
        form = std::make_unique<TFormMain>();
        dm->SetMainForm(form.get());
        form->SetUser(QStringLiteral("bench"), UserRights::PresetAdministrator, 1, true);
        form->resize(1280, 800);
        form->show();
        form->ShowPage(page);
        QApplication::processEvents();
    }

    void ShowPeriod(TViewMode mode, const QDate &day)
    {
        form->GotoDay(day);
        form->SetMode(mode);
        QApplication::processEvents();
    }

    // Closes in the program's order and removes the work copy.
    void Close()
    {
        if (!dm)
            return;
        dm->SetMainForm(nullptr);
        form.reset();
        ProgramSettings = nullptr;
        settings.reset();
        dm->DisconnectDB();
        DataMain = nullptr;
        dm.reset();
        QFile::remove(file);
    }
};
