// The program's help: the help file (HTML text, named tarsel.hlp) shown in one
// help window, opened at its contents.
//
// The help window is created on first use and reused while it is open; it is
// deleted when the user closes it. The association made at start-up names the
// file that F1 opens; an empty association means no help file is known.
#pragma once

#include <QString>

class QTextBrowser;

namespace tarsel::media {

class HelpViewer {
public:
    // Makes path the program's help file (the one F1 opens).
    static void associate(const QString& path);
    static QString associatedFile();

    // Shows the help file at path at its contents. Returns the empty string
    // on success, otherwise the system's text for the failure (nothing is
    // shown then).
    static QString showContents(const QString& path);

    // The open help window, or nullptr.
    static QTextBrowser* window();
};

}  // namespace tarsel::media
