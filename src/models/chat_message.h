#pragma once
// One bubble of the assistant chat. It has no JSON form: only the chat page builds it.

#include <QDateTime>
#include <QString>

#include <optional>

struct ChatMessage {
    QString text;
    bool isUser = false;
    QDateTime time = QDateTime::currentDateTime();

    // List hints of an assistant answer, copied from its ChatResponse.
    std::optional<bool> emptyList;
    std::optional<QString> subcategoryName;
    std::optional<bool> addAction;

    // Attachment of a user bubble.
    std::optional<QString> imageUrl;
    std::optional<QString> fileName;
    std::optional<QString> mimeType;
};
