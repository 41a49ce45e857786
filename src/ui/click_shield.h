// Keeps the rest of a double-click away from a window that its first click
// opened. A click on a branching example opens a Branch window under the
// pointer; the second press and release of the user's double-click would land
// on that window and pick whatever lies there (answering a question, opening
// a deeper branch). While installed, the shield watches every mouse press of
// the program; a window handed to shield() while the press that opened it can
// still become a double-click ignores the mouse presses, double-clicks and
// their releases that reach it within the double-click interval of that
// press. Later mouse input reaches it as usual.
//
// One shield serves the program; it is owned by the main window and filters
// the application's events as long as it lives.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace tarsel::ui {

class ClickShield : public QObject {
    Q_OBJECT
public:
    explicit ClickShield(QObject* parent = nullptr);
    ~ClickShield() override;

    // window has just been opened: when a mouse press came within the
    // double-click interval, the rest of that double-click is kept from it.
    void shield(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_shielded;
    bool m_releaseHeld = false;
    bool m_pressSeen = false;
    quint64 m_pressTime = 0;     // the last press's event time
    QElapsedTimer m_sincePress;  // wall time since it
};

}  // namespace tarsel::ui
