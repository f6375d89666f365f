/*
 * Runs the file page's transfer flows as coroutines: uploading picked files, downloading one file
 * or a batch and handing the results to the share sheet, sending a file to a friend, and deleting
 * a file. Each flow builds its dialogs on the spot, awaits them or the ApiService, and reports the
 * outcome through the page's snack bars. After every await a flow checks its own QPointer and the
 * page's, and stops quietly once either is gone. Uploads and deletes that change the stored list
 * end by emitting reloadRequested; a saved batch download emits batchSaved.
 */
#include "pages/files/file_transfers.h"

#include "async/owned_wait.h"
#include "pages/files/file_entries.h"
#include "pages/files/file_icons.h"
#include "pages/page_context.h"
#include "platform/media_pickers.h"
#include "services/api/api_service.h"
#include "services/api_error.h"
#include "services/download_service.h"
#include "widgets/bottom_sheet.h"
#include "widgets/icons.h"
#include "widgets/page_owned.h"
#include "widgets/progress_dialog.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"

#include <QCoroSignal>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <memory>

namespace {

// The values are indices into the upload sheet's first three buttons (gallery, camera, files), so
// that order and this enum must stay aligned.
enum Source { kGallery, kCamera, kFiles };

// Picker and download failures read as they are; others as "Exception: ...".
QString failureText(const std::exception& e) {
    // Both error types carry text meant to be shown as is, so it is taken straight from what().
    if (dynamic_cast<const PickerError*>(&e) || dynamic_cast<const DownloadError*>(&e))
        return QString::fromUtf8(e.what());
    return errorDisplayText(e);
}

// Draws a 36×36 logical circle (72 device pixels at ratio 2) with the name's first character in
// white, for the friend list's icons.
QPixmap initialAvatar(const QString& name, const QColor& color) {
    QPixmap pixmap(72, 72);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0, 0, 36, 36));
    if (!name.isEmpty()) {
        QFont font = p.font();
        font.setPixelSize(16);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        // A name starting with a surrogate pair (an emoji, say) takes two UTF-16 units, so the
        // character is not cut in half; any other name takes one.
        const qsizetype step = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
        p.drawText(QRectF(0, 0, 36, 36), Qt::AlignCenter, name.left(step).toUpper());
    }
    return pixmap;
}

// Closed and gone once the coroutine is done with it, however it ends; a dialog that went with
// its window first is not touched. The guard is a QObject pointer: the coroutine may unwind from
// the dialog's destroyed signal, when the object is no longer a Dialog and a cast to it is wrong.
template <typename Dialog>
class DialogHolder {
public:
    explicit DialogHolder(Dialog* dialog) : dialog_(dialog), guard_(dialog) {}
    DialogHolder(const DialogHolder&) = delete;
    DialogHolder& operator=(const DialogHolder&) = delete;
    // deleteLater defers the deletion to the event loop, so the dialog is never destroyed in the
    // middle of its own signal emission.
    ~DialogHolder() {
        if (guard_) guard_->deleteLater();
    }
    // Reads null once the QObject is destroyed, so callers never get a dangling dialog.
    Dialog* get() const { return guard_ ? dialog_ : nullptr; }

private:
    Dialog* dialog_;
    QPointer<QObject> guard_;
};

// Lets callers write hold(new QDialog(...)) without naming the type; the return relies on
// guaranteed copy elision, since the holder cannot be copied.
template <typename Dialog>
DialogHolder<Dialog> hold(Dialog* dialog) {
    return DialogHolder<Dialog>(dialog);
}

}  // namespace

// The page is the QObject parent, so this object is destroyed with the page.
FileTransfers::FileTransfers(PageContext& context, QWidget* page, std::function<QColor()> themeColor)
    : QObject(page), context_(context), page_(page), themeColor_(std::move(themeColor)) {}

// Does nothing once page_ reads null, so a late message never goes to a closed page.
void FileTransfers::snack(const QString& text) {
    if (page_) context_.snackBars.showMessage(text);
}

// ---- upload ----

