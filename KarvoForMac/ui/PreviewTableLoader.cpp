#include "PreviewTableLoader.h"

#include <KarvoCore/Rows.h>

#include <QFutureWatcher>
#include <QtConcurrent>

namespace karvo {

namespace {

std::shared_ptr<const PreviewTable> tableOf(const QByteArray& utf8) {
    return std::make_shared<const PreviewTable>(
        parseRows(std::string_view(utf8.constData(), std::size_t(utf8.size()))));
}

} // namespace

PreviewTableLoader::PreviewTableLoader(QObject* parent) : QObject(parent) {}

void PreviewTableLoader::load(const QString& text) {
    const std::uint64_t generation = ++generation_;
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() < backgroundFromBytes) {
        pending_ = 0;
        emit loaded(tableOf(utf8));
        return;
    }
    pending_ = generation;
    // The watcher lives on this thread and dies with the loader, so a result never
    // reaches a loader that is gone; the worker only holds its own copy of the text.
    auto* watcher = new QFutureWatcher<std::shared_ptr<const PreviewTable>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != generation_)
            return;
        pending_ = 0;
        emit loaded(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([utf8 = std::move(utf8)] { return tableOf(utf8); }));
}

} // namespace karvo
