#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QApplication;

namespace karvo {

enum class Appearance { light, dark };

// The named system colours the window uses, for the palette's appearance.
struct SystemColours {
    QColor accent;
    QColor green;
    QColor orange;
    QColor blue;
    QColor red;
    QColor gray;
    QColor secondaryText;
};

SystemColours systemColours(const QPalette& palette);
bool isDark(const QPalette& palette);
QColor withOpacity(QColor colour, double opacity);

QPalette lightPalette();
QPalette darkPalette();

// The appearance the desktop asks for, judged from the platform theme's own palette.
Appearance desktopAppearance();

// Style, palette and Thai-capable fonts for the whole application.
void applyTheme(QApplication& app, Appearance appearance);

// Text styles in the sizes of the desktop the window was first drawn for; one point is
// one device-independent pixel.
enum class TextStyle { title2, headline, body, caption, caption2 };
QFont textFont(TextStyle style);
QFont monospacedFont(TextStyle style);

} // namespace karvo
