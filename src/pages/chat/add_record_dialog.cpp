/*
 * Builds the dialog for one new entry: two mutually exclusive mark boxes, a text field capped at
 * add_record::kMaxLength with a live counter, a microphone button, and OK and Cancel. Dictation
 * runs through a DictationController over the lent speech service and reports its errors on the
 * dialog's own snack bar host. Recognized text replaces the field's content, and each change of
 * listening state redraws the microphone. done ends the dialog's dictation however it closes.
 * askForRecordText opens the dialog without blocking, awaits finished, and turns the field and
 * marks into the text the caller stores, or nullopt on cancel.
 */
#include "pages/chat/add_record_dialog.h"

#include "async/async.h"
#include "async/owned_wait.h"
#include "services/speech_service.h"
#include "widgets/chinese_text_selection_controls.h"
#include "widgets/dictation_controller.h"
#include "widgets/icons.h"
#include "widgets/page_owned.h"
#include "widgets/snack_bar_host.h"
#include "widgets/text_limit.h"
#include "widgets/theme.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

namespace add_record {

// Example with urgent ticked and the field holding " 重要 买菜 ": it trims to "重要 买菜", the leading 重要
// is stripped, leaving "买菜", and the result is "紧急 买菜".
QString buildSubmittedText(const QString& typed, bool urgent, bool important) {
    const QString text = typed.trimmed();
    // Text that is all blanks yields an empty string even when a mark is ticked.
    if (text.isEmpty()) return {};
    if (!urgent && !important) return text;
    QString rest = text;
    // At most one leading mark is stripped, and only once: "紧急重要事" with important ticked becomes
    // "重要 重要事".
    for (const QString& mark : {QStringLiteral("紧急"), QStringLiteral("重要")}) {
        if (rest.startsWith(mark)) {
            rest.remove(0, mark.size());
            break;
        }
    }
    rest = rest.trimmed();
    // If both flags are set, urgent wins. The outer trim drops the trailing blank when nothing
    // follows the mark, so a field holding only "紧急" with urgent ticked yields "紧急".
    return ((urgent ? QStringLiteral("紧急 ") : QStringLiteral("重要 ")) + rest).trimmed();
}

}  // namespace add_record

