#pragma once
// The style sheet every window of the application takes, our dialogs included: thin scrollbars
// in the scheme's colours, without arrow buttons, over any page's ground; dialogs with rounded
// buttons and fields in the scheme's palette.

#include <QString>

QString applicationStyleSheet(bool dark);
// Sets it on the application; called again when the scheme changes.
void applyApplicationStyle(bool dark);
