#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>
#include <ostream>

namespace karvo {

// The donation picture stored in the application, and its diagnostics. Each operation
// takes the stored text by default; tests hand in others.
struct QRPayment {
    // A JPEG of the donation QR code as one piece of standard base64 text, no line breaks.
    static const QString qrImageBase64;

    // Decodes and makes the picture; writes one success line, or two failure lines.
    static std::optional<QImage> createQRImage(const QString& base64 = qrImageBase64,
                                               std::ostream& out = defaultOut());
    // Writes the length, the first and last 50 characters, and whether the text decodes.
    static void testBase64(const QString& base64 = qrImageBase64, std::ostream& out = defaultOut());

    // Strict decoding: only the standard alphabet, "=" only as the final padding, and a
    // length that is a multiple of four; anything else is no data.
    static std::optional<QByteArray> decode(const QString& base64);

private:
    static std::ostream& defaultOut();
};

} // namespace karvo
