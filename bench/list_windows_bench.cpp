// What the Questions, Solutions and Links windows add to an answer: the main
// window on a copy of a generated key with all three list windows open
// (offscreen), the fixed session (Start, then ten answers with the example
// the target solution shows), and after each answer the refill of the three
// windows timed alone, with and without painting their grids. The answer
// itself (markDB through the main window, which refills the windows as the
// program does) is timed too, beside the same answer with the windows closed
// in a second session.
//
// Counters (ms): refill_med / refill_max over the ten answers, paint_med the
// refill followed by a synchronous repaint of the three grids, answer_open /
// answer_closed the median of answers 2 to 10 with the windows open and
// closed.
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

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "\nBENCHMARK CHECK FAILED: %s\n", what.c_str());
    std::abort();
}

class QuietPrompter : public ui::Prompter {
public:
    void message(const std::string& text, const std::string& title) override {
        fail("unexpected box " + title + ": " + text);
    }
    bool confirm(const std::string&, const std::string&) override { return false; }
};

class OneFileChooser : public ui::FileChooser {
public:
    explicit OneFileChooser(std::string path) : m_path(std::move(path)) {}
    std::optional<std::string> chooseFile(const ui::FileRequest&) override { return m_path; }

private:
    std::string m_path;
};

KeyCache& cache() {
    static KeyCache c(TARSEL_BENCH_KEY_DIR);
    return c;
}

struct Figures {
    std::vector<double> refill, paint, answers;
};

// One session on a fresh copy of the key; windowsOpen says what the settings
// file says of the three list windows.
Figures session(const KeyShape& shape, bool windowsOpen) {
    const std::filesystem::path key =
        cache().workingCopy(shape, std::string("lists-") + (windowsOpen ? "open-" : "closed-") +
                                       shape.name);
    const std::filesystem::path ini = cache().scratchPath("lists.ini");
    const char* state = windowsOpen ? "OPEN" : "CLOSED";
    std::ofstream(ini) << "tarselDir=/nonexistent\nSpecTop=0\nSpecLeft=0\n"
                       << "QuestTop=0\nQuestLeft=6000\nQuestWindow=" << state << "\n"
                       << "SolutTop=3000\nSolutLeft=6000\nSolutWindow=" << state << "\n"
                       << "LinkTop=0\nLinkLeft=12000\nLinkWindow=" << state << "\n"
                       << "dbFiles=/tmp\nbmpFiles=/tmp\nAutoBestQuestion=ON\n"
                       << "AutoUpdateForms=ON\nAutoCount=ON\nWarnNoQuestions=OFF\nBestRule=SPEC\n";
    QuietPrompter prompter;
    OneFileChooser chooser(key.string());
    settings::SettingsFile settings(ini, prompter);
    Figures f;
    {
        ui::MainWindow window(settings, prompter, chooser);
        window.load();
        window.show();
        window.command([&] { window.openKey(); });
        if (!window.keyOpen()) fail("the key did not open");
        ui::ListWindowSet& lists = window.listWindows();
        const std::vector<run::ListWindow> all = {run::ListWindow::Links,
                                                  run::ListWindow::Solutions,
                                                  run::ListWindow::Questions};
        if (windowsOpen && (!lists.links() || !lists.solutions() || !lists.questions()))
            fail("the list windows did not open");
        QApplication::processEvents();
        window.command([&] { window.toggleRun(); });
        const std::int64_t target = targetSolution(*window.database());
        for (int i = 0; i < kSessionAnswers; ++i) {
            const std::int64_t q = window.shownRecord();
            if (q == 0 || window.shownKind() != keydb::RecordKind::Question)
                fail("no question proposed");
            const std::int64_t s = exampleShownBy(*window.database(), target, q);
            const auto t0 = Clock::now();
            window.command([&] { window.markDB(q, s); });
            if (i > 0) f.answers.push_back(msSince(t0));
            if (!windowsOpen) continue;
            const auto t1 = Clock::now();
            lists.refill(all);
            f.refill.push_back(msSince(t1));
            const auto t2 = Clock::now();
            lists.refill(all);
            for (run::ListWindow w : all) lists.window(w)->grid()->viewport()->repaint();
            f.paint.push_back(msSince(t2));
            QApplication::processEvents();
        }
        // The Solutions window shows what the key says of its first row.
        if (windowsOpen) {
            const QString shown = lists.solutions()->grid()->cellText(0, 2);
            if (shown.isEmpty()) fail("the Solutions window is empty");
        }
        window.command([&] { window.closeKey(); });
    }
    KeyCache::removeKey(key);
    std::filesystem::remove(ini);
    return f;
}

void ListWindowRefresh(benchmark::State& state, KeyShape shape) {
    Figures open, closed;
    for (auto _ : state) {
        open = session(shape, true);
        closed = session(shape, false);
    }
    state.counters["refill_med_ms"] = median(open.refill);
    state.counters["refill_max_ms"] = *std::max_element(open.refill.begin(), open.refill.end());
    state.counters["paint_med_ms"] = median(open.paint);
    state.counters["answer_open_ms"] = median(open.answers);
    state.counters["answer_closed_ms"] = median(closed.answers);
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
        const KeyShape shape = k == "small" ? tarsel::bench::smallShape()
                                            : tarsel::bench::largeShape();
        benchmark::RegisterBenchmark(("ListWindowRefresh/" + k).c_str(),
                                     tarsel::bench::ListWindowRefresh, shape)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
