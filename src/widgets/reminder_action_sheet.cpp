/*
 * Builds the content of a reminder's bottom sheet and runs its answer. ReminderActionSheetContent
 * reads the record into a header card with three answer buttons, showing the creator for a
 * friend's reminder, the content and the time. A second card holds the dismiss button, and each
 * button emits answered with its result text. showReminderActionSheet places that content on a
 * BottomSheet and routes answered into the sheet's finish. It then waits for the result and hands
 * it to runHandler, which picks one of the handlers.
 */
#include "widgets/reminder_action_sheet.h"

#include "async/async.h"
#include "models/display_text.h"
#include "services/reminders/reminder_presentation.h"
#include "widgets/bottom_sheet.h"
#include "widgets/theme.h"

#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace reminder_presentation;

namespace {

QLabel* centredLabel(const QString& text, const QString& name, QWidget* parent) {
    // Plain text with word wrap, so a record's text is never read as markup and long text breaks
    // over lines.
    auto* label = new QLabel(cappedForDisplay(text), parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("reminderSheetDivider"));
    // One pixel high; its colour comes from the divider rule of the style sheet set in the
    // constructor.
    line->setFixedHeight(1);
    return line;
}

// Runs the handler of a result text: anything but the three answers is a dismissal.
void runHandler(const ReminderSheetHandlers& handlers, const QVariant& result) {
    const QString answer = result.toString();
    // The reference binds to one member of handlers, so nothing is copied; a result that is not
    // text, such as an empty QVariant, gives an empty string and picks dismiss.
    const std::function<void()>& handler = answer == QLatin1String("complete")          ? handlers.complete
                                           : answer == QLatin1String("snooze_1h")       ? handlers.snoozeOneHour
                                           : answer == QLatin1String("snooze_tomorrow") ? handlers.snoozeTomorrow
                                                                                        : handlers.dismiss;
    // An answer without a handler does nothing.
    if (handler) handler();
}

}  // namespace

ReminderActionSheetContent::ReminderActionSheetContent(const Json& record, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("reminderActionSheet"));
    // A window colour with lightness under 128 of 255 selects the dark colours.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    const QString card = dark ? cssColor(ui_colors::kSheetCardDark) : QStringLiteral("white");
    const QString text = dark ? QStringLiteral("white") : cssColor(ui_colors::kSheetText);
    const QString secondary = dark ? cssColor(ui_colors::kSheetSecondaryDark) : cssColor(ui_colors::kSheetSecondary);
    const QString line = dark ? cssColor(ui_colors::kSheetLineDark) : cssColor(ui_colors::kSheetLine);
    setStyleSheet(
        themedStyleSheet(QStringLiteral("QWidget#reminderSheetCard { background: %1; border-radius: 14px; }"
                                        "QFrame#reminderSheetDivider { background: %4; }"
                                        "#reminderSheetCard QPushButton { border: none; background: transparent;"
                                        " min-height: 56px; max-height: 56px; font-size: 17px; color: %2; }"
                                        "#reminderSheetCard QPushButton:hover { background: @sheetButtonHover; }"
                                        "#reminderSheetCreator, #reminderSheetTime { color: %3; font-size: 13px; }"
                                        "#reminderSheetContent { color: %2; font-size: 19px; font-weight: 600; }"))
            .arg(card, text, secondary, line));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 0, 10, 10);
    outer->setSpacing(8);
    const auto makeCard = [this, outer] {
        auto* widget = new QWidget(this);
        widget->setObjectName(QStringLiteral("reminderSheetCard"));
        // A plain QWidget paints its style-sheet background and rounded corners only with this
        // attribute.
        widget->setAttribute(Qt::WA_StyledBackground);
        auto* layout = new QVBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        outer->addWidget(widget);
        return std::pair{widget, layout};
    };
    const auto addButton = [this](QWidget* card, QVBoxLayout* layout, const QString& label, const QString& result,
                                  const QColor& color, int weight) {
        auto* button = new QPushButton(label, card);
        // For example, the result snooze_1h gives the name reminderSheet_snooze_1h.
        button->setObjectName(QStringLiteral("reminderSheet_") + result);
        button->setAccessibleName(label);
        button->setCursor(Qt::PointingHandCursor);
        // Without a colour, the button keeps the text colour of the card's button rule.
        if (color.isValid())
            button->setStyleSheet(QStringLiteral("color: %1; font-weight: %2;").arg(color.name()).arg(weight));
        else
            button->setStyleSheet(QStringLiteral("font-weight: %1;").arg(weight));
        // result is captured by value, since the lambda outlives this call.
        connect(button, &QPushButton::clicked, this, [this, result] { Q_EMIT answered(result); });
        layout->addWidget(button);
    };

    auto [first, firstLayout] = makeCard();
    auto* header = new QVBoxLayout;
    header->setContentsMargins(20, 18, 20, 16);
    header->setSpacing(6);
    // A creator that is missing or not a string gives an empty name, which hides the creator line.
    const QString creator = json::has(record, "creator_name") && record.at("creator_name").is_string()
                                ? json::text(record.at("creator_name"))
                                : QString();
    // Only the number 1 marks a friend's reminder here.
    const bool fromFriend = json::has(record, "is_friend_reminder") && record.at("is_friend_reminder") == Json(1);
    if (fromFriend && !creator.isEmpty())
        header->addWidget(centredLabel(QStringLiteral("来自 ") + creator + QStringLiteral(" 的提醒"),
                                       QStringLiteral("reminderSheetCreator"), first));
    QString content = textOf(record, "content");
    // Even an empty content shows a line, so the header is never blank.
    if (content.isEmpty()) content = QStringLiteral("您有一个新提醒");
    header->addWidget(centredLabel(content, QStringLiteral("reminderSheetContent"), first));
    const QString time = sheetTimeLine(record);
    // An empty time line is left out.
    if (!time.isEmpty()) header->addWidget(centredLabel(time, QStringLiteral("reminderSheetTime"), first));
    firstLayout->addLayout(header);
    firstLayout->addWidget(divider(first));
    addButton(first, firstLayout, QStringLiteral("知道了"), QStringLiteral("complete"), ui_colors::kSheetAccent, 600);
    firstLayout->addWidget(divider(first));
    addButton(first, firstLayout, QStringLiteral("1小时后提醒"), QStringLiteral("snooze_1h"), QColor(), 400);
    firstLayout->addWidget(divider(first));
    addButton(first, firstLayout, QStringLiteral("明天同一时间提醒"), QStringLiteral("snooze_tomorrow"), QColor(), 400);

    // The second card stands apart from the answers above, separated by the outer layout's 8-pixel
    // gap.
    auto [second, secondLayout] = makeCard();
    addButton(second, secondLayout, QStringLiteral("关闭"), QStringLiteral("dismiss"), ui_colors::kSheetAccent, 700);
}

// handlers and record are taken by value so that they live in the coroutine frame across the wait.
QCoro::Task<> showReminderActionSheet(QWidget* window, ReminderSheetHandlers handlers, Json record) {
    auto* content = new ReminderActionSheetContent(record);
    auto* sheet = new BottomSheet(window, content, {.transparent = true});
    QObject::connect(content, &ReminderActionSheetContent::answered, sheet,
                     [sheet](const QString& result) { sheet->finish(result); });
    sheet->open();
    // Tracks the window across the wait, since it may be destroyed while the sheet is open.
    QPointer<QWidget> host(window);
    const QVariant result = co_await sheet->result();
    // A window that went away took the sheet with it: nobody answered, nothing is done.
    if (host) runHandler(handlers, result);
}
