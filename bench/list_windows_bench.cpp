// What the Questions, Solutions and Links windows add to an answer: the main
// window on a copy of a generated key with all three list windows open
// (offscreen), the fixed session (Start, then ten answers with the example
// the target solution shows), and after each answer the refill of the three
// windows timed alone, with and without painting their grids. The answer
// itself (markDB through the main window, which refills the windows as the
// program does when AutoUpdateForms is ON) is timed too, the switch on for
// every other answer.
//
// Counters (ms): refill_med / refill_max over the ten answers, paint_med the
// refill followed by a synchronous repaint of the three grids,
// answer_refill / answer_alone the median of the answers 2 to 10 that refill
// the windows and of the same answers that do not (two sessions, the switch
// on for the odd answers in one and the even ones in the other), added_med
// the median of their differences, answer by answer.
//
// OpenAndFirstStart: the time from Open to the first Start's result, in
// three parts (open_ms, idle_ms, start_ms; see there).
//
// ListWindowRefresh/KEY/tolerance1: the same with Tolerance=1, where the
// Solutions window also reads the run's mismatches once per refill and names
// them in the rows of the solutions kept despite them.
//
// Extra argument (after Google Benchmark's own flags): --keys=small,large
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_checks.h"
#include "key_cache.h"
#include "key_generator.h"
#include "keydb/key_database.h"
#include "session_script.h"
#include "settings/settings_file.h"
#include "ui/file_chooser.h"
#include "ui/list_window.h"
#include "ui/list_window_set.h"
#include "ui/main_window.h"
#include "ui/paged_grid.h"
#include "ui/prompter.h"
#include "ui/title_list_window.h"