QCoro::Task<QList<PickedFile>> FileTransfers::pickFiles(int source) {
    ImagePicker& images = context_.imagePicker;
    FilePicker& files = context_.filePicker;
    QList<PickedFile> picked;
    if (source == kGallery) {
        picked = co_await images.pickMultiImage(ImagePickOptions{});
    } else if (source == kCamera) {
        if (std::optional<PickedFile> photo = co_await images.pickImage(ImageSource::kCamera, ImagePickOptions{}))
            picked << *photo;
    } else {
        picked = co_await files.pickFiles();
    }
    co_return picked;
}

// Yields the trimmed text on confirm, which may be empty, and nullopt when the dialog is skipped
// or closed another way.
QCoro::Task<std::optional<QString>> FileTransfers::askDescription() {
    auto dialog = hold(new QDialog(page_));
    QDialog* d = dialog.get();
    closeWithPage(d, page_);
    d->setObjectName(QStringLiteral("fileDescriptionDialog"));
    d->setWindowTitle(QStringLiteral("添加文件描述"));
    d->setModal(true);
    auto* layout = new QVBoxLayout(d);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("添加文件描述"), d);
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
    layout->addWidget(title);
    auto* text = new QLabel(QStringLiteral("为便于日后查找，建议为选中的文件添加描述"), d);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* field = new QPlainTextEdit(d);
    field->setObjectName(QStringLiteral("fileDescription"));
    field->setAccessibleName(QStringLiteral("文件描述"));
    field->setPlaceholderText(QStringLiteral("输入文件描述，便于日后查找"));
    field->setTabChangesFocus(true);
    // Three lines high; a longer text scrolls.
    field->setFixedHeight(field->fontMetrics().lineSpacing() * 3 + 16);
    field->setMinimumWidth(300);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(d);
    QPushButton* skip = buttons->addButton(QStringLiteral("跳过"), QDialogButtonBox::RejectRole);
    skip->setObjectName(QStringLiteral("fileDescriptionSkip"));
    QPushButton* confirm = buttons->addButton(QStringLiteral("确认"), QDialogButtonBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("fileDescriptionConfirm"));
    confirm->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    layout->addWidget(buttons);
    d->open();
    field->setFocus();
    // QDialog::finished carries the result code; the holder keeps the dialog, and so the field
    // read below, alive until the coroutine ends.
    const int result = co_await untilSignal(d, &QDialog::finished);
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return field->toPlainText().trimmed();
}

