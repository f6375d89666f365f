#pragma once
// A dialog, sheet or menu that belongs to a page: it closes (rejected, unanswered) and goes when
// the page is destroyed or leaves the navigator, even when its parent is the window. Whoever
// awaits it resumes as for a rejected dialog and must check its page still exists.

class QWidget;

void closeWithPage(QWidget* dialogOrSheet, QWidget* page);
