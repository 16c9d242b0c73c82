/*
 * Checks the path from stored base64 text to a picture on screen. decode() and createQRImage() are
 * tried with the built-in text and with damaged variants, testBase64() is compared line by line
 * with its report, and QRCodeView is opened with both good and bad text. The functions write to a
 * stream passed in, whereas the view writes to standard output, so its tests swap the buffer of
 * std::cout and read what arrives.
 */
#include "QRPayment.h"
#include "QRCodeView.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include <iostream>
#include <sstream>

namespace karvo {
namespace {

// A trailing newline yields a last empty entry, so a report of five lines comes back as six.
std::vector<QString> linesOf(const std::ostringstream& out) {
    std::vector<QString> lines;
    for (const QString& line : QString::fromStdString(out.str()).split(u'\n'))
        lines.push_back(line);
    return lines;
}

// Standard output captured for the life of the object.
class CapturedStdout {
public:
    // Members are built in declaration order, so out must stay declared above old_: its buffer has
    // to exist before std::cout is pointed at it.
    CapturedStdout() : old_(std::cout.rdbuf(out.rdbuf())) {}
    // Runs before out is destroyed, so std::cout never keeps a dead buffer.
    ~CapturedStdout() { std::cout.rdbuf(old_); }
    std::ostringstream out;

private:
    std::streambuf* old_;
};

TEST(QRPayment, StoredTextIsOneLineOfStandardBase64OfAJpeg) {
    const QString& text = QRPayment::qrImageBase64;
    EXPECT_EQ(text.size() % 4, 0);
    EXPECT_FALSE(text.contains(u'\n'));
    const auto data = QRPayment::decode(text);
    ASSERT_TRUE(data);
    // A JPEG starts with the marker FF D8 and ends with FF D9, so a cut at either end would show.
    EXPECT_TRUE(data->startsWith("\xFF\xD8"));
    EXPECT_TRUE(data->endsWith("\xFF\xD9"));
}

TEST(QRPayment, MakesThePictureAndSaysItsSize) {
    std::ostringstream out;
    const auto image = QRPayment::createQRImage(QRPayment::qrImageBase64, out);
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->isNull());
    // The size reported is that of the decoded data, not of the base64 text.
    const qsizetype bytes = QRPayment::decode(QRPayment::qrImageBase64)->size();
    EXPECT_EQ(out.str(), QStringLiteral("✅ สร้างภาพสำเร็จ ขนาด: %1 bytes\n").arg(bytes).toStdString());
}

TEST(QRPayment, TextThatIsNoPictureGivesTheTwoFailureLines) {
    const QString valid = QRPayment::qrImageBase64;
    const QString cases[] = {
        valid.left(76) + u'\n' + valid.mid(76), // a line break: decoding takes no options
        QStringLiteral("aGVsbG8gd29ybGQ="),     // decodes, but to text
        QStringLiteral("abc"),                  // not a multiple of four
        QStringLiteral("ab=c"),                 // padding in the middle
        QStringLiteral("ab-_"),                 // the URL alphabet
        QString(),
    };
    for (const QString& text : cases) {
        SCOPED_TRACE(text.left(20).toStdString());
        std::ostringstream out;
        EXPECT_FALSE(QRPayment::createQRImage(text, out));
        // Undecodable text and decodable text that is no picture give the same two lines. The
        // length is that of the text as passed in, so "abc" reports 3.
        EXPECT_EQ(out.str(), QStringLiteral("❌ ไม่สามารถแปลง base64 เป็น Data ได้\nBase64 length: %1\n")
                                 .arg(text.size())
                                 .toStdString());
    }
}

TEST(QRPayment, TestBase64WritesLengthEndsAndVerdict) {
    std::ostringstream valid;
    QRPayment::testBase64(QRPayment::qrImageBase64, valid);
    const auto lines = linesOf(valid);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], QStringLiteral("🔍 ทดสอบ Base64:"));
    EXPECT_EQ(lines[1], QStringLiteral("ความยาว: %1").arg(QRPayment::qrImageBase64.size()));
    // The report shows the first and last 50 characters; a text shorter than that appears whole on
    // both lines, as with the four characters below.
    EXPECT_EQ(lines[2], QStringLiteral("เริ่มต้น: ") + QRPayment::qrImageBase64.left(50));
    EXPECT_EQ(lines[3], QStringLiteral("สิ้นสุด: ") + QRPayment::qrImageBase64.right(50));
    EXPECT_EQ(lines[4], QStringLiteral("✅ Base64 ถูกต้อง ขนาด: %1 bytes")
                            .arg(QRPayment::decode(QRPayment::qrImageBase64)->size()));

    std::ostringstream shortText;
    QRPayment::testBase64(QStringLiteral("aGk="), shortText);
    // Four characters with one padding sign decode to 3 - 1 = 2 bytes.
    EXPECT_EQ(shortText.str(), "🔍 ทดสอบ Base64:\nความยาว: 4\nเริ่มต้น: aGk=\nสิ้นสุด: aGk=\n"
                               "✅ Base64 ถูกต้อง ขนาด: 2 bytes\n");

    std::ostringstream broken;
    QRPayment::testBase64(QStringLiteral("a b="), broken);
    EXPECT_EQ(linesOf(broken)[4], QStringLiteral("❌ Base64 ไม่ถูกต้อง"));
}

