/*
 * Builds the file store page and keeps it in step with the server. The constructor lays out the
 * app bar and a two-page stack. The first page is a spinner. The second is a scrolled column of
 * statistic cards, the search field with the upload button, the category chips, an empty notice
 * and the FileRowList. loadData fetches the files and statistics, keeps the positions that pass
 * the chips and search, and hands both to the rows' model; typing or a chip only recomputes those
 * positions. Selection and theme live in rowState_, which the rows read when painting, so each
 * change to it is followed by a restyle.
 */
#include "pages/files/file_manager_page.h"

#include "async/async.h"
#include "pages/files/file_entries.h"
#include "pages/files/file_icons.h"
#include "pages/files/file_transfers.h"
#include "pages/files/image_viewer_page.h"
#include "pages/page_context.h"
#include "pages/user_theme.h"
#include "services/api/api_service.h"
#include "services/api_error.h"
#include "services/log_service.h"
#include "widgets/app_bar.h"
#include "widgets/chat_icons.h"
#include "widgets/contrast.h"
#include "widgets/icons.h"
#include "widgets/navigator.h"
#include "widgets/progress_ring.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using namespace std::chrono_literals;

// Deep enough that the cards' white text reads on them (4.5:1).
const QColor kPink = QColor(0xC2, 0x18, 0x5B);
const QColor kBlue = QColor(0x19, 0x76, 0xD2);
const QColor kGreen = QColor(0x2E, 0x7D, 0x32);

// Makes one of the app bar's icon buttons. Its label serves as both accessible name and tooltip,
// and paintTheme later gives it an icon in the bar's ink.
QToolButton* barButton(const QString& name, const QString& label, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAccessibleName(label);
    button->setToolTip(label);
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        themedStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 8px; padding: 6px; }"
                                        "QToolButton:hover { background: @onGradientHover; }")));
    return button;
}

}  // namespace

// One statistic: a gradient from its colour to the same at 70 %, a white icon, label and value.
class StatCard : public QWidget {
public:
    // The horizontal policy Ignored lets the three cards, each added with stretch 1, split the row
    // equally whatever their text's width; the height stays fixed at the 104 px minimum.
    StatCard(const QString& name, const QString& label, QColor color, QIcon icon, QWidget* parent)
        : QWidget(parent), label_(label), color_(color), icon_(std::move(icon)) {
        setObjectName(name);
        setAccessibleName(label);
        setMinimumHeight(104);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    // showStats calls this on each applied load; update() repaints the card so the new figure
    // appears.
    void setValue(const QString& value) {
        value_ = value;
        // The painted figure is part of the name a screen reader reads ("文件总数 3").
        setAccessibleName(label_ + QLatin1Char(' ') + value);
        setAccessibleDescription(value);
        update();
    }
    QString value() const { return value_; }

protected:
    // Draws a rounded card with a 24 px icon at (12, 12), the 12 px label from y 42 and the bold
    // 20 px value from y 64. Both texts are elided to the width less 20, so a long figure ends in
    // an ellipsis instead of running off the card.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        QColor end = color_;
        end.setAlphaF(0.7f);
        p.fillPath(path, diagonalGradient(QRectF(rect()), color_, end));
        icon_.paint(&p, QRect(12, 12, 24, 24));
        p.setPen(Qt::white);
        QFont small = font();
        small.setPixelSize(12);
        p.setFont(small);
        const QRect text(12, 42, width() - 20, 20);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(label_, Qt::ElideRight, text.width()));
        QFont big = font();
        big.setPixelSize(20);
        big.setBold(true);
        p.setFont(big);
        const QRect valueBox(12, 64, width() - 20, 30);
        p.drawText(valueBox, Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(value_, Qt::ElideRight, valueBox.width()));
    }

private:
    QString label_;
    QString value_;
    QColor color_;
    QIcon icon_;
};

