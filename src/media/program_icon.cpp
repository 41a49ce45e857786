#include "media/program_icon.h"

#include <QPainter>
#include <QPixmap>

namespace tarsel::media {

QIcon programIcon() {
    // A forked key: a stem that splits twice, ending in three leaves.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::darkGreen, 3));
    p.drawLine(16, 30, 16, 18);
    p.drawLine(16, 18, 7, 9);
    p.drawLine(16, 18, 25, 9);
    p.drawLine(25, 9, 25, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::green);
    p.drawEllipse(QPoint(6, 7), 5, 4);
    p.drawEllipse(QPoint(25, 4), 4, 3);
    p.setBrush(Qt::red);
    p.drawEllipse(QPoint(28, 11), 3, 3);
    p.end();
    return QIcon(pixmap);
}

}  // namespace tarsel::media
