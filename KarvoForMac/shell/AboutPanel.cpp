/*
 * Builds the About box from the application's details and hands it back unshown, leaving the
 * caller to show it.
 */
#include "AboutPanel.h"

#include "AppInfo.h"
#include "Icons.h"

#include <QMessageBox>
#include <QPushButton>

namespace karvo {

QMessageBox* makeAboutPanel(const AppInfo& info, QWidget* parent) {
    auto* panel = new QMessageBox(parent);
    // The panel deletes itself on closing, so a caller that keeps the pointer needs a guarded one.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::NonModal);
    panel->setWindowTitle(QStringLiteral("เกี่ยวกับ ") + info.bundleName);
    panel->setIconPixmap(applicationIcon().pixmap(64, 64));
    // Plain text keeps the line break before the version and shows any markup characters
    // literally.
    panel->setTextFormat(Qt::PlainText);
    panel->setText(info.bundleName + QStringLiteral("\nเวอร์ชัน ") + info.versionText());
    panel->setInformativeText(info.creditsText());
    QPushButton* ok = panel->addButton(QStringLiteral("ตกลง"), QMessageBox::AcceptRole);
    ok->setAccessibleName(ok->text());
    return panel;
}

} // namespace karvo
