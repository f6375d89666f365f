/*
 * Reads upload answers from the file store into an UploadedFile and into the image result object.
 * Shapes are checked through the answer readers, so an answer of the wrong shape throws
 * Json::exception.
 */
#include "models/file_records.h"

#include "models/answer_shapes.h"

UploadedFile UploadedFile::fromUploadAnswer(const Json& answer) {
    answer::requireObject(answer, "the upload answer");
    UploadedFile f;
    if (json::has(answer, "file")) {
        const Json& file = answer::requireObject(answer.at("file"), "file");
        f.id = json::lenientId(file, "id");
        f.filePath = json::string(file, "file_path");
        f.originalName = json::string(file, "original_name");
        f.mimeType = json::string(file, "mime_type");
    }
    // An id from the file object wins. The top-level file_id is tried only when that id is
    // missing, null or unreadable.
    if (!f.id) f.id = json::lenientId(answer, "file_id");
    return f;
}

QString uploadName(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

Json uploadedImage(const Json& answer) {
    answer::requireObject(answer, "the upload answer");
    if (!json::has(answer, "image")) answer::unexpected("the answer has no image", answer);
    const Json& image = answer::requireObject(answer.at("image"), "image");
    Json result = Json::object();
    // The id is copied as given, whatever its type. When the key is absent, it is null.
    result["image_id"] = image.contains("id") ? image.at("id") : Json();
    result["file_path"] = json::string(image, "file_path");
    return result;
}
