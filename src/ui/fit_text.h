// Captions of controls that have designed sizes in twips. The sizes were made
// for a narrower font than many systems use (and than the fonts that stand in
// for the About box's), so a caption could run over its control's edge.
// fitCaption() sets the caption and gives the control the largest font, from
// its designed font down in half points to 6 points, at which the caption
// fits inside the control's width (a button's inside its frame). A control
// whose caption fits keeps its designed font.
#pragma once

#include <QFont>
#include <QString>

class QAbstractButton;
class QLabel;

namespace tarsel::ui {

// The designed font is the font the control inherits from its window.
void fitCaption(QLabel* label, const QString& text);
void fitCaption(QAbstractButton* button, const QString& text);
// For a label designed with a font of its own.
void fitCaption(QLabel* label, const QString& text, const QFont& designed);

// The width text takes on screen in font; an access key's ampersand takes none.
int captionWidth(const QFont& font, const QString& text);
// The width a caption may take in button (its width less its frame).
int captionRoom(const QAbstractButton* button);

}  // namespace tarsel::ui
