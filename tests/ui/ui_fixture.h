// What the window tests share: a settings file in a temporary folder, a
// Prompter that records every box and answers it, a FileChooser that hands
// out scripted paths, a small key of trees built by plain inserts, and the
// main window over them, found and driven by object name.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/key_builder.h"
#include "common/temp_dir.h"
#include "keydb/key_database.h"
#include "settings/settings_file.h"
#include "ui/branch_window.h"
#include "ui/file_chooser.h"
#include "ui/main_window.h"
#include "ui/paged_grid.h"
#include "ui/prompter.h"

namespace tarsel::testing {

// Records each box as "title: text" and the object name of the window it
// belongs to ("" for the active window); confirm() answers `confirmAnswer`.
// With `forwardTo` set, the box is also shown by that prompter (a real one).
class RecordingPrompter : public ui::Prompter {
public:
    using ui::Prompter::confirm;
    using ui::Prompter::message;
    void message(QWidget* owner, const std::string& text, const std::string& title) override {
        record(owner, title + ": " + text);
        if (forwardTo != nullptr) forwardTo->message(owner, text, title);
    }
    bool confirm(QWidget* owner, const std::string& text, const std::string& title) override {
        record(owner, title + "? " + text);
        if (forwardTo != nullptr) return forwardTo->confirm(owner, text, title);
        return confirmAnswer;
    }
    // The boxes shown since the last call, joined with " | ".
    std::string take() {
        std::string out;
        for (const std::string& b : boxes) out += (out.empty() ? "" : " | ") + b;
        boxes.clear();
        return out;
    }
    std::vector<std::string> boxes;
    std::vector<std::string> owners;
    bool confirmAnswer = true;
    ui::Prompter* forwardTo = nullptr;

private:
    void record(QWidget* owner, std::string box) {
        boxes.push_back(std::move(box));
        owners.push_back(owner != nullptr ? owner->objectName().toStdString() : "");
    }
};

// Hands out the queued answers (nullopt: the user cancels) and keeps every
// request it was given.
class ScriptedFileChooser : public ui::FileChooser {
public:
    std::optional<std::string> chooseFile(const ui::FileRequest& request) override {
        requests.push_back(request);
        if (whileChoosing) whileChoosing();
        if (answers.empty()) return std::nullopt;
        std::optional<std::string> a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<std::optional<std::string>> answers;
    std::vector<ui::FileRequest> requests;
    // Runs while the "dialog" is open, as a real one would let events through.
    std::function<void()> whileChoosing;
};

// A key of five trees and three questions, with a branch two levels deep
// under "broad":
//
//   Leaf: broad > (entire, lobed > (palmate, pinnate)), needle, scale
//   Bark: rough, smooth          Cones: no, yes
//
//   Pine    needle  rough   yes       Oak    pinnate  rough   no
//   Cypress scale   rough   yes       Maple  palmate  smooth  no
//   Beech   entire  smooth  no
//
// The file is closed once built, so the window can open it.
class TreeKey {
public:
    explicit TreeKey(const std::filesystem::path& file) : m_file(file) {
        auto db = keydb::KeyDatabase::create(file);
        KeyBuilder key(*db);
        for (const char* q : {"Leaf", "Bark", "Cones"}) key.question(q);
        for (const char* e : {"needle", "scale", "broad"}) key.example("Leaf", e);
        key.example("Leaf", "entire", "broad");
        key.example("Leaf", "lobed", "broad");
        key.example("Leaf", "palmate", "lobed");
        key.example("Leaf", "pinnate", "lobed");
        key.example("Bark", "rough");
        key.example("Bark", "smooth");
        key.example("Cones", "yes");
        key.example("Cones", "no");
        const std::vector<std::vector<std::string>> trees = {
            {"Pine", "needle", "rough", "yes"},  {"Cypress", "scale", "rough", "yes"},
            {"Oak", "pinnate", "rough", "no"},   {"Maple", "palmate", "smooth", "no"},
            {"Beech", "entire", "smooth", "no"},
        };
        for (const auto& t : trees) {
            key.solution(t[0]);
            const char* questions[] = {"Leaf", "Bark", "Cones"};
            for (int i = 0; i < 3; ++i) key.link(questions[i], t[i + 1], t[0]);
        }
        m_rn = key.recordNumbers();
    }

