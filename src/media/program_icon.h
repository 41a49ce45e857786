// The program icon (32 by 32 pixels, a few plain colours), drawn by the
// program itself so that no icon file has to be found at run time.
#pragma once

#include <QIcon>

namespace tarsel::media {

QIcon programIcon();

}  // namespace tarsel::media
