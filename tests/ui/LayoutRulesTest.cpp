/*
 * Pins down the small rules behind the window as tables of input and expected result: status
 * colours, preview column widths, the height limit, two stored preferences and the text about the
 * app. The layout functions are called directly with numbers, while the status tests go through a
 * real StatusBox. The preference tests write to the process's QSettings and remove their key at
 * the end, so that later tests start without it.
 */
#include "AppInfo.h"
#include "ContentLayout.h"
#include "PacingPreference.h"
#include "PageModePreference.h"
#include "PreviewLayout.h"
#include "StatusBox.h"
#include "StatusColour.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSettings>
#include <QTextDocument>

namespace karvo {
namespace {

// The box takes its colour from the status kind, whatever words the text holds.
TEST(StatusColour, StatusBoxIsColouredByKindNotByText) {
    // The expected fills are built from the light palette's system colours, at opacity 0.2 for the
    // coloured kinds and 0.1 for the grey idle one.
    const QPalette light = lightPalette();
    const SystemColours colours = systemColours(light);
    const QColor green = withOpacity(colours.green, 0.2);
    const QColor orange = withOpacity(colours.orange, 0.2);
    const QColor blue = withOpacity(colours.blue, 0.2);
    const QColor red = withOpacity(colours.red, 0.2);
    const QColor grey = withOpacity(colours.gray, 0.1);
    // Several messages carry wording that belongs to another kind. The last failed one joins words
    // used by the progress and finished messages, yet must stay red.
    const struct {
        StatusKind kind;
        const char* message;
        QColor colour;
    } cases[] = {
        {StatusKind::finished, "เสร็จสิ้น", green},
        {StatusKind::finished, "ล้างข้อมูลเสร็จสิ้น", green},
        {StatusKind::finished, "เสร็จสิ้น (ตรวจค่าไม่ได้ 3 ช่อง)", green},
        {StatusKind::countdown, "เริ่มใน 3 วินาที...", orange},
        {StatusKind::progress, "กำลังกรอกหัวข้อ 1, 2, 5...", blue},
        {StatusKind::stopped, "หยุดแล้ว", red},
        // The cursor-field failure mentions "เริ่มใน" in its middle: still the failure colour.
        {StatusKind::failed, "ไม่พบช่องคะแนนที่เคอร์เซอร์ คลิกช่องหัวข้อแรกของแถวที่จะเริ่มใน Chrome แล้วกดเริ่มใหม่", red},
        {StatusKind::failed, "กรุณาอนุญาต Accessibility ใน System Settings > Privacy & Security", red},
        {StatusKind::failed, "ไม่พบข้อมูลสำหรับกรอก", red},
        {StatusKind::failed, "กำลังเสร็จสิ้น", red},
        {StatusKind::idle, "", grey},
    };
    StatusBox box;
    // The expected colours come from this palette, so the box must have it before its fill is
    // compared.
    box.setPalette(light);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        box.setStatus(c.kind, QString::fromUtf8(c.message));
        EXPECT_EQ(box.kind(), c.kind);
        EXPECT_EQ(box.currentFill(), c.colour);
        // The free function must agree with the widget, so both are held to the same colour.
        EXPECT_EQ(statusBackground(c.kind, light), c.colour);
    }
    // The same kind must give another fill under the dark palette, which shows that the palette
    // passed in counts.
    EXPECT_NE(statusBackground(StatusKind::finished, darkPalette()),
              statusBackground(StatusKind::finished, light));
}

// A copied cell quoted in a message is shown as typed, never as markup.
TEST(StatusColour, StatusTextIsShownLiterally) {
    StatusBox box;
    const QString message = QStringLiteral("แถวที่ 1 หัวข้อ 2: \"<b>2</b>\" เว็บไม่รับ (ต้องเป็นตัวเลขไม่เกิน 3)");
    // Makes sure the sample would pass for markup. A QLabel left on its automatic format would
    // render it, so with a plainer sample the check below would prove little.
    ASSERT_TRUE(Qt::mightBeRichText(message));
    box.setStatus(StatusKind::failed, message);
    const auto* label = box.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(box.message(), message);
}

TEST(PreviewLayout, NumberColumnGrowsTenPointsADigitOfTheRowCount) {
    // The widths follow 14 + 10 x digits: 9 rows give 24, 10 rows give 34, and 100000 rows, with
    // six digits, give 74. The pairs 9/10, 99/100 and 999/1000 sit on either side of a change.
    const struct {
        qsizetype rows;
        double width;
    } cases[] = {{1, 24}, {9, 24}, {10, 34}, {99, 34}, {100, 44}, {999, 44}, {1000, 54}, {100000, 74}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        EXPECT_EQ(previewNumberWidth(c.rows), c.width);
    }
}

TEST(PreviewLayout, CellsShareWhatIsLeftDownToTheFloor) {
    // Each width is (268 - 8 - number column) / columns, but at least 22. Ten rows and two columns
    // give (260 - 34) / 2 = 113; twelve rows and eleven columns would give about 20.5, so the
    // floor applies.
    const struct {
        qsizetype rows, columns;
        double width;
    } cases[] = {
        {1, 1, 236},       // one value 90
        {5, 3, 236.0 / 3}, // about 78.7
        {9, 2, 118},       //
        {10, 2, 113},      // the tenth row narrows every cell
        {12, 10, 22.6},    //
        {12, 11, 22},      // the floor: 34 + 11 x 22 = 276, wider than 268
        {100000, 40, 22},  //
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.columns << " columns");
        EXPECT_NEAR(previewCellWidth(previewNumberWidth(c.rows), c.columns), c.width, 1e-9);
    }
}