    const std::filesystem::path& file() const { return m_file; }
    std::string path() const { return m_file.string(); }
    std::int64_t rn(const std::string& name) const { return m_rn.at(name); }

private:
    std::filesystem::path m_file;
    std::map<std::string, std::int64_t> m_rn;
};

// Every key the program reads, with the switches on.
inline std::string settingsText(const std::filesystem::path& dir) {
    const std::string d = dir.string();
    return "tarselDir=" TARSEL_SOURCE_DATA_DIR
           "\nSpecTop=600\nSpecLeft=900\n"
           "QuestTop=600\nQuestLeft=9600\nQuestWindow=CLOSED\n"
           "SolutTop=6600\nSolutLeft=600\nSolutWindow=CLOSED\n"
           "LinkTop=6600\nLinkLeft=9600\nLinkWindow=CLOSED\n"
           "QSInpTop=3000\nQSInpLeft=5400\nSpecInpTop=2400\nSpecInpLeft=4800\n"
           "LinkInpTop=2400\nLinkInpLeft=4200\n"
           "dbFiles=" +
           d + "\nbmpFiles=" + d +
           "\nAutoBestQuestion=ON\nAutoUpdateForms=ON\nAutoCount=ON\nWarnNoQuestions=ON\n"
           "BestRule=SPREAD\nTolerance=0\n";
}

// The main window over a temporary settings file, with the tree key beside it.
class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() : key(dir / "trees.mdb") {
        std::ofstream(dir / "tarsel.ini") << settingsText(dir.path());
        settings = std::make_unique<settings::SettingsFile>(dir / "tarsel.ini", prompter);
        window = std::make_unique<ui::MainWindow>(*settings, prompter, chooser);
        window->load();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    ~MainWindowTest() override {
        window.reset();
        QApplication::processEvents();
    }

    template <typename T = QWidget>
    T* find(const char* name, QWidget* in = nullptr) {
        T* w = (in != nullptr ? in : window.get())->findChild<T*>(name);
        EXPECT_NE(nullptr, w) << name;
        return w;
    }
    QAction* action(const char* name, QWidget* in = nullptr) { return find<QAction>(name, in); }
    QAbstractButton* button(const char* name, QWidget* in = nullptr) {
        return find<QAbstractButton>(name, in);
    }
    ui::PagedGrid* grid(QWidget* in = nullptr) { return find<ui::PagedGrid>("Grid1", in); }

    // Opens the drop-down menu `name` the way a user does, so its rule runs.
    void dropDown(const char* name, QWidget* in = nullptr) {
        QMenu* menu = find<QMenu>(name, in);
        menu->popup(QPoint(0, 0));
        menu->close();
    }
    // The items of menu `name` that are enabled, in menu order.
    std::string enabledItems(const char* name, QWidget* in = nullptr) {
        dropDown(name, in);
        std::string out;
        for (QAction* a : find<QMenu>(name, in)->actions()) {
            if (!a->isEnabled()) continue;
            if (!out.empty()) out += ",";
            out += a->objectName().toStdString();
        }
        return out;
    }

    // Which of the named buttons/items are enabled, e.g. "Command1 Command2".
    std::string enabled(std::initializer_list<const char*> names, QWidget* in = nullptr) {
        std::string out;
        for (const char* n : names) {
            QObject* o = (in != nullptr ? in : window.get())->findChild<QObject*>(n);
            bool on = false;
            if (auto* w = qobject_cast<QWidget*>(o)) on = w->isEnabled();
            if (auto* a = qobject_cast<QAction*>(o)) on = a->isEnabled();
            if (auto* m = qobject_cast<QMenu*>(o)) on = m->menuAction()->isEnabled();
            if (!on) continue;
            if (!out.empty()) out += " ";
            out += n;
        }
        return out;
    }
    // The enabled buttons of the run: A B C ? Skip Best Start.
    std::string runButtons(QWidget* in = nullptr) {
        if (in == nullptr) {
            return enabled({"Command1", "Command3(0)", "Command3(1)", "Command3(2)", "Command3(3)",
                            "Command3(4)", "Command2"});
        }
        return enabled({"Command3(0)", "Command3(1)", "Command3(2)", "Command3(3)", "Command3(4)"},
                       in);
    }

