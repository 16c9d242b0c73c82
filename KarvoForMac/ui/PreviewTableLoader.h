#pragma once

#include "PreviewTable.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

namespace karvo {

// Turns clipboard text into the preview's rows: at once for ordinary text, on a worker
// thread for very large text so the window keeps answering while it is parsed. Only the
// latest text's table is announced; a result overtaken by newer text is dropped.
class PreviewTableLoader : public QObject {
    Q_OBJECT
public:
    // Text from this size (UTF-8 bytes) on is parsed off the main thread.
    static constexpr qsizetype backgroundFromBytes = 256 * 1024;

    explicit PreviewTableLoader(QObject* parent = nullptr);

    void load(const QString& text);
    bool isLoading() const { return pending_ != 0; }

signals:
    void loaded(std::shared_ptr<const karvo::PreviewTable> table);

private:
    std::uint64_t generation_ = 0;
    std::uint64_t pending_ = 0; // the generation being parsed on a worker, 0 for none
};

} // namespace karvo
