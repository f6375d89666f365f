#pragma once
// The desktop's conventions for every dialog and menu of the application, kept in one place as
// they show:
// - a dialog is no wider (and no taller) than its main window less a margin, and centred on it
//   (a frameless one, an overlay that covers the window, keeps its own geometry);
// - it is wide enough for its whole title, as far as the window allows;
// - "取消" is never its default button (Enter never cancels, and the confirming action keeps the
//   emphasis);
// - a context menu stays on its screen.
// Button boxes put the confirming action last, as the desktop does, through the application's
// style (see app_style.h).

class QWidget;

// Watches the whole application; once is enough, later calls do nothing.
void installDialogConventions();

// Applies the size and place rules to one dialog now (the watcher does it as a dialog shows).
void fitDialogToWindow(QWidget* dialog);

// The margin kept between a dialog and its main window's edges, on each side.
inline constexpr int kDialogWindowMargin = 12;