// Runs in three awaited stages (source sheet, picker, description) and then uploads the files one
// by one under a progress dialog; the description given applies to every file of the batch.
QCoro::Task<> FileTransfers::uploadFile() {
    QPointer self(this);
    if (!page_) co_return;
    ApiService& api = context_.api;
    SnackBarHost& snacks = context_.snackBars;
    QPointer page = page_;
    QList<PickedFile> picked;
    bool pickedFromPicker = false;
    QString description;
    // The picker's copies go once their upload ended, whether it went, failed or never started.
    ImagePicker& images = context_.imagePicker;
    // Runs when the coroutine ends by any path, including each early co_return and the catch
    // blocks.
    const auto releaseAll = qScopeGuard([&images, &picked, &pickedFromPicker] {
        if (pickedFromPicker)
            for (const PickedFile& file : std::as_const(picked)) images.release(file);
    });
    try {
        auto* sheetContent = new QWidget;
        sheetContent->setObjectName(QStringLiteral("fileUploadSheet"));
        auto* column = new QVBoxLayout(sheetContent);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(2);
        struct Choice {
            QString name;
            QString label;
            QIcon icon;
        };
        const QColor ink = ui_colors::kIconStrong;
        const Choice choices[] = {
            {QStringLiteral("uploadFromGallery"), QStringLiteral("从相册选择照片"),
             file_icons::forKind(file_entries::IconKind::kImage, ink)},
            {QStringLiteral("uploadFromCamera"), QStringLiteral("拍照"), icons::camera(ink)},
            {QStringLiteral("uploadFromFiles"), QStringLiteral("选择文件"), icons::fileDocument(ink)},
            {QStringLiteral("uploadCancel"), QStringLiteral("取消"), file_icons::cancel(ink)}};
        QList<QPushButton*> buttons;
        for (const Choice& choice : choices) {
            auto* button = new QPushButton(choice.icon, choice.label, sheetContent);
            button->setObjectName(choice.name);
            button->setAccessibleName(choice.label);
            button->setIconSize(QSize(24, 24));
            button->setFlat(true);
            button->setMinimumHeight(48);
            button->setCursor(Qt::PointingHandCursor);
            button->setStyleSheet(themedStyleSheet(
                QStringLiteral("QPushButton { text-align: left; padding: 0 16px; font-size: 15px; border: none;"
                               " border-radius: 8px; color: palette(text); }"
                               "QPushButton:hover { background: @sheetButtonHover; }")));
            column->addWidget(button);
            buttons << button;
        }
        auto* sheet = new BottomSheet(page_->window(), sheetContent);
        // The sheet covers the window but belongs to the page: it goes unanswered with it.
        closeWithPage(sheet, page_);
        // Buttons 0 to 2 finish with their index, which equals the Source value; button 3 (cancel)
        // finishes with an invalid QVariant, which the check below treats as no choice.
        for (int i = 0; i < 4; ++i)
            connect(buttons[i], &QPushButton::clicked, sheet,
                    [sheet, i] { sheet->finish(i < 3 ? QVariant(i) : QVariant()); });
        sheet->open();
        const QVariant chosen = co_await sheet->result();
        if (!self || !page || !chosen.isValid()) co_return;
        // Gallery and camera results come from the image picker, whose copies must be released;
        // files picked from disk are not.
        pickedFromPicker = chosen.toInt() != kFiles;
        picked = co_await pickFiles(chosen.toInt());
        if (!self || !page || picked.isEmpty()) co_return;
        // Skipping the description still uploads, with an empty description.
        description = (co_await askDescription()).value_or(QString());
        if (!self || !page) co_return;
    } catch (const std::exception& e) {
        if (page) snacks.showMessage(QStringLiteral("文件选择失败: ") + failureText(e));
        co_return;
    }

    // A const copy, captured by value in each file's release guard.
    const bool fromPicker = pickedFromPicker;
    const int total = int(picked.size());
    QPointer dialog(new ProgressDialog(page_, {}, true));
    closeWithPage(dialog, page_);
    if (auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("progressCancel")))
        cancel->setStyleSheet(themedStyleSheet(QStringLiteral("color: @danger;")));
    dialog->setStatus(QStringLiteral("准备上传 %1 个文件...").arg(total));
    dialog->setProgress(0);
    // Shared by the cancel handler and this coroutine; it is read only before each file starts, so
    // a file already uploading finishes. Cancelling during the 2nd of 3 files lets that file
    // complete, ends with done = 2 and reports two uploaded.
    auto cancelled = std::make_shared<bool>(false);
    connect(dialog.data(), &ProgressDialog::cancelRequested, dialog.data(), [cancelled, dialog] {
        *cancelled = true;
        if (dialog) dialog->finish();
    });
    dialog->open();
    int done = 0;
    try {
        for (int i = 0; i < total; ++i) {
            if (*cancelled) break;
            const PickedFile& file = picked.at(i);
            if (dialog) dialog->setStatus(QStringLiteral("正在上传 %1/%2: ").arg(i + 1).arg(total) + file.name);
            // done is captured by value, so it is the count of files finished before this one.
            // With 4 files, 1 done and half of the second sent, the bar shows (1 + 0.5) / 4 =
            // 0.375.
            const auto progress = [dialog, done, total](qint64 sent, qint64 size) {
                if (dialog && size > 0) dialog->setProgress((done + double(sent) / double(size)) / total);
            };
            const QString path = file.path;
            // Releases this file's picker copy as soon as its upload ends, whether it succeeded or
            // threw.
            const auto released = qScopeGuard([&images, file, fromPicker] {
                if (fromPicker) images.release(file);
            });
            co_await api.uploadFile(path, description, progress);
            ++done;
            if (dialog) dialog->setProgress(double(done) / total);
        }
    } catch (const std::exception& e) {
        if (dialog) dialog->finish();
        if (page) snacks.showMessage(QStringLiteral("上传失败: ") + failureText(e));
        co_return;
    }
    if (dialog) dialog->finish();
    if (!self || !page) co_return;
    snacks.showMessage(
        (*cancelled ? QStringLiteral("上传已取消，已上传 %1 个文件") : QStringLiteral("成功上传 %1 个文件")).arg(done));
    // Emitted only after the loop ends without an error, cancelled or not.
    Q_EMIT reloadRequested();
}

