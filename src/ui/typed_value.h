// A value typed on the keyboard while a numeric question is on display: its
// digits, point and sign gather here, Backspace takes the last one back,
// Escape drops them, and Enter hands the value over to be answered with.
// Holds no key and shows nothing; the main window does both.
#pragma once

#include <QString>
#include <optional>

class QKeyEvent;

namespace tarsel::ui {

class TypedValue {
public:
    enum class Step { None, Changed, Submit };

    // Takes a key press: Changed when it changed the value gathered, Submit
    // for Enter with a value gathered, None for any other key (left to the
    // window).
    Step take(const QKeyEvent& event);

    const QString& text() const { return m_text; }
    // The value gathered; nullopt when the text is no number.
    std::optional<double> value() const;
    void reset() { m_text.clear(); }

private:
    QString m_text;
};

}  // namespace tarsel::ui
