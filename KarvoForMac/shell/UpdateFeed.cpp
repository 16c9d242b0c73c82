/*
 * Turns the feed's bytes into a release to offer or nothing, and holds the address and version
 * checks the updater also uses by itself.
 */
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
    const QVersionNumber version =
        QVersionNumber::fromString(object.value(QStringLiteral("version")).toString());
    // Trimmed first, because strict parsing does not forgive stray characters around the address.
    const QUrl page(object.value(QStringLiteral("page")).toString().trimmed(), QUrl::StrictMode);
    if (version.isNull() || !isSecureWebAddress(page))
        return std::nullopt;
    // Only the number is kept: whatever followed it in the feed is never shown.
    return UpdateItem{version.toString(), page, object.value(QStringLiteral("notes")).toString()};
}

bool isSecureWebAddress(const QUrl& url) {
    return url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty();
}

bool isNewerVersion(const QString& candidate, const QString& current) {
    const QVersionNumber newest = QVersionNumber::fromString(candidate);
    if (newest.isNull())
        return false;
    // Segments compare as numbers, so 1.10.0 is newer than 1.9.0. Text such as "dev" parses to a
    // version without segments, which sorts below any with some.
    return QVersionNumber::compare(newest, QVersionNumber::fromString(current)) > 0;
}

} // namespace karvo
