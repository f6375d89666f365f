#pragma once
// What the file store's answers carry: an uploaded file and an uploaded picture.
// FileEntry and FileStats stay plain Json objects that the file manager reads.

#include "models/json.h"

#include <QString>

#include <optional>

// The stored file of an upload answer.
struct UploadedFile {
    std::optional<qint64> id;  // the file object's id, else the answer's top-level file_id
    QString filePath;          // server path, empty when absent
    QString originalName;
    QString mimeType;

    // Throws Json::exception when the answer or its file object has an unexpected shape.
    static UploadedFile fromUploadAnswer(const Json& answer);
};

// The name an upload is stored under: the text after the last "/" of the path.
QString uploadName(const QString& path);

// The result of a picture upload: {image_id, file_path} from the answer's image object.
// Throws Json::exception when the answer has no image object.
Json uploadedImage(const Json& answer);
