#pragma once

#include <QString>

#include <optional>

namespace server {

// A document of one of a family account's collections: "accounts/{account}/{collection}/{id}".
struct FamilyDocument {
    QString account;
    QString id;
    QString path;
};

// The parts of `path` when it is a document of the account collection `collection`.
std::optional<FamilyDocument> familyDocument(const QString& path, QStringView collection);

// An id that can stand as one path segment.
bool isDocumentId(const QString& id);

QString accountPath(const QString& account);
QString avatarPath(const QString& account, const QString& avatar);
QString familyCollection(const QString& account, QStringView collection);

}  // namespace server
