/*
 * Supplies the application's colours and fonts. The lightness of a palette's window colour decides
 * between light and dark, both for the system colours and for the desktop's appearance.
 * desktopAppearance reads the palette in force, so it has to be called before applyTheme replaces
 * that palette. textFont starts from the application's font, so it gives the themed families only
 * once applyTheme has run.
 */
#include "Theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStyleFactory>

namespace karvo {

// Lightness runs from 0 to 255. The window grays below, 236 for light and 50 for dark, fall on
// their own sides of the limit.
bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

SystemColours systemColours(const QPalette& palette) {
    // The values are matched to SystemColours by position, so reordering its members would
    // silently swap colours.
    if (isDark(palette))
        return {QColor(10, 132, 255), QColor(48, 209, 88),   QColor(255, 159, 10),      QColor(10, 132, 255),
                QColor(255, 69, 58),  QColor(152, 152, 157), QColor(255, 255, 255, 140)};
    return {QColor(0, 122, 255), QColor(52, 199, 89),   QColor(255, 149, 0), QColor(0, 122, 255),
            QColor(255, 59, 48), QColor(142, 142, 147), QColor(0, 0, 0, 128)};
}

// Scales the existing alpha instead of replacing it: alpha 140 with opacity 0.5 gives 70. The
// colour is passed by value, so the caller's stays as it was.
QColor withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

namespace {

QPalette makePalette(QColor window, QColor base, QColor alternateBase, QColor text, QColor button,
                     QColor disabledText, QColor accent) {
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, alternateBase);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabledText);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, accent);
    // The bevel shades scale the button's brightness: in the dark palette, gray 85 divided by 1.6
    // gives 53 for Dark.
    p.setColor(QPalette::Light, button.lighter(130));
    p.setColor(QPalette::Midlight, button.lighter(115));
    p.setColor(QPalette::Mid, button.darker(130));
    p.setColor(QPalette::Dark, button.darker(160));
    p.setColor(QPalette::Shadow, Qt::black);
    // setColor without a group sets every group, so the disabled text has to come after the calls
    // above or they would overwrite it.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    return p;
}

} // namespace

QPalette lightPalette() {
    return makePalette(QColor(236, 236, 236), Qt::white, QColor(244, 245, 245), QColor(0, 0, 0, 217),
                       QColor(252, 252, 252), QColor(0, 0, 0, 64), QColor(0, 122, 255));
}

QPalette darkPalette() {
    return makePalette(QColor(50, 50, 50), QColor(30, 30, 30), QColor(42, 42, 42), QColor(255, 255, 255, 217),
                       QColor(85, 85, 85), QColor(255, 255, 255, 64), QColor(10, 132, 255));
}

Appearance desktopAppearance() {
    return isDark(QGuiApplication::palette()) ? Appearance::dark : Appearance::light;
}

namespace {

// Waree and Loma carry Thai. Tlwg Mono is left out: Qt gives its Thai marks an advance of
// their own, so vowels and tone marks land beside their consonants.
QStringList sansFamilies() {
    return {QStringLiteral("Waree"), QStringLiteral("Loma"), QStringLiteral("DejaVu Sans")};
}
QStringList monoFamilies() { return {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Loma")}; }

int pixelSize(TextStyle style) {
    switch (style) {
    case TextStyle::title2:
        return 17;
    case TextStyle::headline:
    case TextStyle::body:
        return 13;
    case TextStyle::caption:
    case TextStyle::caption2:
        return 10;
    }
    // Reached only by a value outside the enumeration, as the switch covers each style.
    return 13;
}

QFont styled(QFont font, TextStyle style) {
    font.setPixelSize(pixelSize(style));
    // Headline has the same 13 pixels as body and differs only in weight. Bold is set either way,
    // so the weight of the font passed in does not carry over.
    font.setBold(style == TextStyle::headline);
    return font;
}

} // namespace

QFont textFont(TextStyle style) { return styled(QApplication::font(), style); }

QFont monospacedFont(TextStyle style) {
    QFont font;
#ifdef Q_OS_MACOS
    font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
#else
    // Families are tried in order: characters the first one lacks, such as Thai, are taken from
    // the next.
    font.setFamilies(monoFamilies());
#endif
    // The hint steers font matching towards a monospaced face where none of the named families is
    // installed.
    font.setStyleHint(QFont::Monospace);
    return styled(font, style);
}

void applyTheme(QApplication& app, Appearance appearance) {
#ifndef Q_OS_MACOS
    // The application takes ownership of the style.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font;
    font.setFamilies(sansFamilies());
    font.setPixelSize(13);
    app.setFont(font);
#endif
    // Applies on every platform, so macOS keeps its native style and font but still gets these
    // colours.
    app.setPalette(appearance == Appearance::dark ? darkPalette() : lightPalette());
}

} // namespace karvo
