// Access keys of the menus (Alt+letter, the underlined letter), in whichever
// language the captions are: worked out from the captions as they are set,
// so the named texts and the catalogue keep their words as they are.
#pragma once

#include <QString>

class QMenuBar;
class QMenu;

namespace qel {

// The caption without its access-key mark ("&File" gives "File", "A&&B" gives
// "A&B").
QString WithoutAccessKey(const QString& caption);

// Gives every shown entry of the menu an access key of its own: the first
// letter of a word that no entry above it took, else another of its letters
// or digits, the last first (COM1 .. COM21 get their own digits). The text
// after a tab (the second column) takes no part. Entries' own menus follow.
void AssignAccessKeys(QMenu* menu);
// The same for the menu bar's titles and all their menus.
void AssignAccessKeys(QMenuBar* bar);

}  // namespace qel