// The limit is the screen rectangle's height less 60, capped at 680, so 740 is the first height to
// reach the cap.
TEST(ContentLayout, HeightLimitFollowsTheScreenUpTo680) {
    EXPECT_EQ(contentHeightLimit(QRect(0, 0, 1280, 700)), 640);
    // The top offset of 25 must not count: 739 - 60 = 679, whereas measuring from the bottom edge
    // would reach the cap.
    EXPECT_EQ(contentHeightLimit(QRect(0, 25, 1280, 739)), 679);
    EXPECT_EQ(contentHeightLimit(QRect(0, 0, 1280, 740)), 680);
    EXPECT_EQ(contentHeightLimit(QRect(0, 0, 2560, 1415)), 680);
    // Without a screen the cap itself is the answer.
    EXPECT_EQ(contentHeightLimit(std::nullopt), 680);
}

TEST(PageModePreference, StoredRawValuesAndUnknownOnes) {
    // A default QSettings uses the organisation, application name and INI directory that the test
    // program's main() sets before running the tests.
    QSettings settings;
    const struct {
        // An empty optional means that the key is absent, which is a different case from a stored
        // value nobody recognises.
        std::optional<QVariant> stored;
        PageMode mode;
    } cases[] = {
        {std::nullopt, PageMode::automatic},
        {QStringLiteral("auto"), PageMode::automatic},
        {QStringLiteral("sequential"), PageMode::sequential},
        {QStringLiteral("characteristics"), PageMode::scoreTable},
        {QStringLiteral("scoreTable"), PageMode::automatic}, // the case name, not a raw value
        {QStringLiteral("Sequential"), PageMode::automatic},
        {QString(), PageMode::automatic},
        {QVariant(3), PageMode::automatic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored->toString().toStdString() : "missing");
        // Clears what the previous case stored; otherwise the case with no stored value would read
        // a leftover.
        settings.remove(QStringLiteral("pageMode"));
        if (c.stored)
            settings.setValue(QStringLiteral("pageMode"), *c.stored);
        EXPECT_EQ(readPageMode(settings), c.mode);
    }
    // The round trip also checks the stored text itself, since reading back alone would pass if
    // writer and reader shared a wrong spelling.
    for (PageMode mode : allPageModes) {
        writePageMode(settings, mode);
        EXPECT_EQ(settings.value(QStringLiteral("pageMode")).toString(), rawValue(mode));
        EXPECT_EQ(readPageMode(settings), mode);
    }
    settings.remove(QStringLiteral("pageMode"));
}

// Same scheme as for the page mode, with fixedPauses as the fallback: matching is by exact raw
// text, so "Page" with a capital falls back although "page" is known.
TEST(PacingPreference, StoredRawValuesAndUnknownOnes) {
    QSettings settings;
    const struct {
        std::optional<QVariant> stored;
        Pacing pacing;
    } cases[] = {
        {std::nullopt, Pacing::fixedPauses},
        {QStringLiteral("fixed"), Pacing::fixedPauses},
        {QStringLiteral("page"), Pacing::pageConfirmed},
        {QStringLiteral("pageConfirmed"), Pacing::fixedPauses}, // the case name, not a raw value
        {QStringLiteral("Page"), Pacing::fixedPauses},
        {QVariant(1), Pacing::fixedPauses},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored->toString().toStdString() : "missing");
        settings.remove(QStringLiteral("pacing"));
        if (c.stored)
            settings.setValue(QStringLiteral("pacing"), *c.stored);
        EXPECT_EQ(readPacing(settings), c.pacing);
    }
    // Goes through the listed pacings, so one added to allPacings is covered here without a new
    // case.
    for (Pacing pacing : allPacings) {
        writePacing(settings, pacing);
        EXPECT_EQ(settings.value(QStringLiteral("pacing")).toString(), rawValue(pacing));
        EXPECT_EQ(readPacing(settings), pacing);
    }
    settings.remove(QStringLiteral("pacing"));
}

TEST(AppInfo, VersionIsDevWithoutOneAndCreditsAreThreeLines) {
    AppInfo info;
    info.developerName = QStringLiteral("ครูสมชาย");
    info.developerEmail = QStringLiteral("somchai@example.org");
    info.developerWebsite = QStringLiteral("example.org/somchai");
    EXPECT_EQ(info.versionText(), QStringLiteral("dev"));
    info.shortVersion = QStringLiteral("1.4.2");
    EXPECT_EQ(info.versionText(), QStringLiteral("1.4.2"));
    // Only the first line gets a prefix; the address and website follow unchanged, with no newline
    // after the last.
    EXPECT_EQ(info.creditsText(),
              QStringLiteral("พัฒนาโดย ครูสมชาย\nsomchai@example.org\nexample.org/somchai"));
}

} // namespace
} // namespace karvo
