#include "AppInfo.h"
#include "ContentLayout.h"
#include "PageModePreference.h"
#include "PreviewLayout.h"
#include "StatusColour.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <QSettings>

namespace karvo {
namespace {

TEST(StatusColour, FirstMatchingWordAnywhereInTheTextWins) {
    const struct {
        const char* message;
        StatusTone tone;
    } cases[] = {
        {"เสร็จสิ้น", StatusTone::finished},
        {"ล้างข้อมูลเสร็จสิ้น", StatusTone::finished},
        {"เริ่มใน 3 วินาที...", StatusTone::countdown},
        {"กำลังกรอกหัวข้อ 1, 2, 5...", StatusTone::working},
        {"หยุดแล้ว", StatusTone::stopped},
        // The cursor-field failure mentions "เริ่มใน" in its middle: orange.
        {"ไม่พบช่องคะแนนที่เคอร์เซอร์ คลิกช่องหัวข้อแรกของแถวที่จะเริ่มใน Chrome แล้วกดเริ่มใหม่", StatusTone::countdown},
        // Earlier rows of the table win over later ones.
        {"หยุดแล้ว เสร็จสิ้น", StatusTone::finished},
        {"กำลังหยุด", StatusTone::working},
        {"หยุด เริ่มใน", StatusTone::countdown},
        {"", StatusTone::neutral},
        {"กรุณาอนุญาต Accessibility ใน System Settings > Privacy & Security", StatusTone::neutral},
        {"ไม่พบข้อมูลสำหรับกรอก", StatusTone::neutral},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(statusTone(QString::fromUtf8(c.message)), c.tone);
    }
}

TEST(StatusColour, BackgroundsAreTheNamedColoursAtTheirOpacity) {
    const QPalette light = lightPalette();
    const SystemColours colours = systemColours(light);
    EXPECT_EQ(statusBackground(StatusTone::finished, light), withOpacity(colours.green, 0.2));
    EXPECT_EQ(statusBackground(StatusTone::countdown, light), withOpacity(colours.orange, 0.2));
    EXPECT_EQ(statusBackground(StatusTone::working, light), withOpacity(colours.blue, 0.2));
    EXPECT_EQ(statusBackground(StatusTone::stopped, light), withOpacity(colours.red, 0.2));
    EXPECT_EQ(statusBackground(StatusTone::neutral, light), withOpacity(colours.gray, 0.1));
    EXPECT_NE(statusBackground(StatusTone::finished, darkPalette()),
              statusBackground(StatusTone::finished, light));
}

TEST(PreviewLayout, NumberColumnGrowsTenPointsADigitOfTheRowCount) {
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

TEST(ContentLayout, HeightLimitFollowsTheScreenUpTo680) {
    EXPECT_EQ(contentHeightLimit(QRect(0, 0, 1280, 700)), 640);
    EXPECT_EQ(contentHeightLimit(QRect(0, 25, 1280, 739)), 679);
    EXPECT_EQ(contentHeightLimit(QRect(0, 0, 1280, 740)), 680);
    EXPECT_EQ(contentHeightLimit(QRect(0, 0, 2560, 1415)), 680);
    EXPECT_EQ(contentHeightLimit(std::nullopt), 680);
}

TEST(PageModePreference, StoredRawValuesAndUnknownOnes) {
    QSettings settings;
    const struct {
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
        settings.remove(QStringLiteral("pageMode"));
        if (c.stored)
            settings.setValue(QStringLiteral("pageMode"), *c.stored);
        EXPECT_EQ(readPageMode(settings), c.mode);
    }
    for (PageMode mode : allPageModes) {
        writePageMode(settings, mode);
        EXPECT_EQ(settings.value(QStringLiteral("pageMode")).toString(), rawValue(mode));
        EXPECT_EQ(readPageMode(settings), mode);
    }
    settings.remove(QStringLiteral("pageMode"));
}

TEST(AppInfo, VersionIsDevWithoutOneAndCreditsAreThreeLines) {
    AppInfo info;
    info.developerName = QStringLiteral("ครูสมชาย");
    info.developerEmail = QStringLiteral("somchai@example.org");
    info.developerWebsite = QStringLiteral("example.org/somchai");
    EXPECT_EQ(info.versionText(), QStringLiteral("dev"));
    info.shortVersion = QStringLiteral("1.4.2");
    EXPECT_EQ(info.versionText(), QStringLiteral("1.4.2"));
    EXPECT_EQ(info.creditsText(),
              QStringLiteral("พัฒนาโดย ครูสมชาย\nsomchai@example.org\nexample.org/somchai"));
}

} // namespace
} // namespace karvo