namespace {

// How long dictation errors stay up; handed to the controller as the first part of its look below.
constexpr auto kErrorDuration = std::chrono::seconds(3);

// A half of the marks row: a tap anywhere on it ticks or unticks the box.
class MarkBox : public QCheckBox {
public:
    MarkBox(const QString& text, const QColor& color, QWidget* parent) : QCheckBox(text, parent) {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        QPalette colors = palette();
        colors.setColor(QPalette::WindowText, color);
        colors.setColor(QPalette::Text, color);
        colors.setColor(QPalette::Highlight, color);
        setPalette(colors);
        setStyleSheet(QStringLiteral("QCheckBox { color: %1; font-size: 15px; padding: 6px 0; }").arg(cssColor(color)));
    }

protected:
    // Any point inside the widget counts as a hit, not only the indicator and the label; with the
    // Expanding policy, this makes the whole half of the row respond to a tap.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// Ticking one mark unticks the other; a ticked one unticks on a tap.
void makeExclusive(QCheckBox* one, QCheckBox* other) {
    // The connection lives in other's context, so it goes away with that box. Unticking other
    // emits its toggled(false), which the reverse connection ignores, so the pair never loops.
    QObject::connect(one, &QCheckBox::toggled, other, [other](bool ticked) {
        if (ticked) other->setChecked(false);
    });
}

}  // namespace

AddRecordDialog::AddRecordDialog(QString category, SpeechService& speech, Clock& clock, QWidget* parent)
    : QDialog(parent), category_(std::move(category)) {
    setObjectName(QStringLiteral("addRecordDialog"));
    setWindowTitle(QStringLiteral("添加") + category_);
    setAccessibleName(windowTitle());
    resize(400, 320);
    auto* layout = new QVBoxLayout(this);

    auto* title = new QLabel(windowTitle(), this);
    title->setObjectName(QStringLiteral("addRecordTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    layout->addWidget(title);

    auto* marks = new QHBoxLayout;
    urgent_ = new MarkBox(QStringLiteral("紧急"), ui_colors::kDanger, this);
    urgent_->setObjectName(QStringLiteral("addRecordUrgent"));
    urgent_->setAccessibleName(urgent_->text());
    important_ = new MarkBox(QStringLiteral("重要"), ui_colors::kWarning, this);
    important_->setObjectName(QStringLiteral("addRecordImportant"));
    important_->setAccessibleName(important_->text());
    // Both directions are needed: each call only makes the first box clear the second.
    makeExclusive(urgent_, important_);
    makeExclusive(important_, urgent_);
    marks->addWidget(urgent_, 1);
    marks->addWidget(important_, 1);
    layout->addLayout(marks);

    auto* row = new QHBoxLayout;
    field_ = new QPlainTextEdit(this);
    field_->setObjectName(QStringLiteral("addRecordField"));
    field_->setAccessibleName(QStringLiteral("内容"));
    field_->setPlaceholderText(QStringLiteral("请输入") + category_ + QStringLiteral("内容（最多5000字）"));
    field_->setTabChangesFocus(true);
    // Up to five lines show; more scroll.
    const int lines = fontMetrics().lineSpacing() * 5;
    field_->setMinimumHeight(fontMetrics().lineSpacing() * 3);
    // The field shows three to five lines. For example, with 20px line spacing, a 4px document
    // margin and a 1px frame, the minimum height is 60 and the maximum is 100 + 8 + 2 = 110.
    field_->setMaximumHeight(lines + int(2 * field_->document()->documentMargin()) + 2 * field_->frameWidth());
    ChineseTextSelectionControls::install(field_);
    row->addWidget(field_, 1);
    microphone_ = new QToolButton(this);
    microphone_->setObjectName(QStringLiteral("addRecordMicrophone"));
    microphone_->setAutoRaise(true);
    microphone_->setIconSize(QSize(24, 24));
    microphone_->setCursor(Qt::PointingHandCursor);
    row->addWidget(microphone_, 0, Qt::AlignBottom);
    layout->addLayout(row);

    auto* counter = new QLabel(this);
    counter->setObjectName(QStringLiteral("addRecordCounter"));
    counter->setAlignment(Qt::AlignRight);
    counter->setStyleSheet(themedStyleSheet(QStringLiteral("color: @hint;")));
    layout->addWidget(counter);
    // The counter is driven by limitTextLength, which caps the field at the same limit the
    // placeholder names.
    limitTextLength(field_, add_record::kMaxLength, counter);
    layout->addStretch(1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("addRecordCancel"));
    cancel->setAccessibleName(cancel->text());
    // Cancel does not become the default button when it takes focus, so Enter keeps going to the
    // confirm button.
    cancel->setAutoDefault(false);
    QPushButton* confirm = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("addRecordConfirm"));
    confirm->setAccessibleName(confirm->text());
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);

    // The dialog is a window of its own: its errors show over it, not under it on the page.
    snackBars_ = new SnackBarHost(this, clock);
    DictationController::Logs logs;
    logs.stale = QStringLiteral("⚠️ [AddRecordDialog] 忽略旧会话结果: ");
    DictationController::LentLook look{kErrorDuration, SnackBarHost::Tone::kError,
                                       QStringLiteral("🎤 [AddRecordDialog] 开始语音识别"),
                                       QStringLiteral("🛑 [AddRecordDialog] 停止语音识别")};
    // The controller is made after snackBars_ because it takes the host by reference; it is a
    // child of the dialog and is destroyed with it.
    dictation_ = new DictationController(speech, *snackBars_, std::move(logs), std::move(look), this);
    // setPlainText replaces the whole field, so anything typed before a recognition result arrives
    // is overwritten.
    connect(dictation_, &DictationController::recognized, field_, &QPlainTextEdit::setPlainText);
    connect(dictation_, &DictationController::listeningChanged, this, &AddRecordDialog::showListening);
    // A click handler cannot await, so the toggle coroutine is started and left to run on its own.
    connect(microphone_, &QToolButton::clicked, this, [this] { fireAndForget(toggleSpeechRecognition()); });
    // The chat page that lent its speech service is gone: so is what it asked for.
    connect(&speech, &QObject::destroyed, this, &QDialog::reject);
    // Sets the idle icon, tip and property before any listening signal arrives.
    showListening(false);
    field_->setFocus();
}

AddRecordDialog::~AddRecordDialog() = default;

bool AddRecordDialog::isListening() const { return dictation_->isListening(); }
bool AddRecordDialog::isUrgent() const { return urgent_->isChecked(); }
bool AddRecordDialog::isImportant() const { return important_->isChecked(); }

QString AddRecordDialog::submittedText() const {
    return add_record::buildSubmittedText(field_->toPlainText(), isUrgent(), isImportant());
}

QCoro::Task<> AddRecordDialog::toggleSpeechRecognition() { return dictation_->toggle(); }

void AddRecordDialog::done(int result) {
    // However the dialog closes, its own run ends; the chat page's run is left alone.
    dictation_->abandon();
    // accept and reject both reach QDialog through done, so the abandon above covers every way of
    // closing, including the reject sent when the speech service is destroyed.
    QDialog::done(result);
}

void AddRecordDialog::showListening(bool listening) {
    microphone_->setIcon(icons::microphone(listening ? ui_colors::kAlert : ui_colors::kHint, listening));
    const QString tip = listening ? QStringLiteral("停止录音") : QStringLiteral("开始录音");
    microphone_->setToolTip(tip);
    microphone_->setAccessibleName(tip);
    microphone_->setProperty("listening", listening);
}

QCoro::Task<std::optional<QString>> askForRecordText(QWidget* window, QString category, SpeechService& speech,
                                                     Clock& clock) {
    QPointer dialog(new AddRecordDialog(std::move(category), speech, clock, window));
    // `window` is what asked (a list in a bubble): the dialog goes with its page.
    closeWithPage(dialog, window);
    dialog->open();
    // A dialog destroyed with its window ends this wait with OwnerGone.
    const int result = co_await untilSignal(dialog.data(), &QDialog::finished);
    // The text is taken while the dialog still exists, since deleteLater only schedules its
    // destruction. The text is computed even on cancel and then dropped.
    const QString text = dialog->submittedText();
    dialog->deleteLater();
    // Any result other than Accepted yields nullopt, including a reject caused by the speech
    // service going away.
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return text;
}
