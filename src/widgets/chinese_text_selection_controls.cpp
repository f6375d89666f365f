/*
 * Gives line edits, text edits and plain text edits a Chinese context menu. install switches the
 * field to a custom context menu and routes each request to showMenuFor. showMenuFor asks
 * createMenu for a menu built from the field's current state and pops it up. Each action appears
 * only when its edit can be done, and it calls the field's own cut, copy, paste or selectAll.
 */
#include "widgets/chinese_text_selection_controls.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

struct EditState {
    bool canCut = false;
    bool canCopy = false;
    bool canPaste = false;
    bool canSelectAll = false;
};

bool clipboardHasText() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasText() && !data->text().isEmpty();
}

// Masked echo modes get neither cut nor copy. Paste needs an editable field and non-empty
// clipboard text; select-all needs any text.
EditState stateOf(const QLineEdit* field) {
    // A masked field never hands its text to the clipboard.
    const bool masked = field->echoMode() != QLineEdit::Normal;
    const bool selected = field->hasSelectedText();
    return {selected && !masked && !field->isReadOnly(), selected && !masked,
            !field->isReadOnly() && clipboardHasText(), !field->text().isEmpty()};
}

template <typename Edit>
EditState stateOfDocument(const Edit* field) {
    const bool selected = field->textCursor().hasSelection();
    // Document-based edits leave the paste test to the widget's own canPaste.
    return {selected && !field->isReadOnly(), selected, !field->isReadOnly() && field->canPaste(),
            !field->document()->isEmpty()};
}

template <typename Field>
QMenu* buildMenu(Field* field, const EditState& state, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("chineseEditMenu"));
    // Disabled actions are left out rather than greyed. The field is the connection's context, so
    // an action triggered after the field is gone does nothing.
    const auto add = [&](bool enabled, const QString& label, const char* name, auto run) {
        if (!enabled) return;
        QAction* action = menu->addAction(label);
        action->setObjectName(QLatin1String(name));
        QObject::connect(action, &QAction::triggered, field, [field, run] { run(field); });
    };
    add(state.canCut, QStringLiteral("剪切"), "editCut", [](Field* f) { f->cut(); });
    add(state.canCopy, QStringLiteral("复制"), "editCopy", [](Field* f) { f->copy(); });
    add(state.canPaste, QStringLiteral("粘贴"), "editPaste", [](Field* f) { f->paste(); });
    add(state.canSelectAll, QStringLiteral("全选"), "editSelectAll", [](Field* f) { f->selectAll(); });
    return menu;
}

void showMenuFor(QWidget* field, const QPoint& localPos) {
    QMenu* menu = ChineseTextSelectionControls::createMenu(field, field);
    if (!menu) return;
    // A menu with no actions, such as on an empty read-only field, is deleted instead of shown.
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    // The popup deletes itself on close, which frees the menu built for each request.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(field->mapToGlobal(localPos));
}

template <typename Field>
void installOn(Field* field) {
    // With a custom policy, Qt's default menu is not shown, and customContextMenuRequested fires
    // instead.
    field->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(field, &QWidget::customContextMenuRequested, field,
                     [field](const QPoint& pos) { showMenuFor(field, pos); });
}

}  // namespace

void ChineseTextSelectionControls::install(QLineEdit* field) { installOn(field); }
void ChineseTextSelectionControls::install(QTextEdit* field) { installOn(field); }
void ChineseTextSelectionControls::install(QPlainTextEdit* field) { installOn(field); }

QMenu* ChineseTextSelectionControls::createMenu(QWidget* field, QWidget* parent) {
    // The casts try each supported type in turn; any other widget gets nullptr, which showMenuFor
    // skips.
    if (auto* line = qobject_cast<QLineEdit*>(field)) return buildMenu(line, stateOf(line), parent);
    if (auto* text = qobject_cast<QTextEdit*>(field)) return buildMenu(text, stateOfDocument(text), parent);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) return buildMenu(plain, stateOfDocument(plain), parent);
    return nullptr;
}
