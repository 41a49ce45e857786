// The About box (Form9): the program's name and version beside its icon. It
// is modeless, centres itself on the screen when it is loaded and closes
// itself (and is deleted) as soon as it stops being the active window.
#pragma once

#include <QDialog>

namespace tarsel::ui {

class AboutBox : public QDialog {
    Q_OBJECT
public:
    // parent: the main window, whose icon the box shows.
    explicit AboutBox(QWidget* parent);

protected:
    void changeEvent(QEvent* event) override;

private:
    bool m_wasActive = false;
};

}  // namespace tarsel::ui
