/*
 * Builds a window-modal dialog once, in its constructor: the stored text is decoded to an image,
 * and the outcome decides between a FittedPicture and a placeholder panel of the same size. The
 * placeholder's button runs the same text through QRPayment's diagnostics. FittedPicture works out
 * its scaled rectangle at each paint and uses it both to clip the corners and to draw.
 */
#include "QRCodeView.h"

#include "Icons.h"
#include "QRPayment.h"
#include "RoundedPanel.h"
#include "Theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace karvo {

namespace {

constexpr int pictureSize = 300;

QString rgba(const QColor& c) {
    // Style sheets take the alpha as an integer from 0 to 255, so a colour at opacity 0.2 is
    // written with 51.
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QPushButton* tintedButton(const QString& text, const QColor& background, const QColor& foreground,
                          const QString& padding) {
    auto* button = new QPushButton(text);
    button->setAccessibleName(text);
    button->setCursor(Qt::PointingHandCursor);
    // withOpacity multiplies the alpha already there, so a background at 0.2 becomes 0.32 while
    // pressed. The starting alpha must be at most 0.625 for the product to stay within 1.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: %2; border: none; "
                       "border-radius: 8px; padding: %3; }"
                       "QPushButton:pressed { background-color: %4; }")
            .arg(rgba(background), rgba(foreground), padding, rgba(withOpacity(background, 1.6))));
    return button;
}

// The panel is returned without a parent; adding it to the dialog's layout gives it one, just as
// the labels and button made here pass to the panel through its layout.
QWidget* placeholderPanel(const QString& base64) {
    const SystemColours colours = systemColours(QPalette());
    // The panel's tint is asked of the palette at every paint, while the symbol, message and
    // button colours are taken once from the default palette.
    auto* panel =
        new RoundedPanel([](const QPalette& p) { return withOpacity(systemColours(p).gray, 0.1); }, 12);
    panel->setFixedSize(pictureSize, pictureSize);
    auto* layout = new QVBoxLayout(panel);
    layout->setSpacing(8);
    layout->addStretch();

    auto* symbol = new QLabel;
    symbol->setPixmap(symbolPixmap(QStringLiteral("photo"), colours.gray, 50, panel->devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);

    auto* message = new QLabel(QStringLiteral("ไม่สามารถแสดง QR Code ได้"));
    QPalette red = message->palette();
    red.setColor(QPalette::WindowText, colours.red);
    message->setPalette(red);
    message->setAlignment(Qt::AlignCenter);
    layout->addWidget(message, 0, Qt::AlignHCenter);

    auto* test = tintedButton(QStringLiteral("ทดสอบ Base64"), withOpacity(colours.blue, 0.2),
                              QPalette().color(QPalette::ButtonText), QStringLiteral("6px 12px"));
    // The text is captured by value because the click comes long after this function has returned.
    // With the panel as context, the connection ends when the panel is destroyed.
    QObject::connect(test, &QPushButton::clicked, panel, [base64] { QRPayment::testBase64(base64); });
    layout->addWidget(test, 0, Qt::AlignHCenter);
    layout->addStretch();
    return panel;
}

} // namespace

QRCodeView::QRCodeView(QWidget* parent) : QRCodeView(QRPayment::qrImageBase64, parent) {}

QRCodeView::QRCodeView(const QString& base64, QWidget* parent) : QDialog(parent), base64_(base64) {
    setWindowTitle(QStringLiteral("เลี้ยงกาแฟผู้พัฒนา"));
    setWindowModality(Qt::WindowModal);
    build();
}

void QRCodeView::build() {
    const SystemColours colours = systemColours(palette());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    // The dialog takes its layout's size hint and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* title = new QLabel(QStringLiteral("เลี้ยงกาแฟผู้พัฒนา ☕"));
    QFont font = textFont(TextStyle::title2);
    font.setBold(true);
    title->setFont(font);
    QPalette orange = title->palette();
    orange.setColor(QPalette::WindowText, colours.orange);
    title->setPalette(orange);
    title->setAlignment(Qt::AlignCenter);
    title->setAccessibleName(title->text());
    layout->addWidget(title, 0, Qt::AlignHCenter);

    // Left empty both for text that does not decode and for bytes that are no image; showsPicture
    // reports this same outcome.
    picture_ = QRPayment::createQRImage(base64_);
    if (picture_) {
        auto* picture = new FittedPicture(*picture_, 12);
        picture->setFixedSize(pictureSize, pictureSize);
        picture->setAccessibleName(QStringLiteral("QR Code"));
        layout->addWidget(picture, 0, Qt::AlignHCenter);
    } else {
        layout->addWidget(placeholderPanel(base64_), 0, Qt::AlignHCenter);
    }

    auto* close = tintedButton(QStringLiteral("ปิด"), withOpacity(colours.gray, 0.2),
                               palette().color(QPalette::WindowText), QStringLiteral("4px 14px"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignHCenter);
}

FittedPicture::FittedPicture(QImage image, qreal radius, QWidget* parent)
    : QWidget(parent), image_(std::move(image)), radius_(radius) {}

// Scales to the largest size that fits and centres it: a 400 by 200 image in a 300 by 300 widget
// becomes 300 by 150, placed at (0, 75).
QRectF FittedPicture::pictureRect() const {
    QSizeF size = image_.size();
    size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void FittedPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    // The clip follows the scaled picture, not the widget, so the picture's own corners are
    // rounded even where empty bars are left beside it.
    clip.addRoundedRect(pictureRect(), radius_, radius_);
    painter.setClipPath(clip);
    painter.drawImage(pictureRect(), image_);
}

} // namespace karvo