// ---- downloads ----

QCoro::Task<> FileTransfers::downloadFile(qint64 id, QString name) {
    QPointer self(this);
    QPointer page = page_;
    if (!page) co_return;
    ShareSheet& share = context_.share;
    QPointer<ProgressDialog> dialog;
    try {
        // Thrown as a DownloadError so failureText shows its text as is.
        if (!context_.api.token()) throw DownloadError(QStringLiteral("未登录"));
        dialog = new ProgressDialog(page_);
        closeWithPage(dialog, page_);
        dialog->setStatus(QStringLiteral("正在下载..."));
        dialog->setProgress(0);
        dialog->open();
        const auto progress = [dialog](qint64 received, qint64 total) {
            if (dialog && total > 0) dialog->setProgress(double(received) / double(total));
        };
        const QString path = co_await context_.downloads.downloadStoredFile(id, name, progress);
        if (dialog) dialog->finish();
        if (!page) co_return;
        const QString text = QStringLiteral("保存文件: ") + name;
        const bool saved = co_await share.shareFile(path, text);
        if (saved && page) context_.snackBars.showMessage(QStringLiteral("文件已保存"));
    } catch (const std::exception& e) {
        if (dialog) dialog->finish();
        if (page) context_.snackBars.showMessage(QStringLiteral("下载失败: ") + failureText(e));
    }
}

// Gives each entry of a batch a target name that no earlier entry uses, ignoring case. "a.txt",
// "A.txt", "a.txt" become "a.txt", "A (2).txt" and "a (3).txt". An entry without an id counts as
// id 0 for its fallback name.
QStringList FileTransfers::batchNames(const Json& batch) {
    QStringList names;
    QSet<QString> taken;
    for (const Json& entry : batch) {
        const QString id = QString::number(file_entries::id(entry).value_or(0));
        const QString wanted =
            DownloadService::cleanFileName(file_entries::name(entry, QStringLiteral("file_") + id), id);
        QString name = wanted;
        // dot > 0 keeps a leading dot as part of the stem: ".profile" becomes ".profile (2)", not
        // " (2).profile".
        const qsizetype dot = wanted.lastIndexOf(QLatin1Char('.'));
        const QString stem = dot > 0 ? wanted.left(dot) : wanted;
        const QString extension = dot > 0 ? wanted.mid(dot) : QString();
        for (int n = 2; taken.contains(name.toLower()); ++n) name = stem + QStringLiteral(" (%1)").arg(n) + extension;
        taken.insert(name.toLower());
        names << name;
    }
    return names;
}

