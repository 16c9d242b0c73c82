/*
 * Lays out three buttons and turns their clicks into signals. Start and stop are passed straight
 * on, while clear first opens a message box, and clearConfirmed is emitted only for that box's
 * destructive button. A click does not switch the buttons' enabled state: the owner has to call
 * setRunning when a run begins or ends. The row count is kept for the box's title.
 */
#include "RunControls.h"

#include "ContentLayout.h"
#include "Icons.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace karvo {

namespace {

// The same colour goes to the icon and to the button's own palette, so symbol and text match.
QPushButton* labelledButton(const QString& symbol, const QString& text, const QColor& colour) {
    auto* button = new QPushButton(symbolIcon(symbol, colour, 16), text);
    button->setAccessibleName(text);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, colour);
    button->setPalette(palette);
    button->setMinimumHeight(32);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

} // namespace

RunControls::RunControls(QWidget* parent) : QWidget(parent) {
    const QColor primary = palette().color(QPalette::WindowText);
    start_ = labelledButton(QStringLiteral("play.circle.fill"), QStringLiteral("เริ่มกรอก"), primary);
    stop_ = labelledButton(QStringLiteral("stop.circle.fill"), QStringLiteral("หยุด"), primary);
    clear_ =
        labelledButton(QStringLiteral("eraser"), QStringLiteral("ล้างช่องทั้งหมด"), systemColours(palette()).red);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(sectionSpacing);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // Equal stretch factors share the row's width evenly between start and stop.
    row->addWidget(start_, 1);
    row->addWidget(stop_, 1);
    layout->addLayout(row);
    layout->addWidget(clear_);

    connect(start_, &QPushButton::clicked, this, &RunControls::startClicked);
    connect(stop_, &QPushButton::clicked, this, &RunControls::stopClicked);
    connect(clear_, &QPushButton::clicked, this, &RunControls::openClearConfirmation);
    // Begins in the idle state, with stop disabled.
    setRunning(false);
}

void RunControls::setRunning(bool running) {
    start_->setEnabled(!running);
    clear_->setEnabled(!running);
    stop_->setEnabled(running);
}

void RunControls::setRowCount(qsizetype rows) {
    rows_ = rows;
    // A box that is already open is retitled too, so it does not ask about an outdated number of
    // rows.
    if (confirm_) {
        confirm_->setWindowTitle(confirmationTitle());
        confirm_->setText(confirmationTitle());
    }
}

QString RunControls::confirmationTitle() const {
    return QStringLiteral("ล้างข้อมูล ") + QString::number(rows_) + QStringLiteral(" แถว?");
}

void RunControls::openClearConfirmation() {
    // One confirmation at a time: a further request while the box exists does nothing.
    if (confirm_)
        return;
    auto* box = new QMessageBox(this);
    // Closing deletes the box, which resets the QPointer confirm_ to null and lets the next click
    // open a new one.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(confirmationTitle());
    box->setText(confirmationTitle());
    box->setInformativeText(
        QStringLiteral("จะล้างเฉพาะช่องที่ปุ่มเริ่มกรอกจะกรอก ตามข้อมูลที่คัดลอกไว้และหัวข้อที่ติ๊กบนหน้าเว็บ"));
    QPushButton* clear = box->addButton(QStringLiteral("ล้าง"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("ยกเลิก"), QMessageBox::RejectRole);
    clear->setAccessibleName(clear->text());
    cancel->setAccessibleName(cancel->text());
    // Return and Esc both lead to cancel, so clearing takes a deliberate press of its own button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::buttonClicked, this, [this, clear](QAbstractButton* button) {
        if (button == clear)
            emit clearConfirmed();
    });
    confirm_ = box;
    // open() returns at once; the answer arrives later through buttonClicked.
    box->open();
}

} // namespace karvo
