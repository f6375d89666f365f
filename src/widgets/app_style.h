#pragma once
// The style sheet every window of the application takes, our dialogs included: thin scrollbars
// in the scheme's colours, without arrow buttons, over any page's ground; dialogs with rounded
// buttons and fields in the scheme's palette.

#include <QString>
#include <QStringList>

QString applicationStyleSheet(bool dark);

// The application's font: the Chinese faces, then the colour emoji face. Qt takes a character
// from the first family that has it, so an emoji the Chinese faces lack (❤, 😂) comes in colour
// instead of from a system fallback that draws it as a black outline.
QStringList applicationFontFamilies();
void applyApplicationFont();
// Sets it on the application; called again when the scheme changes. The first call also puts
// button boxes in the desktop's order (the confirming action last) and installs the dialog
// conventions of dialog_fit.h.
void applyApplicationStyle(bool dark);