// Downloads the entries one after another, then hands all saved paths to the share sheet at once.
// Any failure ends the whole batch; files already downloaded are not offered for saving.
QCoro::Task<> FileTransfers::downloadSelectedFiles(Json batch) {
    QPointer self(this);
    QPointer page = page_;
    if (!page || !batch.is_array() || batch.empty()) co_return;
    ShareSheet& share = context_.share;
    DownloadService& downloads = context_.downloads;
    QPointer<ProgressDialog> dialog;
    try {
        if (!context_.api.token()) throw DownloadError(QStringLiteral("未登录"));
        const int total = int(batch.size());
        // Computed up front so the names are unique across the batch; the status line below still
        // shows each entry's own name.
        const QStringList names = batchNames(batch);
        dialog = new ProgressDialog(page_);
        closeWithPage(dialog, page_);
        dialog->setStatus(QStringLiteral("准备下载 %1 个文件...").arg(total));
        dialog->setProgress(0);
        dialog->open();
        QStringList paths;
        int done = 0;
        for (int i = 0; i < total; ++i) {
            const Json& entry = batch.at(size_t(i));
            const QString name = file_entries::name(
                entry, QStringLiteral("file_") + QString::number(file_entries::id(entry).value_or(0)));
            if (dialog) dialog->setStatus(QStringLiteral("正在下载 %1/%2: ").arg(i + 1).arg(total) + name);
            // Same overall fraction as uploads: finished files plus the share of the current one,
            // divided by the batch size.
            const auto progress = [dialog, done, total](qint64 received, qint64 size) {
                if (dialog && size > 0) dialog->setProgress((done + double(received) / double(size)) / total);
            };
            const qint64 id = file_entries::id(entry).value_or(0);
            const QString target = names.at(i);
            paths << co_await downloads.downloadStoredFile(id, target, progress);
            ++done;
            if (dialog) dialog->setProgress(double(done) / total);
        }
        if (dialog) dialog->finish();
        if (!page) co_return;
        const QString text = QStringLiteral("保存 %1 个文件").arg(done);
        const bool saved = co_await share.shareFiles(paths, text);
        if (saved && page) {
            // An empty folder leaves the message without a location.
            const QString folder = share.savedFolder();
            context_.snackBars.showMessage(
                QStringLiteral("成功下载 %1 个文件").arg(done) +
                (folder.isEmpty() ? QString() : QStringLiteral("，已保存到 ") + QDir::toNativeSeparators(folder)));
            if (self) Q_EMIT batchSaved();
        }
    } catch (const std::exception& e) {
        if (dialog) dialog->finish();
        if (page) context_.snackBars.showMessage(QStringLiteral("下载失败: ") + failureText(e));
    }
}

// ---- share with a friend ----

QCoro::Task<std::optional<QPair<qint64, QString>>> FileTransfers::chooseFriend(Json friends) {
    auto dialog = hold(new QDialog(page_));
    QDialog* d = dialog.get();
    closeWithPage(d, page_);
    d->setObjectName(QStringLiteral("friendChooser"));
    d->setWindowTitle(QStringLiteral("选择好友"));
    d->setModal(true);
    d->setMinimumSize(320, 360);
    auto* layout = new QVBoxLayout(d);
    layout->setContentsMargins(20, 18, 20, 14);
    auto* title = new QLabel(QStringLiteral("选择好友"), d);
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
    layout->addWidget(title);
    auto* list = new QListWidget(d);
    list->setObjectName(QStringLiteral("friendChooserList"));
    list->setAccessibleName(QStringLiteral("好友"));
    list->setIconSize(QSize(36, 36));
    list->setSpacing(2);
    const QColor color = themeColor_();
    QList<QPair<qint64, QString>> choices;
    int unreadable = 0;
    for (const Json& entry : friends) {
        if (!entry.is_object()) continue;
        std::optional<qint64> id = json::lenientId(entry, "friend_id");
        if (!id) id = json::lenientId(entry, "id");
        const QString name = json::lenientString(entry, "friend_username")
                                 .value_or(json::lenientString(entry, "username", QStringLiteral("未知用户")));
        // The shown name is capped at 200 characters; the full name is kept for the result.
        auto* item = new QListWidgetItem(QIcon(initialAvatar(name, color)), name.left(200), list);
        item->setSizeHint(QSize(0, 48));
        if (!id) {
            // Listed, so no friend goes missing without a word, but there is no one to send to.
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
            item->setToolTip(QStringLiteral("此好友的ID无法读取，不能分享"));
            ++unreadable;
        }
        // Every listed friend gets an entry here, even an unreadable one (id -1), so list rows and
        // choices share their indices.
        choices.append({id.value_or(-1), id ? name : QString()});
    }
    layout->addWidget(list, 1);
    if (unreadable > 0) {
        auto* note = new QLabel(QStringLiteral("有 %1 位好友的ID无法读取，不能分享给他们").arg(unreadable), d);
        note->setObjectName(QStringLiteral("friendChooserUnreadable"));
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    auto* buttons = new QDialogButtonBox(d);
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("friendChooserCancel"));
    connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    layout->addWidget(buttons);
    int chosen = -1;
    // Activation covers the keyboard; the click handler below accepts on a single click.
    connect(list, &QListWidget::itemActivated, d, [d, list, &chosen](QListWidgetItem* item) {
        chosen = list->row(item);
        d->accept();
    });
    connect(list, &QListWidget::itemClicked, d, [d, list, &chosen](QListWidgetItem* item) {
        chosen = list->row(item);
        d->accept();
    });
    d->open();
    const int result = co_await untilSignal(d, &QDialog::finished);
    // Rejects a cancel, an index outside the choices and an entry without an id.
    if (result != QDialog::Accepted || chosen < 0 || chosen >= choices.size() || choices.at(chosen).first < 0)
        co_return std::nullopt;
    co_return choices.at(chosen);
}

