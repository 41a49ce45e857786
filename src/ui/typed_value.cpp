/*
 * Edits one text key by key and turns it into a number only when value() is asked. Submit leaves
 * the text in place, so it stays until reset() or further keys change it.
 */
#include "ui/typed_value.h"

#include <QKeyEvent>
#include <cmath>

namespace tarsel::ui {

TypedValue::Step TypedValue::take(const QKeyEvent& event) {
    const int key = event.key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return m_text.isEmpty() ? Step::None : Step::Submit;
    // On an empty text Backspace and Escape fall through and end as None.
    if (m_text.isEmpty() ? false : key == Qt::Key_Backspace) {
        m_text.chop(1);
        return Step::Changed;
    }
    if (!m_text.isEmpty() && key == Qt::Key_Escape) {
        m_text.clear();
        return Step::Changed;
    }
    const QString t = event.text();
    if (t.size() != 1 || (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return Step::None;
    const QChar c = t[0];
    // A comma is stored as a point, so one test bars a second of either. A lone "-" passes here
    // and fails in value().
    if (c.isDigit() || ((c == '.' || c == ',') && !m_text.contains('.')) ||
        (c == '-' && m_text.isEmpty())) {
        m_text += c == ',' ? QChar('.') : c;
        return Step::Changed;
    }
    return Step::None;
}

std::optional<double> TypedValue::value() const {
    bool ok = false;
    const double v = m_text.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace tarsel::ui
