#pragma once
// The file manager's operations on the store: uploading picked files with one description and a
// progress dialog that cancels between files, downloading one or several files and handing them
// to the share sheet, sending a file to a friend, and deleting one after a confirmation.
// Snack bars and reloads happen only while the page is shown; a progress dialog always closes.

#include "models/json.h"
#include "platform/media_pickers.h"

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

struct PageContext;

class FileTransfers : public QObject {
    Q_OBJECT
public:
    FileTransfers(PageContext& context, QWidget* page, std::function<QColor()> themeColor);

    QCoro::Task<> uploadFile();
    QCoro::Task<> downloadFile(qint64 id, QString name);
    // The selected entries in their shown order; an empty batch does nothing.
    QCoro::Task<> downloadSelectedFiles(Json batch);
    QCoro::Task<> shareFile(Json entry);
    QCoro::Task<> deleteFile(qint64 id, QString name);

    // The names the batch is saved under: original_name, else "file_<id>", cleaned; a name met
    // again gets " (2)", " (3)", ... before its extension.
    static QStringList batchNames(const Json& batch);

Q_SIGNALS:
    void reloadRequested();
    // The batch was taken by the share sheet: the page leaves selection mode.
    void batchSaved();

private:
    QCoro::Task<QList<PickedFile>> pickFiles(int source);
    QCoro::Task<std::optional<QString>> askDescription();
    QCoro::Task<std::optional<QPair<qint64, QString>>> chooseFriend(Json friends);
    QCoro::Task<bool> confirmDelete(QString name);
    void snack(const QString& text);

    PageContext& context_;
    QPointer<QWidget> page_;
    std::function<QColor()> themeColor_;
};
