// The menu as macOS gets it, built here by choosing its layout: Qt's application menu is the
// only one, our items reach it by their roles, and Qt's own items read in Thai.
#include "MainMenu.h"
#include "AppDelegate.h"
#include "SimDesktop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace karvo {
namespace {

TEST(MainMenuTest, OnMacOSQtsApplicationMenuIsTheOnlyOneAndTakesOurItemsByRole) {
    test::SimDesktop sim;
    AppInfo info;
    info.bundleName = QStringLiteral("vovaduroDuzorudeVor");
    LaunchOptions options;
    options.exit = [](int) {};
    AppDelegate delegate(sim, info, options);
    QMainWindow window;
    buildMainMenu(window, delegate, info.bundleName, MenuLayout::macOS);

    QStringList menus;
    for (QAction* top : window.menuBar()->actions())
        menus << top->text();
    EXPECT_EQ(menus, QStringList{QStringLiteral("หน้าต่าง")}) << "no application menu of our own";

    struct Item {
        const char* text;
        QAction::MenuRole role;
    };
    const Item expected[] = {{"เกี่ยวกับ vovaduroDuzorudeVor", QAction::AboutRole},
                             {"ตรวจหาอัปเดต…", QAction::ApplicationSpecificRole},
                             {"ออกจาก vovaduroDuzorudeVor", QAction::QuitRole},
                             {"ย่อ", QAction::NoRole},
                             {"ปิด", QAction::NoRole}};
    const QList<QAction*> items = window.menuBar()->actions().front()->menu()->actions();
    QStringList texts;
    for (QAction* action : items)
        if (!action->isSeparator())
            texts << action->text();
    ASSERT_EQ(texts.size(), std::size(expected)) << texts.join(u", ").toStdString();
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(items[qsizetype(i)]->text(), QString::fromUtf8(expected[i].text));
        EXPECT_EQ(items[qsizetype(i)]->menuRole(), expected[i].role);
    }
    for (QAction* action : items)
        EXPECT_FALSE(action->text().startsWith(QStringLiteral("ซ่อน"))) << "Qt's Hide has Command-H";

    // Qt's own items, as it asks the translators for them when it builds its menu.
    const auto qtText = [](const char* source) {
        return QCoreApplication::translate("MAC_APPLICATION_MENU", source)
            .arg(QStringLiteral("vovaduroDuzorudeVor"));
    };
    EXPECT_EQ(qtText("About %1"), QStringLiteral("เกี่ยวกับ vovaduroDuzorudeVor"));
    EXPECT_EQ(qtText("Hide %1"), QStringLiteral("ซ่อน vovaduroDuzorudeVor"));
    EXPECT_EQ(qtText("Quit %1"), QStringLiteral("ออกจาก vovaduroDuzorudeVor"));
    for (const char* source : {"Services", "Hide Others", "Show All"})
        EXPECT_NE(qtText(source), QString::fromUtf8(source)) << source;
}

} // namespace
} // namespace karvo
