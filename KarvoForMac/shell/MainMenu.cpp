#include "MainMenu.h"

#include "AppDelegate.h"

#include <QApplication>
#include <QKeySequence>
#include <QLibraryInfo>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTranslator>

namespace karvo {

namespace {

// Outside macOS every item keeps its place: no role, so that Qt guesses none from the text.
QAction* addItem(QMenu* menu, const QString& title, const QString& shortcut,
                 QAction::MenuRole role = QAction::NoRole) {
    QAction* action = menu->addAction(title);
    if (!shortcut.isEmpty())
        action->setShortcut(QKeySequence(shortcut));
    action->setMenuRole(role);
    return action;
}

// Qt asks the installed translators for the texts of its application menu on macOS each time
// it builds it; this one answers them in Thai.
class ApplicationMenuTranslator final : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (qstrcmp(context, "MAC_APPLICATION_MENU") != 0)
            return {};
        return applicationMenuText(source);
    }
};

// Once per process: Qt's own Thai catalogue where one is installed, and our texts for its
// application menu, which are asked first.
void installApplicationMenuTexts() {
    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    auto* qtTexts = new QTranslator(qApp);
    if (qtTexts->load(QLocale(QLocale::Thai), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    else
        delete qtTexts;
    QCoreApplication::installTranslator(new ApplicationMenuTranslator(qApp));
}

// Lists the open windows below the window menu's own items, as the desktop's window list.
void listOpenWindows(QMenu* menu, QAction* separator) {
    const QList<QAction*> actions = menu->actions();
    for (qsizetype i = actions.indexOf(separator) + 1; i < actions.size(); ++i)
        menu->removeAction(actions[i]), actions[i]->deleteLater();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowTitle().isEmpty() || qobject_cast<QMenu*>(window))
            continue;
        QAction* item = menu->addAction(window->windowTitle());
        item->setCheckable(true);
        item->setChecked(window->isActiveWindow());
        QObject::connect(item, &QAction::triggered, window, [window] {
            window->showNormal();
            window->raise();
            window->activateWindow();
        });
    }
    separator->setVisible(actions.indexOf(separator) + 1 < menu->actions().size());
}

} // namespace

QString applicationMenuText(const char* source) {
    static const struct {
        const char* source;
        const char* thai;
    } texts[] = {
        {"About %1", "เกี่ยวกับ %1"},      {"Hide %1", "ซ่อน %1"},       {"Quit %1", "ออกจาก %1"},
        {"Services", "บริการ"},          {"Hide Others", "ซ่อนแอปอื่น"}, {"Show All", "แสดงทั้งหมด"},
        {"Preferences...", "การตั้งค่า…"},
    };
    for (const auto& text : texts)
        if (qstrcmp(source, text.source) == 0)
            return QString::fromUtf8(text.thai);
    return {};
}

void buildMainMenu(QMainWindow& window, AppDelegate& delegate, const QString& applicationName,
                   MenuLayout layout) {
    QMenuBar* bar = window.menuBar();
    const bool mac = layout == MenuLayout::macOS;
    // On macOS the items with a role leave the Window menu for Qt's application menu, which
    // has its own Hide (Command-H); ours would never fire.
    QMenu* windows = mac ? bar->addMenu(QStringLiteral("หน้าต่าง")) : nullptr;
    QMenu* app = mac ? windows : bar->addMenu(applicationName);
    if (mac)
        installApplicationMenuTexts();

    QAction* about = addItem(app, QStringLiteral("เกี่ยวกับ ") + applicationName, {},
                             mac ? QAction::AboutRole : QAction::NoRole);
    QObject::connect(about, &QAction::triggered, &delegate, &AppDelegate::showAbout);
    QAction* updates = addItem(app, QStringLiteral("ตรวจหาอัปเดต…"), {},
                               mac ? QAction::ApplicationSpecificRole : QAction::NoRole);
    QObject::connect(updates, &QAction::triggered, &delegate, &AppDelegate::checkForUpdates);
    if (!mac) {
        app->addSeparator();
        QAction* hide = addItem(app, QStringLiteral("ซ่อน ") + applicationName, QStringLiteral("Ctrl+H"));
        // Hiding the only window would leave nothing to bring it back from where there is no
        // Dock; it goes to the task bar instead.
        QObject::connect(hide, &QAction::triggered, &window, &QWidget::showMinimized);
    }
    QAction* quit = addItem(app, QStringLiteral("ออกจาก ") + applicationName, QStringLiteral("Ctrl+Q"),
                            mac ? QAction::QuitRole : QAction::NoRole);
    QObject::connect(quit, &QAction::triggered, qApp, [] {
        // Closing first lets the window keep its frame; quitting then ends any run.
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });

    if (!mac)
        windows = bar->addMenu(QStringLiteral("หน้าต่าง"));
    QAction* minimize = addItem(windows, QStringLiteral("ย่อ"), QStringLiteral("Ctrl+M"));
    QObject::connect(minimize, &QAction::triggered, &window, [] {
        if (QWidget* active = QApplication::activeWindow())
            active->showMinimized();
    });
    QAction* close = addItem(windows, QStringLiteral("ปิด"), QStringLiteral("Ctrl+W"));
    QObject::connect(close, &QAction::triggered, &window, [&window] {
        QWidget* active = QApplication::activeWindow();
        (active ? active : &window)->close();
    });
    QAction* separator = windows->addSeparator();
    separator->setVisible(false);
    QObject::connect(windows, &QMenu::aboutToShow, windows,
                     [windows, separator] { listOpenWindows(windows, separator); });
}

} // namespace karvo
