#pragma once
// The edit menu of the application's text fields, with Chinese labels: "剪切", "复制", "粘贴",
// "全选", each present only while its action can be done. Selection handling stays Qt's own.

class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QTextEdit;
class QWidget;

class ChineseTextSelectionControls {
public:
    // Replaces the field's context menu by the Chinese one.
    static void install(QLineEdit* field);
    static void install(QTextEdit* field);
    static void install(QPlainTextEdit* field);

    // The menu for the field's current state; the caller owns it. Null for another widget type.
    static QMenu* createMenu(QWidget* field, QWidget* parent = nullptr);
};
