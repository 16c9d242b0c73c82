#pragma once

#include <QDialog>
#include <QImage>

#include <optional>

namespace karvo {

// The donation sheet: a title, the stored QR picture (or a placeholder panel when it
// cannot be made) and a close button. The picture is decoded afresh for every sheet.
class QRCodeView : public QDialog {
    Q_OBJECT
public:
    explicit QRCodeView(QWidget* parent = nullptr);
    // With another stored text, for tests.
    QRCodeView(const QString& base64, QWidget* parent);

    bool showsPicture() const { return picture_.has_value(); }

private:
    void build();

    std::optional<QImage> picture_;
    QString base64_;
};

// A picture scaled to fit its frame, aspect kept, corners rounded.
class FittedPicture : public QWidget {
    Q_OBJECT
public:
    FittedPicture(QImage image, qreal radius, QWidget* parent = nullptr);
    QRectF pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    qreal radius_;
};

} // namespace karvo
