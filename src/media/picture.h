// Example pictures as the windows draw them: a picture is stored in a key as
// the bytes of an image file (PNG as written by this program; any format Qt
// reads is accepted). An empty or unreadable blob is "no picture": a null
// QPixmap.
#pragma once

#include <QPixmap>
#include <span>

namespace tarsel::media {

QPixmap pictureFromBlob(std::span<const unsigned char> blob);

// The picture a grid cell shows: as pictureFromBlob, except that the 1 by 1
// blank picture a key stores for "no picture" shows as nothing.
QPixmap cellPictureFromBlob(std::span<const unsigned char> blob);

}  // namespace tarsel::media
