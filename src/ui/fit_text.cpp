/*
 * Sets a caption, then lowers the control's font in steps until the measured text fits the room it
 * has. Each fitCaption() starts from the designed font, never from the control's present one, so a
 * shorter caption set later gets its size back.
 */
#include "ui/fit_text.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>

namespace tarsel::ui {

namespace {

constexpr double kSmallestPoints = 6.0;

QFont fitted(QFont font, const QString& text, int room) {
    // The next size is tested before it is taken: 8.25 points goes down to 6.25 and stops, because
    // 5.75 is below the limit. A caption still too wide then runs over.
    while (captionWidth(font, text) > room && font.pointSizeF() - 0.5 >= kSmallestPoints) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
    }
    return font;
}

// The font the widget would have without one of its own.
QFont inherited(const QWidget* w) {
    return w->parentWidget() != nullptr ? w->parentWidget()->font() : QFont();
}

}  // namespace

int captionWidth(const QFont& font, const QString& text) {
    QString shown = text;
    // A doubled ampersand shows as one, so it is parked as character 1 while single ones are
    // removed: "A&&B &C" is measured as "A&B C".
    shown.replace("&&", QChar(0x1)).remove('&').replace(QChar(0x1), "&");
    return QFontMetrics(font).horizontalAdvance(shown);
}

int captionRoom(const QAbstractButton* button) {
    return button->width() -
           2 * button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
}

void fitCaption(QLabel* label, const QString& text, const QFont& designed) {
    label->setText(text);
    label->setFont(fitted(designed, text, label->width()));
}

void fitCaption(QLabel* label, const QString& text) {
    label->setText(text);
    const QFont designed = inherited(label);
    const QFont font = fitted(designed, text, label->width());
    label->setFont(font == designed ? QFont() : font);  // equal: it keeps inheriting
}

void fitCaption(QAbstractButton* button, const QString& text) {
    button->setText(text);
    const QFont designed = inherited(button);
    const QFont font = fitted(designed, text, captionRoom(button));
    button->setFont(font == designed ? QFont() : font);
}

}  // namespace tarsel::ui