    // The rows of a grid as "text/third cell" joined with ", "; "-" when
    // empty; the highlighted row is marked with "*".
    std::string rows(QWidget* in = nullptr) {
        ui::PagedGrid* g = grid(in);
        std::string out;
        for (int r = 0; r < g->rowCount(); ++r) {
            if (r > 0) out += ", ";
            const std::string text = g->cellText(r, 0).toStdString();
            const std::string third = g->cellText(r, 2).toStdString();
            out += text.empty() && third.empty() ? "-" : text + "/" + third;
            if (r == g->selectedRow()) out += "*";
        }
        return out;
    }
    std::string counts() {
        return find<QLabel>("Label2")->text().toStdString() + " " +
               find<QLabel>("Label3")->text().toStdString();
    }
    std::string title() { return find<QLineEdit>("Text1")->text().toStdString(); }
    std::string num(const std::string& name) { return std::to_string(key.rn(name)); }

    void click(const char* name, QWidget* in = nullptr) {
        QAbstractButton* b = button(name, in);
        ASSERT_TRUE(b->isEnabled()) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Chooses a menu item the way a user does: the menus that hold it drop
    // down first (running their rules), then the item, if enabled, runs.
    void trigger(const char* name, QWidget* in = nullptr) {
        QAction* a = action(name, in);
        std::vector<QMenu*> menus;
        for (QObject* p = a->parent(); auto* m = qobject_cast<QMenu*>(p); p = p->parent()) {
            menus.insert(menus.begin(), m);
        }
        for (QMenu* m : menus) m->popup(QPoint(0, 0));
        for (auto it = menus.rbegin(); it != menus.rend(); ++it) (*it)->close();
        a->trigger();
    }
    void clickRow(int row, QWidget* in = nullptr) {
        ui::PagedGrid* g = grid(in);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                          g->visualRect(g->model()->index(row, 0)).center());
    }
    // A double-click on a grid row as the window system makes it: press,
    // release, press, release at the row's place on the screen, within the
    // double-click interval, each press sent to the top window under the
    // pointer at that moment (a Branch window opened by the first click lies
    // over the main window) and each release to the window of its press.
    // Qt itself turns the second press into the double-click.
    void doubleClickRow(int row, QWidget* in = nullptr) { doubleClickAt(rowCentre(row, in)); }
    QPoint rowCentre(int row, QWidget* in = nullptr) {
        ui::PagedGrid* g = grid(in);
        return g->viewport()->mapToGlobal(g->visualRect(g->model()->index(row, 0)).center());
    }
    void doubleClickAt(QPoint global) {
        int t = QTest::lastMouseTimestamp += 10 * QApplication::doubleClickInterval();
        QWindow* pressed = nullptr;
        for (int i = 0; i < 4; ++i) {
            const bool press = i % 2 == 0;
            if (press) pressed = topWindowAt(global);
            ASSERT_NE(nullptr, pressed);
            qt_handleMouseEvent(pressed, pressed->mapFromGlobal(global), global,
                                press ? Qt::LeftButton : Qt::NoButton, Qt::LeftButton,
                                press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease,
                                Qt::NoModifier, t += 20);
            QApplication::processEvents();
        }
        QTest::lastMouseTimestamp = t + 10 * QApplication::doubleClickInterval();
    }
    // The window on top at a point of the screen: the Branch window opened
    // last that covers it, or else the main window.
    QWindow* topWindowAt(QPoint global) {
        const QList<ui::BranchWindow*> open = window->branchWindows();
        for (auto it = open.rbegin(); it != open.rend(); ++it) {
            if ((*it)->isVisible() && (*it)->geometry().contains(global)) {
                return (*it)->windowHandle();
            }
        }
        return window->windowHandle();
    }

    void openTreeKey() {
        chooser.answers.push_back(key.path());
        trigger("mFOpen");
        ASSERT_TRUE(window->keyOpen()) << prompter.take();
    }
    void startRun() {
        openTreeKey();
        click("Command1");
    }
    // The answer recorded for a question (its answ1).
    std::int64_t answerOf(const std::string& question) {
        return window->database()->scalar("select answ1 from info where recno = ?",
                                          {key.rn(question)});
    }

    TempDir dir;
    TreeKey key;
    RecordingPrompter prompter;
    ScriptedFileChooser chooser;
    std::unique_ptr<settings::SettingsFile> settings;
    std::unique_ptr<ui::MainWindow> window;
};

}  // namespace tarsel::testing
