#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace karvo {

// The newest release as our update feed describes it. The feed is a small JSON object:
//   {"version": "1.2.0", "page": "https://example.org/karvo/1.2.0", "notes": "..."}
// The page is where the user downloads it themselves; nothing is fetched or run from it.
struct UpdateItem {
    QString version;
    QUrl page;
    QString notes;
};

// Absent when the document is no such object, lacks a version, or its page is not an
// https address. The version is the number the feed's text begins with, as a number.
std::optional<UpdateItem> parseUpdateFeed(const QByteArray& document);

// An https address with a host: the only kind the updater fetches or offers. Nothing is
// signed, so on plain http anyone on the school's network could answer for the feed.
bool isSecureWebAddress(const QUrl& url);

// Dotted numbers compared numerically. A current version that is no number (a "dev"
// build) counts as older than any release.
bool isNewerVersion(const QString& candidate, const QString& current);

} // namespace karvo
