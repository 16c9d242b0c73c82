#include "UpdateFeed.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVersionNumber>

namespace karvo {

std::optional<UpdateItem> parseUpdateFeed(const QByteArray& document) {
    const QJsonDocument json = QJsonDocument::fromJson(document);
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.object();
    const QString version = object.value(QStringLiteral("version")).toString().trimmed();
    const QUrl page(object.value(QStringLiteral("page")).toString().trimmed(), QUrl::StrictMode);
    if (QVersionNumber::fromString(version).isNull() || !page.isValid() ||
        (page.scheme() != QStringLiteral("https") && page.scheme() != QStringLiteral("http")) ||
        page.host().isEmpty())
        return std::nullopt;
    return UpdateItem{version, page, object.value(QStringLiteral("notes")).toString()};
}

bool isNewerVersion(const QString& candidate, const QString& current) {
    const QVersionNumber newest = QVersionNumber::fromString(candidate);
    if (newest.isNull())
        return false;
    return QVersionNumber::compare(newest, QVersionNumber::fromString(current)) > 0;
}

} // namespace karvo