namespace tarsel::bench {
namespace {

class QuietPrompter : public ui::Prompter {
public:
    void message(QWidget*, const std::string& text, const std::string& title) override {
        fail("unexpected box " + title + ": " + text);
    }
    bool confirm(QWidget*, const std::string&, const std::string&) override { return false; }
};

class OneFileChooser : public ui::FileChooser {
public:
    explicit OneFileChooser(std::string path) : m_path(std::move(path)) {}
    std::optional<std::string> chooseFile(const ui::FileRequest&) override { return m_path; }

private:
    std::string m_path;
};

struct Figures {
    std::vector<double> refill, paint;
    // The Solutions window's rows that named mismatches, over every refill.
    int keptRows = 0;
    // Per answer (1 to 9; the first answer is left out, it costs seconds).
    std::vector<double> withRefill = std::vector<double>(kSessionAnswers, 0);
    std::vector<double> withoutRefill = std::vector<double>(kSessionAnswers, 0);
};

// One session on a fresh copy of the key with the three list windows open.
// AutoUpdateForms is switched on and off from answer to answer, so the
// answers that refill the windows and those that do not come from the same
// session; whatever the run still writes behind is completed, untimed, after
// each answer.
void session(const KeyShape& shape, int parity, int tolerance, Figures& f) {
    const std::filesystem::path key = cache().workingCopy(shape, "lists-" + shape.name);
    const std::filesystem::path ini = cache().scratchPath("lists.ini");
    std::ofstream(ini) << "tarselDir=/nonexistent\nSpecTop=0\nSpecLeft=0\n"
                       << "QuestTop=0\nQuestLeft=6000\nQuestWindow=OPEN\n"
                       << "SolutTop=3000\nSolutLeft=6000\nSolutWindow=OPEN\n"
                       << "LinkTop=0\nLinkLeft=12000\nLinkWindow=OPEN\n"
                       << "dbFiles=/tmp\nbmpFiles=/tmp\nAutoBestQuestion=ON\n"
                       << "AutoUpdateForms=ON\nAutoCount=ON\nWarnNoQuestions=OFF\nBestRule=SPREAD\n"
                       << "Tolerance=" << tolerance << "\n";
    QuietPrompter prompter;
    OneFileChooser chooser(key.string());
    settings::SettingsFile settings(ini, prompter);
    {
        ui::MainWindow window(settings, prompter, chooser);
        window.load();
        window.show();
        window.command([&] { window.openKey(); });
        if (!window.keyOpen()) fail("the key did not open");
        ui::ListWindowSet& lists = window.listWindows();
        const std::vector<run::ListWindow> all = {
            run::ListWindow::Links, run::ListWindow::Solutions, run::ListWindow::Questions};
        if (!lists.links() || !lists.solutions() || !lists.questions())
            fail("the list windows did not open");
        QApplication::processEvents();
        window.command([&] { window.toggleRun(); });
        const std::int64_t target = targetSolution(*window.database());
        for (int i = 0; i < kSessionAnswers; ++i) {
            const std::int64_t q = window.shownRecord();
            if (q == 0 || window.shownKind() != keydb::RecordKind::Question)
                fail("no question proposed");
            const std::int64_t s = exampleShownBy(*window.database(), target, q);
            const bool refills = i % 2 == parity;
            settings.setVar("AutoUpdateForms", refills ? "ON" : "OFF");
            window.database()->beforeUse();
            const auto t0 = Clock::now();
            window.command([&] { window.markDB(q, s); });
            const double answer = msSince(t0);
            (refills ? f.withRefill : f.withoutRefill)[static_cast<std::size_t>(i)] = answer;
            window.database()->beforeUse();
            const auto t1 = Clock::now();
            lists.refill(all);
            f.refill.push_back(msSince(t1));
            const auto t2 = Clock::now();
            lists.refill(all);
            for (run::ListWindow w : all) lists.window(w)->grid()->viewport()->repaint();
            f.paint.push_back(msSince(t2));
            ui::PagedGrid* solutions = lists.solutions()->grid();
            for (int r = 0; r < solutions->rowCount(); ++r)
                if (solutions->cellText(r, 2).contains('(')) ++f.keptRows;
            QApplication::processEvents();
        }
        if (lists.solutions()->grid()->cellText(0, 2).isEmpty())
            fail("the Solutions window is empty");
        window.command([&] { window.closeKey(); });
    }
    KeyCache::removeKey(key);
    std::filesystem::remove(ini);
}

// What a user waits for from Open to the first Start's result, through the
// main window on a fresh copy of the key (list windows closed): Open itself
// (open_ms), the idle time right after it, in which the window lets its
// pending events through while the user reads (idle_ms), and the first
// Start with its counts and best question (start_ms); then Close right
// away, which writes the states Start changed (close_ms).
void OpenAndFirstStart(benchmark::State& state, KeyShape shape) {
    std::vector<double> open, idle, start, close;
    for (auto _ : state) {
        const std::filesystem::path key = cache().workingCopy(shape, "open-" + shape.name);
        const std::filesystem::path ini = cache().scratchPath("open.ini");
        std::ofstream(ini) << "tarselDir=/nonexistent\nSpecTop=0\nSpecLeft=0\n"
                           << "QuestWindow=CLOSED\nSolutWindow=CLOSED\nLinkWindow=CLOSED\n"
                           << "dbFiles=/tmp\nbmpFiles=/tmp\nAutoBestQuestion=ON\n"
                           << "AutoUpdateForms=ON\nAutoCount=ON\nWarnNoQuestions=OFF\n"
                           << "BestRule=SPREAD\n";
        QuietPrompter prompter;
        OneFileChooser chooser(key.string());
        settings::SettingsFile settings(ini, prompter);
        {
            ui::MainWindow window(settings, prompter, chooser);
            window.load();
            window.show();
            QApplication::processEvents();
            const auto t0 = Clock::now();
            window.command([&] { window.openKey(); });
            open.push_back(msSince(t0));
            if (!window.keyOpen()) fail("the key did not open");
            const auto t1 = Clock::now();
            QApplication::processEvents();
            idle.push_back(msSince(t1));
            const auto t2 = Clock::now();
            window.command([&] { window.toggleRun(); });
            start.push_back(msSince(t2));
            if (window.shownRecord() == 0) fail("no question proposed at Start");
            window.command([&] { window.toggleRun(); });  // Stop: Close is offered again
            const auto t3 = Clock::now();
            window.command([&] { window.closeKey(); });
            close.push_back(msSince(t3));
        }
        KeyCache::removeKey(key);
        std::filesystem::remove(ini);
    }
    state.counters["open_ms"] = median(open);
    state.counters["idle_ms"] = median(idle);
    state.counters["start_ms"] = median(start);
    state.counters["close_ms"] = median(close);
}

void ListWindowRefresh(benchmark::State& state, KeyShape shape, int tolerance) {
    Figures f;
    for (auto _ : state) {
        // Each answer once with the refill and once without, in two sessions.
        session(shape, 0, tolerance, f);
        session(shape, 1, tolerance, f);
    }
    std::vector<double> with(f.withRefill.begin() + 1, f.withRefill.end());
    std::vector<double> without(f.withoutRefill.begin() + 1, f.withoutRefill.end());
    std::vector<double> added;
    for (std::size_t i = 0; i < with.size(); ++i) added.push_back(with[i] - without[i]);
    state.counters["refill_med_ms"] = median(f.refill);
    state.counters["refill_max_ms"] = *std::max_element(f.refill.begin(), f.refill.end());
    state.counters["paint_med_ms"] = median(f.paint);
    state.counters["answer_refill_ms"] = median(with);
    state.counters["answer_alone_ms"] = median(without);
    state.counters["added_med_ms"] = median(added);
    state.counters["kept_rows"] = f.keptRows;
}

}  // namespace
}  // namespace tarsel::bench

namespace {

// The offscreen platform names the window-system calls it lacks, for every
// window; that is no figure.
QtMessageHandler g_previous = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith("This plugin does not support")) return;
    if (g_previous != nullptr) g_previous(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    g_previous = qInstallMessageHandler(quietHandler);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::vector<std::string> keys = {"small", "large"};
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--keys=", 7) == 0) {
            keys.clear();
            std::string list = argv[i] + 7;
            for (std::size_t p = 0; p != std::string::npos;) {
                const std::size_t comma = list.find(',', p);
                keys.push_back(list.substr(p, comma == std::string::npos ? comma : comma - p));
                p = comma == std::string::npos ? comma : comma + 1;
            }
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = static_cast<int>(rest.size());
    QApplication app(restCount, rest.data());
    using tarsel::bench::KeyShape;
    for (const std::string& k : keys) {
        const KeyShape shape =
            k == "small" ? tarsel::bench::smallShape() : tarsel::bench::largeShape();
        for (int tolerance : {0, 1}) {
            benchmark::RegisterBenchmark(
                ("ListWindowRefresh/" + k + (tolerance > 0 ? "/tolerance1" : "")).c_str(),
                tarsel::bench::ListWindowRefresh, shape, tolerance)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark(("OpenAndFirstStart/" + k).c_str(),
                                     tarsel::bench::OpenAndFirstStart, shape)
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