// Searches nested children too and returns null when no button has the text, which the first
// sheet's check relies on.
QPushButton* buttonNamed(QWidget& parent, const QString& text) {
    for (QPushButton* button : parent.findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

TEST(QRCodeView, ShowsThePictureOrThePlaceholderWithItsTestButton) {
    {
        // The capture has to exist before the sheet, which prints its line without any click. The
        // inner block restores std::cout before the second capture begins, keeping the two outputs
        // apart.
        CapturedStdout captured;
        QRCodeView sheet;
        EXPECT_TRUE(sheet.showsPicture());
        EXPECT_EQ(buttonNamed(sheet, QStringLiteral("ทดสอบ Base64")), nullptr);
        EXPECT_TRUE(captured.out.str().starts_with("✅ สร้างภาพสำเร็จ ขนาด: "));
    }
    CapturedStdout captured;
    QRCodeView sheet(QStringLiteral("bm90IGEgcGljdHVyZQ=="), nullptr);
    // This text is valid base64 but no picture, so the placeholder appears along with the test
    // button.
    EXPECT_FALSE(sheet.showsPicture());
    EXPECT_EQ(captured.out.str(), "❌ ไม่สามารถแปลง base64 เป็น Data ได้\nBase64 length: 20\n");
    QPushButton* test = buttonNamed(sheet, QStringLiteral("ทดสอบ Base64"));
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->accessibleName(), test->text());
    test->click();
    // testBase64() judges the decoding alone, so it reports success where the picture failed: 20
    // characters with two padding signs give 15 - 2 = 13 bytes.
    EXPECT_TRUE(captured.out.str().ends_with("✅ Base64 ถูกต้อง ขนาด: 13 bytes\n"));
}

TEST(QRCodeView, CloseButtonEndsTheSheet) {
    CapturedStdout captured;
    QRCodeView sheet;
    sheet.show();
    QPushButton* close = buttonNamed(sheet, QStringLiteral("ปิด"));
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_FALSE(sheet.isVisible());
    // Closing counts as accepting the dialog, and the sheet is hidden rather than destroyed, so
    // its result can still be read.
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

TEST(FittedPicture, KeepsTheAspectOfAPictureThatIsNotSquare) {
    FittedPicture picture(QImage(400, 200, QImage::Format_RGB32), 12);
    picture.resize(300, 300);
    // The width limits the scale: 300 / 400 = 0.75 makes the picture 300 x 150, and the 150 left
    // over is split into 75 above and below.
    EXPECT_EQ(picture.pictureRect(), QRectF(0, 75, 300, 150));
}

} // namespace
} // namespace karvo