// Loads the friend list, lets the user pick a friend, and sends a private message naming the file,
// tagged "image" or "file" by the entry's kind, with the file's id if it has one.
QCoro::Task<> FileTransfers::shareFile(Json entry) {
    QPointer self(this);
    QPointer page = page_;
    if (!page) co_return;
    ApiService& api = context_.api;
    SnackBarHost& snacks = context_.snackBars;
    try {
        const Json friends = co_await api.getFriendsList();
        if (!self || !page) co_return;
        // A reply that is not an array is treated as having no friends.
        if (!friends.is_array() || friends.empty()) {
            snacks.showMessage(QStringLiteral("您还没有好友，无法分享文件"));
            co_return;
        }
        const std::optional<QPair<qint64, QString>> chosen = co_await chooseFriend(friends);
        if (!self || !page || !chosen) co_return;
        const QString content = QStringLiteral("分享了文件: ") + file_entries::name(entry, QStringLiteral("文件"));
        const QString type = file_entries::isImage(entry) ? QStringLiteral("image") : QStringLiteral("file");
        const std::optional<qint64> fileId = file_entries::id(entry);
        const qint64 receiver = chosen->first;
        co_await api.sendPrivateMessage(content, receiver, fileId, type);
        if (page) snacks.showMessage(QStringLiteral("已分享给 ") + chosen->second);
    } catch (const std::exception& e) {
        if (page) snacks.showMessage(QStringLiteral("分享失败: ") + failureText(e));
    }
}

// ---- delete ----

QCoro::Task<bool> FileTransfers::confirmDelete(QString name) {
    auto dialog = hold(new QDialog(page_));
    QDialog* d = dialog.get();
    closeWithPage(d, page_);
    d->setObjectName(QStringLiteral("fileDeleteDialog"));
    d->setWindowTitle(QStringLiteral("确认删除"));
    d->setModal(true);
    auto* layout = new QVBoxLayout(d);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("确认删除"), d);
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
    layout->addWidget(title);
    // The name is cut to 300 characters, and the label is set to plain text so markup in a file
    // name shows as typed.
    auto* text = new QLabel(QStringLiteral("确定要删除文件 \"") + name.left(300) + QStringLiteral("\" 吗？"), d);
    text->setObjectName(QStringLiteral("fileDeleteText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setMinimumWidth(280);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(d);
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("fileDeleteCancel"));
    QPushButton* remove = buttons->addButton(QStringLiteral("删除"), QDialogButtonBox::AcceptRole);
    remove->setObjectName(QStringLiteral("fileDeleteConfirm"));
    remove->setStyleSheet(themedStyleSheet(QStringLiteral("color: @danger;")));
    connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    layout->addWidget(buttons);
    d->open();
    const int result = co_await untilSignal(d, &QDialog::finished);
    co_return result == QDialog::Accepted;
}

// Confirmation comes first and outside the try, so only the API call's failure is reported; a
// successful delete asks the page to reload its list.
QCoro::Task<> FileTransfers::deleteFile(qint64 id, QString name) {
    QPointer self(this);
    QPointer page = page_;
    if (!page) co_return;
    ApiService& api = context_.api;
    SnackBarHost& snacks = context_.snackBars;
    const bool yes = co_await confirmDelete(name);
    if (!yes || !self || !page) co_return;
    try {
        co_await api.deleteFile(id);
        if (!self || !page) co_return;
        snacks.showMessage(QStringLiteral("删除成功"));
        Q_EMIT reloadRequested();
    } catch (const std::exception& e) {
        if (page) snacks.showMessage(QStringLiteral("删除失败: ") + failureText(e));
    }
}