// Builds the widgets top to bottom, then paints the theme and shows the first state before
// starting both loads. The row signals' lambdas read transfers_ only when clicked, by which time
// it is set.
FileManagerPage::FileManagerPage(PageContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("fileManagerPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("FileManagerPage { background: palette(window); }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // closeSelection_ leads the bar. The four actions follow in this order, and showSelection
    // shows the first two only in selection mode and the last two only outside it.
    bar_ = new AppBar(QStringLiteral("文件管理"), &context_.navigator, this);
    closeSelection_ = barButton(QStringLiteral("fileSelectionClose"), QStringLiteral("退出选择"), bar_);
    bar_->addLeading(closeSelection_);
    downloadSelected_ = barButton(QStringLiteral("fileDownloadSelected"), QStringLiteral("下载选中文件"), bar_);
    selectAll_ = barButton(QStringLiteral("fileSelectAll"), QStringLiteral("全选/取消全选"), bar_);
    selectMode_ = barButton(QStringLiteral("fileSelectMode"), QStringLiteral("选择文件"), bar_);
    refresh_ = barButton(QStringLiteral("fileRefresh"), QStringLiteral("刷新"), bar_);
    for (QToolButton* action : {downloadSelected_, selectAll_, selectMode_, refresh_}) bar_->addAction(action);
    outer->addWidget(bar_);
    connect(closeSelection_, &QToolButton::clicked, this, [this] { setSelectionMode(false); });
    connect(selectMode_, &QToolButton::clicked, this, [this] { setSelectionMode(true); });
    // Refresh and the transfers' reload requests each start a new loadData; an older one still
    // running then loses to it by generation.
    connect(refresh_, &QToolButton::clicked, this, [this] { fireAndForget(loadData()); });
    connect(selectAll_, &QToolButton::clicked, this, &FileManagerPage::toggleSelectAll);

    // Page 0 holds the lone spinner and page 1 the scrolled column; showState picks between them.
    body_ = new QStackedWidget(this);
    outer->addWidget(body_, 1);
    auto* spinnerPage = new QWidget(body_);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    auto* spinner = new ProgressRing(ui_colors::kAccent, spinnerPage);
    spinner->setObjectName(QStringLiteral("fileLoading"));
    spinner->setFixedSize(40, 40);
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    body_->addWidget(spinnerPage);

    // The page's only vertical scroller. The row list below takes its full height and scrolls
    // nothing itself, so rowsInSight and ensureRowVisible work through this area.
    scroll_ = new QScrollArea(body_);
    scroll_->setObjectName(QStringLiteral("fileScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* column = new QWidget;
    column->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(12, 14, 12, 24);
    layout->setSpacing(14);

    auto* statsRow = new QHBoxLayout;
    statsRow->setSpacing(10);
    // showStats fills these by position: 0 the file count, 1 the storage size, 2 today's uploads.
    statCards_ = {new StatCard(QStringLiteral("statTotalFiles"), QStringLiteral("文件总数"), kPink,
                               file_icons::chart(Qt::white), column),
                  new StatCard(QStringLiteral("statStorage"), QStringLiteral("存储空间"), kBlue,
                               file_icons::storage(Qt::white), column),
                  new StatCard(QStringLiteral("statTodayUploads"), QStringLiteral("今日上传"), kGreen,
                               file_icons::upload(Qt::white), column)};
    for (StatCard* card : std::as_const(statCards_)) statsRow->addWidget(card, 1);
    layout->addLayout(statsRow);

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(10);
    search_ = new QLineEdit(column);
    search_->setObjectName(QStringLiteral("fileSearch"));
    search_->setAccessibleName(QStringLiteral("搜索文件名或描述"));
    search_->setPlaceholderText(QStringLiteral("搜索文件名或描述..."));
    search_->addAction(file_icons::search(ui_colors::kFieldIcon), QLineEdit::LeadingPosition);
    search_->setMinimumHeight(40);
    // Its inks from the palette: a style sheet's colour would halve the placeholder's.
    search_->setStyleSheet(themedStyleSheet(
        QStringLiteral("QLineEdit { background: palette(base); border: 1px solid @fieldBorder; border-radius: 10px;"
                       " padding: 0 8px; font-size: 14px; }")));
    searchRow->addWidget(search_, 1);
    upload_ = new QPushButton(QStringLiteral("上传"), column);
    upload_->setObjectName(QStringLiteral("fileUpload"));
    upload_->setAccessibleName(QStringLiteral("上传"));
    upload_->setMinimumHeight(40);
    upload_->setCursor(Qt::PointingHandCursor);
    searchRow->addWidget(upload_);
    layout->addLayout(searchRow);
    // Each keystroke refilters the loaded files locally; nothing is fetched again.
    connect(search_, &QLineEdit::textChanged, this, &FileManagerPage::filterFiles);

    auto* chipScroll = new QScrollArea(column);
    chipScroll->setObjectName(QStringLiteral("fileChips"));
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The wheel still scrolls the row sideways; a bar under the chips would only cover them.
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setWidgetResizable(true);
    chipScroll->setFixedHeight(38);
    chipScroll->viewport()->setAutoFillBackground(false);
    auto* chipRow = new QWidget;
    chipRow->setAutoFillBackground(false);
    auto* chipLayout = new QHBoxLayout(chipRow);
    chipLayout->setContentsMargins(0, 2, 0, 2);
    chipLayout->setSpacing(8);
    // A chip's text doubles as its category key. setCategory and paintTheme check the chip whose
    // text equals category_, so no chip is checked until paintTheme runs at the end of the
    // constructor.
    for (const QString& category : file_entries::categories()) {
        auto* chip = new QPushButton(category, chipRow);
        chip->setObjectName(QStringLiteral("fileChip_") + category);
        chip->setAccessibleName(category);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setMinimumHeight(32);
        connect(chip, &QPushButton::clicked, this, [this, category] { setCategory(category); });
        chips_.append(chip);
        chipLayout->addWidget(chip);
    }
    chipLayout->addStretch();
    chipScroll->setWidget(chipRow);
    layout->addWidget(chipScroll);

    // Shown instead of the rows whenever no file passes, whether none are loaded or the filter
    // hides them all.
    empty_ = new QWidget(column);
    empty_->setObjectName(QStringLiteral("fileEmpty"));
    auto* emptyLayout = new QVBoxLayout(empty_);
    emptyLayout->setContentsMargins(0, 48, 0, 48);
    emptyIcon_ = new QLabel(empty_);
    emptyIcon_->setPixmap(file_icons::openFolder(ui_colors::kEmptyStateIcon).pixmap(80, 80));
    emptyIcon_->setAlignment(Qt::AlignCenter);
    auto* emptyText = new QLabel(QStringLiteral("还没有文件"), empty_);
    emptyText->setObjectName(QStringLiteral("fileEmptyText"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setStyleSheet(themedStyleSheet(QStringLiteral("color: @hint; font-size: 16px;")));
    emptyLayout->addWidget(emptyIcon_);
    emptyLayout->addWidget(emptyText);
    layout->addWidget(empty_);

    // The list reads selection, selection mode and theme through this callback at paint time. A
    // change to rowState_ still needs a restyle before it shows.
    rows_ = new FileRowList(
        context_.api, scroll_, [this]() -> const FileRowList::State& { return rowState_; }, column);
    connect(rows_, &FileRowList::tapped, this, &FileManagerPage::rowTapped);
    connect(rows_, &FileRowList::checkToggled, this, &FileManagerPage::setSelected);
    // Indices from the list count the shown rows, so shownFile maps them back to the entry.
    connect(rows_, &FileRowList::shareClicked, this,
            [this](int index) { fireAndForget(transfers_->shareFile(shownFile(index))); });
    connect(rows_, &FileRowList::downloadClicked, this, [this](int index) {
        const Json& entry = shownFile(index);
        // An entry without an id reaches the transfer as id 0.
        fireAndForget(transfers_->downloadFile(file_entries::id(entry).value_or(0),
                                               file_entries::name(entry, QStringLiteral("文件"))));
    });
    connect(rows_, &FileRowList::deleteClicked, this, [this](int index) {
        const Json& entry = shownFile(index);
        fireAndForget(transfers_->deleteFile(file_entries::id(entry).value_or(0),
                                             file_entries::name(entry, QStringLiteral("文件"))));
    });
    // The empty notice follows every way the model's row count can change.
    connect(rows_->files(), &QAbstractItemModel::modelReset, this, &FileManagerPage::showEmpty);
    connect(rows_->files(), &QAbstractItemModel::rowsInserted, this, &FileManagerPage::showEmpty);
    connect(rows_->files(), &QAbstractItemModel::rowsRemoved, this, &FileManagerPage::showEmpty);
    layout->addWidget(rows_);
    layout->addStretch();
    scroll_->setWidget(column);
    body_->addWidget(scroll_);

    // The colour is asked for through a lambda, so the transfers use the theme loaded later, not
    // the one current now.
    transfers_ = new FileTransfers(context_, this, [this] { return themeColor(); });
    connect(upload_, &QPushButton::clicked, this, [this] { fireAndForget(transfers_->uploadFile()); });
    // Collects the selected files in shown order. A selected id whose file the chips or search now
    // hide is left out, and an id standing in several rows adds each of them.
    connect(downloadSelected_, &QToolButton::clicked, this, [this] {
        Json batch = Json::array();
        for (int i = 0; i < shownCount(); ++i)
            if (const auto id = file_entries::id(shownFile(i)); id && rowState_.selected.contains(*id))
                batch.push_back(shownFile(i));
        fireAndForget(transfers_->downloadSelectedFiles(std::move(batch)));
    });
    connect(transfers_, &FileTransfers::reloadRequested, this, [this] { fireAndForget(loadData()); });
    // Once a batch is saved, leaving selection mode also clears the selection.
    connect(transfers_, &FileTransfers::batchSaved, this, [this] { setSelectionMode(false); });

    // Here isLoading is false, so showState shows the column with the empty notice. loadData then
    // raises the count before its first wait and switches to the spinner. The theme is the light
    // default until loadUserTheme answers.
    paintTheme();
    showSelection();
    showStats();
    showEmpty();
    showState();
    fireAndForget(loadUserTheme());
    fireAndForget(loadData());
}

FileManagerPage::~FileManagerPage() = default;

// All files of the last applied load, shown or not.
const Json& FileManagerPage::loadedFiles() const { return rows_->files()->files(); }

Json FileManagerPage::shownFiles() const {
    Json out = Json::array();
    for (int i = 0; i < shownCount(); ++i) out.push_back(shownFile(i));
    return out;
}

int FileManagerPage::shownCount() const { return rows_->files()->shownCount(); }

const Json& FileManagerPage::shownFile(int index) const { return rows_->files()->shownEntry(index); }

// Until loadUserTheme succeeds, this is the colour of the light theme.
QColor FileManagerPage::themeColor() const { return getThemePrimaryColor(theme_.value_or(QStringLiteral("light"))); }

// Takes the services out of context_ before the first wait, since the page may be destroyed while
// waiting and self turns null then. Each call gets a new generation and raises loading_. Only the
// latest call applies its results or reports its error, but each call lowers loading_ when it ends
// while the page lives.
QCoro::Task<> FileManagerPage::loadData() {
    QPointer self(this);
    ApiService& api = context_.api;
    SnackBarHost& snacks = context_.snackBars;
    Navigator& navigator = context_.navigator;
    const quint64 generation = ++loadGeneration_;
    ++loading_;
    showState();
    try {
        Json files = co_await api.getFiles();
        if (!self) co_return;
        // Files and statistics are applied together: if either request throws, neither replaces
        // what is shown.
        Json stats = co_await api.getFileStats();
        if (!self) co_return;
        // A reload started later has the newer lists: one begun before a delete never brings it back.
        if (generation == loadGeneration_) {
            // A reply that is not an array counts as no files.
            if (!files.is_array()) files = Json::array();
            std::vector<int> shown = passing(files);
            // Only what changed reaches the rows: the same files again repaint nothing.
            rows_->files()->setFiles(std::move(files), std::move(shown));
            stats_ = stats.is_object() ? std::move(stats) : Json::object();
            showStats();
            showSelection();
        }
    } catch (const std::exception& e) {
        if (self && generation == loadGeneration_) {
            const QString error = errorDisplayText(e);
            // An expired login is recognised by the error text; the user is told for 3 seconds and
            // sent back to the first page.
            if (error.contains(QLatin1String("401")) || error.contains(QStringLiteral("未授权")) ||
                error.contains(QStringLiteral("请先登录"))) {
                snacks.showMessage(QStringLiteral("登录已过期，请重新登录"), 3s);
                navigator.popToFirst();
            } else {
                snacks.showMessage(QStringLiteral("加载失败: ") + error);
            }
        }
    }
    // Reached after success, a stale result or a caught error alike; the spinner goes once no load
    // is running.
    if (!self) co_return;
    --loading_;
    showState();
}

// Without a stored theme, or when the page is gone, the light default stays.
QCoro::Task<> FileManagerPage::loadUserTheme() {
    QPointer self(this);
    const std::optional<QString> theme = co_await fetchUserTheme(context_.api);
    if (!self || !theme) co_return;
    theme_ = theme;
    paintTheme();
}

// The result holds positions into files, in order; for four files where the first and third pass,
// it is {0, 2}.
std::vector<int> FileManagerPage::passing(const Json& files) const {
    std::vector<int> shown;
    const QString lower = search_->text().toLower();
    for (size_t i = 0; i < files.size(); ++i)
        if (file_entries::passes(files.at(i), category_, lower)) shown.push_back(int(i));
    return shown;
}

// Only the shown positions change; the model keeps its files and compares rows by position.
void FileManagerPage::filterFiles() { rows_->files()->setShown(passing(loadedFiles())); }

void FileManagerPage::showEmpty() {
    const bool none = shownCount() == 0;
    empty_->setVisible(none);
    rows_->setVisible(!none);
}

// Clicking the checked chip unchecks it first; setting every chip here leaves checked only the
// chip named by category_.
void FileManagerPage::setCategory(const QString& category) {
    category_ = category;
    for (QPushButton* chip : std::as_const(chips_)) chip->setChecked(chip->text() == category_);
    filterFiles();
}

void FileManagerPage::showState() {
    // The spinner stands alone only while nothing is loaded; a reload keeps the list on screen.
    const bool spinnerOnly = isLoading() && loadedFiles().empty();
    body_->setCurrentIndex(spinnerOnly ? 0 : 1);
}

// Missing counts show as 0.
void FileManagerPage::showStats() {
    statCards_[0]->setValue(json::has(stats_, "total_files") ? json::text(stats_.at("total_files"))
                                                             : QStringLiteral("0"));
    statCards_[1]->setValue(file_entries::formatStorageSize(file_entries::bytes(stats_, "total_size")));
    statCards_[2]->setValue(json::has(stats_, "today_uploads") ? json::text(stats_.at("today_uploads"))
                                                               : QStringLiteral("0"));
}

// In selection mode the title counts the selected ids, which may include files the filter hides.
// The back button gives way to the close button, and download appears only when something is
// selected.
void FileManagerPage::showSelection() {
    const bool on = rowState_.selectionMode;
    bar_->setTitle(on ? QStringLiteral("已选择 %1 个文件").arg(rowState_.selected.size()) : QStringLiteral("文件管理"));
    closeSelection_->setVisible(on);
    if (QPushButton* back = bar_->backButton()) back->setVisible(!on);
    selectMode_->setVisible(!on);
    refresh_->setVisible(!on);
    selectAll_->setVisible(on);
    downloadSelected_->setVisible(on && !rowState_.selected.isEmpty());
}

// rowState_.theme is what the rows paint with, hence the restyle at the end. Bar icons use barInk,
// chosen against the bar's fill, while the upload button and checked chips use onTheme.
void FileManagerPage::paintTheme() {
    const QColor color = themeColor();
    rowState_.theme = color;
    bar_->setColors(color, Qt::white);
    // The bar's icons as its title: white where white reads on the theme's fill (3:1).
    const QColor barInk = contrastRatio(Qt::white, color) >= 3.0 ? QColor(Qt::white) : textColorOn(color, true);
    closeSelection_->setIcon(chat_icons::close(barInk));
    downloadSelected_->setIcon(chat_icons::download(barInk));
    selectAll_->setIcon(file_icons::selectAll(barInk));
    selectMode_->setIcon(file_icons::checklist(barInk));
    refresh_->setIcon(icons::refresh(barInk));
    // Text on the theme's colour: white where it reads there, else the ink.
    const QColor onTheme = textColorOn(color);
    upload_->setIcon(file_icons::upload(onTheme));
    upload_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                       " padding: 0 16px; font-size: 14px; font-weight: 600; }")
            .arg(color.name(), onTheme.name()));
    const QString chipSheet =
        themedStyleSheet(QStringLiteral("QPushButton { background: palette(base); color: palette(text);"
                                        " border: 1px solid @hairline; border-radius: 16px; padding: 0 14px; }"
                                        "QPushButton:checked { background: %1; color: %2; border-color: %1; }"))
            .arg(color.name(), onTheme.name());
    for (QPushButton* chip : std::as_const(chips_)) {
        chip->setStyleSheet(chipSheet);
        chip->setChecked(chip->text() == category_);
    }
    rows_->restyle();
}

// Entering keeps the current selection; leaving empties it. On restyle the rows switch between
// check boxes and buttons.
void FileManagerPage::setSelectionMode(bool on) {
    rowState_.selectionMode = on;
    if (!on) rowState_.selected.clear();
    showSelection();
    rows_->restyle();
}

// For shown ids {1, 2, 3}, a selection of {1, 2, 3} becomes empty. A selection of {1, 2} or {1, 2,
// 3, 9} becomes {1, 2, 3}, dropping 9.
void FileManagerPage::toggleSelectAll() {
    // Compared as sets: ids of files no longer shown never make it empty instead of select all.
    QSet<qint64> shownIds;
    for (int i = 0; i < shownCount(); ++i)
        if (const auto id = file_entries::id(shownFile(i))) shownIds.insert(*id);
    rowState_.selected = rowState_.selected == shownIds ? QSet<qint64>() : shownIds;
    showSelection();
    rows_->restyle();
}

// In selection mode a tap flips the row's id; otherwise only pictures react, by opening the
// viewer.
void FileManagerPage::rowTapped(int index) {
    if (index < 0 || index >= shownCount()) return;
    if (rowState_.selectionMode) {
        const auto id = file_entries::id(shownFile(index));
        setSelected(index, !(id && rowState_.selected.contains(*id)));
    } else if (file_entries::isImage(shownFile(index))) {
        openImageViewer(index);
    }
}

// Rows without an id cannot be selected. Called both for taps and for the list's check boxes.
void FileManagerPage::setSelected(int index, bool selected) {
    if (index < 0 || index >= shownCount()) return;
    const auto id = file_entries::id(shownFile(index));
    if (!id) return;
    if (selected)
        rowState_.selected.insert(*id);
    else
        rowState_.selected.remove(*id);
    showSelection();
    // The same id may stand in several rows; those in sight are few.
    const auto [first, last] = rows_->rowsInSight();
    for (int i = first; i < last; ++i)
        if (file_entries::id(shownFile(i)) == id) rows_->restyleRow(i);
}

// The viewer gets only the shown pictures and starts at the one tapped, matched by id; a tapped
// entry without an id starts at the first picture.
void FileManagerPage::openImageViewer(int index) {
    Json images = Json::array();
    for (int i = 0; i < shownCount(); ++i)
        if (file_entries::isImage(shownFile(i))) images.push_back(shownFile(i));
    if (images.empty()) return;
    const Json& tapped = shownFile(index);
    int start = 0;
    for (size_t i = 0; i < images.size(); ++i)
        if (json::has(images.at(i), "id") && json::has(tapped, "id") && images.at(i).at("id") == tapped.at("id")) {
            start = int(i);
            break;
        }
    fireAndForget(context_.navigator.push(new ImageViewerPage(context_, std::move(images), start)));
}
