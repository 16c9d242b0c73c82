/*
 * Builds the main window's column and ties its controls to the clipboard monitor, the table loader
 * and the fill engine. Clipboard text goes to the loader, and the table that comes back feeds the
 * preview, the row count and the next run. Engine signals drive the status box and the controls,
 * while the sliders write their delays to the engine. Page mode and pacing are kept in QSettings
 * and read again at each start. The widgets must exist before connectEngine and the first state
 * updates, which use them.
 */
#include "ContentView.h"

#include "AutofillManager.h"
#include "ClipboardMonitor.h"
#include "ContentLayout.h"
#include "DataPreview.h"
#include "GridSlider.h"
#include "Icons.h"
#include "PacingPreference.h"
#include "PageModePreference.h"
#include "PreviewTable.h"
#include "PreviewTableLoader.h"
#include "QRCodeView.h"
#include "RoundedPanel.h"
#include "RunControls.h"
#include "StatusBox.h"
#include "Theme.h"

#include <KarvoCore/FillPlan.h>

#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace karvo {

namespace {

// The label has no parent yet; the layout it is added to gives it one. Without a colour it keeps
// the palette's usual text colour.
QLabel* styledLabel(const QString& text, TextStyle style, std::optional<QColor> colour = std::nullopt) {
    auto* label = new QLabel(text);
    label->setFont(textFont(style));
    if (colour) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, *colour);
        label->setPalette(palette);
    }
    return label;
}

QLabel* symbolLabel(const QString& symbol, const QColor& colour, int size) {
    auto* label = new QLabel;
    label->setPixmap(symbolPixmap(symbol, colour, size, 2.0));
    return label;
}

QColor secondary(const QWidget* widget) { return systemColours(widget->palette()).secondaryText; }

// Only the opacity is captured. The grey is worked out from the palette passed at each call, so it
// follows the palette in use then.
RoundedPanel::Fill grayFill(double opacity) {
    return [opacity](const QPalette& p) { return withOpacity(systemColours(p).gray, opacity); };
}

// Asks for the column's own height (up to the limit set as its maximum) and takes less
// only when the window is shorter.
class ColumnScrollArea : public QScrollArea {
public:
    // fitColumn sets the maximum height to the smaller of the column's height and the screen
    // limit, so the hint is that figure: a column of 900 under a limit of 640 asks for 640.
    QSize sizeHint() const override { return {width(), maximumHeight()}; }
    // The window can shrink this area to 120, or to the whole column where that is shorter; the
    // rest is reached by scrolling.
    QSize minimumSizeHint() const override { return {width(), std::min(maximumHeight(), 120)}; }
};

// A section of the column: a vertical stack with no margins of its own.
QVBoxLayout* sectionStack(QWidget* section, int spacing) {
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Fixed notation keeps the number of decimals steady while a slider moves: 2 with one decimal
// reads 2.0, and 0.1 with two reads 0.10.
QString seconds(double value, int decimals) {
    return QString::number(value, 'f', decimals) + QStringLiteral(" วินาที");
}

} // namespace

// The monitor and the engine are children of this view, yet the destructor deletes both by hand to
// control when they go.
ContentView::ContentView(Platform& platform, AppInfo info, std::function<void()> checkForUpdates,
                         QWidget* parent)
    : QWidget(parent), info_(std::move(info)), checkForUpdates_(std::move(checkForUpdates)),
      clipboardMonitor_(new ClipboardMonitor(platform, this)), autofill_(new AutofillManager(platform, this)),
      tableLoader_(new PreviewTableLoader(this)) {
    column_ = new QWidget;
    auto* stack = new QVBoxLayout(column_);
    stack->setContentsMargins(contentPadding, contentPadding, contentPadding, contentPadding);
    stack->setSpacing(sectionSpacing);
    stack->addWidget(dataSection());
    stack->addWidget(pageModeSectionWidget());
    stack->addWidget(timingSection());
    runControls_ = new RunControls;
    stack->addWidget(runControls_);
    status_ = new StatusBox;
    stack->addWidget(status_);
    stack->addWidget(creditsBox());
    stack->addWidget(coffeeSection());
    column_->setFixedWidth(contentWidth);
    // The filter notices when the column's layout asks for new space, for instance after a help
    // text is shown or hidden, and has the height fitted again.
    column_->installEventFilter(this);

    scroll_ = new ColumnScrollArea;
    scroll_->setWidget(column_);
    // The scroll area must not resize the column: fitColumn gives it its full height, and whatever
    // exceeds the visible part scrolls.
    scroll_->setWidgetResizable(false);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setFixedWidth(contentWidth);
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &ContentView::onScrollRangeChanged);
    column_->setAutoFillBackground(false);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // With the stretch below, this centres the column vertically when the window is taller than
    // it.
    outer->addStretch(1);
    outer->addWidget(scroll_, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    // Signals report only later changes, so the present clipboard text, running state and status
    // are then passed by hand through the same paths.
    connectEngine();
    onClipboardChanged(clipboardMonitor_->clipboardContent());
    onRunningChanged(autofill_->isRunning());
    status_->setStatus(autofill_->statusKind(), autofill_->lastMessage());
    // Sets a first height before the view is shown. Without a window handle the primary screen
    // stands in, and showEvent repeats the calculation.
    updateHeightLimit();
}

ContentView::~ContentView() {
    // The children go after this part of the object; they must not call back into it.
    column_->removeEventFilter(this);
    // The screenChanged handler calls updateHeightLimit, which works on the column and the scroll
    // area, so it is cut before those start to go.
    disconnect(screenConnection_);
    // The engine's teardown stops a run and restores the clipboard; nothing of this view
    // listens any more by then.
    autofill_->disconnect(this);
    clipboardMonitor_->disconnect(this);
    tableLoader_->disconnect(this);
    // The engine goes first. Only its links to this view were cut: clipboardHeldChanged still
    // reaches the monitor, which therefore has to outlive the engine's teardown.
    delete autofill_;
    delete clipboardMonitor_;
}

QWidget* ContentView::dataSection() {
    auto* section = new QWidget;
    auto* layout = sectionStack(section, 6);

    auto* header = new QHBoxLayout;
    header->addWidget(styledLabel(QStringLiteral("ข้อมูลต้นฉบับ:"), TextStyle::headline));
    header->addStretch();
    // Empty until the first table arrives; showTable fills it in and hides it when the clipboard
    // has no text.
    rowCount_ = styledLabel(QString(), TextStyle::caption, secondary(this));
    header->addWidget(rowCount_);
    layout->addLayout(header);

    auto* box = new RoundedPanel(grayFill(0.1), 8);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    preview_ = new DataPreview;
    preview_->setFont(monospacedFont(TextStyle::body));
    boxLayout->addWidget(preview_);
    layout->addWidget(box);
    return section;
}

QWidget* ContentView::pageModeSectionWidget() {
    pageSection_ = new QWidget;
    auto* layout = sectionStack(pageSection_, 4);
    layout->addWidget(styledLabel(QStringLiteral("รูปแบบหน้า:"), TextStyle::headline));

    pagePicker_ = new QComboBox;
    pagePicker_->setAccessibleName(QStringLiteral("รูปแบบหน้า"));
    // Items are added in the order of allPageModes, so a picker index is also an index into that
    // array. onPageModePicked and the lookup below both rely on it.
    for (PageMode mode : allPageModes)
        pagePicker_->addItem(pageModeLabel(mode), rawValue(mode));
    pagePicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    layout->addWidget(pagePicker_, 0, Qt::AlignLeading);

    pageHelp_ = styledLabel(QStringLiteral("หน้าคุณลักษณะ และอ่าน คิดวิเคราะห์: กรอกตามหัวข้อที่ติ๊กบนหน้าเว็บ"),
                            TextStyle::caption, secondary(this));
    pageHelp_->setWordWrap(true);
    layout->addWidget(pageHelp_);

    const PageMode mode = pageMode();
    pagePicker_->setCurrentIndex(
        int(std::find(allPageModes.begin(), allPageModes.end(), mode) - allPageModes.begin()));
    pageHelp_->setVisible(mode != PageMode::sequential);
    // Connected after the stored mode has been selected, so restoring the choice is not taken for
    // a pick and written back to the settings.
    connect(pagePicker_, &QComboBox::currentIndexChanged, this, &ContentView::onPageModePicked);
    return pageSection_;
}

QWidget* ContentView::timingSection() {
    auto* section = new QWidget;
    auto* layout = sectionStack(section, 4);
    layout->addWidget(styledLabel(QStringLiteral("ตั้งค่าเวลา:"), TextStyle::headline));

    auto* box = new RoundedPanel(grayFill(0.05), 8);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(10, 6, 10, 6);
    rows->setSpacing(2);
    const SystemColours colours = systemColours(palette());

    // The value label and the slider are passed as references to pointers, so each call fills in
    // the member fields that connectEngine uses later. The lambda is called only inside this
    // function, which lets it capture the local layout and colours by reference.
    auto addDelay = [&](const QString& title, QLabel*& value, GridSlider*& slider, double min, double max,
                        double step, const QColor& tint) {
        auto* line = new QHBoxLayout;
        auto* label = new QLabel(title);
        line->addWidget(label);
        line->addStretch();
        value = styledLabel(QString(), TextStyle::body, secondary(this));
        line->addWidget(value);
        rows->addLayout(line);
        slider = new GridSlider(min, max, step);
        slider->setAccessibleName(title);
        QPalette tinted = slider->palette();
        tinted.setColor(QPalette::Highlight, tint);
        slider->setPalette(tinted);
        rows->addWidget(slider);
    };
    // The pacing sits with the delays it replaces between keys; the field delay still paces a
    // run that follows the clock.
    auto* pacingLine = new QHBoxLayout;
    pacingLine->addWidget(new QLabel(QStringLiteral("จังหวะการกรอก:")));
    pacingLine->addStretch();
    pacingPicker_ = new QComboBox;
    pacingPicker_->setAccessibleName(QStringLiteral("จังหวะการกรอก"));
    // As with the page modes, the picker's order is that of allPacings, and onPacingPicked indexes
    // the array with it.
    for (Pacing pacing : allPacings)
        pacingPicker_->addItem(pacingLabel(pacing), rawValue(pacing));
    pacingPicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    pacingLine->addWidget(pacingPicker_);
    rows->addLayout(pacingLine);
    pacingHelp_ = styledLabel(QStringLiteral("กรอกช่องถัดไปทันทีที่หน้าเว็บรับค่าแล้ว รอแต่ละขั้นไม่เกิน 2 วินาที"),
                              TextStyle::caption, secondary(this));
    pacingHelp_->setWordWrap(true);
    rows->addWidget(pacingHelp_);
    const Pacing stored = pacing();
    pacingPicker_->setCurrentIndex(
        int(std::find(allPacings.begin(), allPacings.end(), stored) - allPacings.begin()));
    pacingHelp_->setVisible(stored == Pacing::pageConfirmed);
    // Connected last for the same reason as the page picker: selecting the stored pacing must not
    // count as a pick.
    connect(pacingPicker_, &QComboBox::currentIndexChanged, this, &ContentView::onPacingPicked);

    // The start delay runs from 1 to 15 seconds in half seconds, the field delay from 0.05 to 1
    // second in steps of 0.05. connectEngine therefore shows the first with one decimal and the
    // second with two.
    addDelay(QStringLiteral("หน่วงก่อนเริ่ม:"), startValue_, startSlider_, 1.0, 15.0, 0.5, colours.blue);
    addDelay(QStringLiteral("หน่วงระหว่างช่อง:"), fieldValue_, fieldSlider_, 0.05, 1.0, 0.05, colours.green);
    layout->addWidget(box);
    return section;
}

QWidget* ContentView::creditsBox() {
    auto* box = new RoundedPanel(grayFill(0.05), 12);
    auto* lines = new QVBoxLayout(box);
    lines->setContentsMargins(5, 5, 5, 5);
    lines->setSpacing(3);
    const QColor grey = secondary(this);

    auto* credit = styledLabel(info_.creditLine(), TextStyle::caption, grey);
    lines->addWidget(credit, 0, Qt::AlignHCenter);

    auto* contact = new QHBoxLayout;
    contact->setSpacing(4);
    contact->addStretch();
    contact->addWidget(symbolLabel(QStringLiteral("envelope"), grey, 10));
    contact->addWidget(styledLabel(info_.developerEmail, TextStyle::caption2, grey));
    contact->addSpacing(6);
    contact->addWidget(symbolLabel(QStringLiteral("globe"), grey, 10));
    contact->addWidget(styledLabel(info_.developerWebsite, TextStyle::caption2, grey));
    contact->addStretch();
    lines->addLayout(contact);

    auto* versionLine = new QHBoxLayout;
    versionLine->setSpacing(8);
    versionLine->addStretch();
    version_ = styledLabel(QStringLiteral("เวอร์ชัน ") + info_.versionText(), TextStyle::caption, grey);
    versionLine->addWidget(version_);
    update_ = new QPushButton(QStringLiteral("ตรวจหาอัปเดต"));
    update_->setAccessibleName(update_->text());
    update_->setFont(textFont(TextStyle::caption));
    // The callback may be empty, and calling an empty std::function throws, so the button then
    // does nothing.
    connect(update_, &QPushButton::clicked, this, [this] {
        if (checkForUpdates_)
            checkForUpdates_();
    });
    versionLine->addWidget(update_);
    versionLine->addStretch();
    lines->addLayout(versionLine);
    return box;
}

QWidget* ContentView::coffeeSection() {
    const QColor orange = systemColours(palette()).orange;
    coffee_ = new QPushButton(symbolIcon(QStringLiteral("cup.and.saucer.fill"), orange, 16),
                              QStringLiteral("เลี้ยงกาแฟผู้พัฒนา"));
    coffee_->setAccessibleName(coffee_->text());
    coffee_->setCursor(Qt::PointingHandCursor);
    QFont font = textFont(TextStyle::body);
    font.setWeight(QFont::Medium);
    coffee_->setFont(font);
    const QColor background = withOpacity(orange, 0.1), pressed = withOpacity(orange, 0.2);
    // Each arg() fills the lowest numbered marker left, wherever it occurs, so the calls must stay
    // in this order: red, green, blue, the resting alpha, the pressed alpha. The first three serve
    // the text and both backgrounds.
    coffee_->setStyleSheet(
        QStringLiteral("QPushButton { color: rgba(%1,%2,%3,255); background-color: rgba(%1,%2,%3,%4);"
                       " border: none; border-radius: 12px; padding: 10px 20px; }"
                       "QPushButton:pressed { background-color: rgba(%1,%2,%3,%5); }")
            .arg(orange.red())
            .arg(orange.green())
            .arg(orange.blue())
            .arg(background.alpha())
            .arg(pressed.alpha()));
    coffee_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(coffee_, &QPushButton::clicked, this, &ContentView::showQRCode);
    return coffee_;
}

// Called once by the constructor, after the sections have made the widgets used here.
void ContentView::connectEngine() {
    connect(clipboardMonitor_, &ClipboardMonitor::clipboardContentChanged, this,
            &ContentView::onClipboardChanged);
    // Links the engine to the monitor directly, without passing through this view, so the
    // destructor's disconnect calls leave it in place.
    connect(autofill_, &AutofillManager::clipboardHeldChanged, clipboardMonitor_,
            &ClipboardMonitor::setHeldByRun);
    connect(tableLoader_, &PreviewTableLoader::loaded, this, &ContentView::showTable);
    connect(autofill_, &AutofillManager::isRunningChanged, this, &ContentView::onRunningChanged);
    // Kind and message change through separate signals, but the box takes them as a pair, so
    // either signal sets both from the engine's present state.
    const auto showStatus = [this] { status_->setStatus(autofill_->statusKind(), autofill_->lastMessage()); };
    connect(autofill_, &AutofillManager::lastMessageChanged, this, showStatus);
    connect(autofill_, &AutofillManager::statusKindChanged, this, showStatus);
    connect(autofill_, &AutofillManager::progressChanged, this, [this] {
        status_->setProgress(autofill_->isRunning(), autofill_->cellsDone(), autofill_->cellsTotal());
    });
    connect(autofill_, &AutofillManager::stopKeyHeardChanged, status_, &StatusBox::setStopKeyHeard);

    // A moved slider writes to the engine, and the engine's signal brings the value back to the
    // slider and its text. The text thus shows what the engine reports, not just where the handle
    // stands.
    auto showStart = [this](double value) {
        startSlider_->showValue(value);
        startValue_->setText(seconds(value, 1));
    };
    auto showField = [this](double value) {
        fieldSlider_->showValue(value);
        fieldValue_->setText(seconds(value, 2));
    };
    connect(autofill_, &AutofillManager::startDelaySecondsChanged, this, showStart);
    connect(autofill_, &AutofillManager::fieldDelaySecondsChanged, this, showField);
    // The engine's delays are put on the sliders before the sliders are connected to it, so
    // setting the opening positions cannot change those delays.
    showStart(autofill_->startDelaySeconds());
    showField(autofill_->fieldDelaySeconds());
    connect(startSlider_, &GridSlider::gridValueChanged, autofill_, &AutofillManager::setStartDelaySeconds);
    connect(fieldSlider_, &GridSlider::gridValueChanged, autofill_, &AutofillManager::setFieldDelaySeconds);

    // Filling and clearing share one path; the flag tells the engine which is meant. Clearing
    // starts from clearConfirmed, not from a bare click.
    connect(runControls_, &RunControls::startClicked, this, [this] { start(false); });
    connect(runControls_, &RunControls::stopClicked, autofill_, &AutofillManager::stop);
    connect(runControls_, &RunControls::clearConfirmed, this, [this] { start(true); });
}

void ContentView::onClipboardChanged(const QString& text) {
    // Remembered here because showTable runs later and receives only the table, while it has to
    // hide the count when there was no text.
    clipboardEmpty_ = text.isEmpty();
    // Dropping the old table also keeps start from running on rows of an earlier clipboard; until
    // the new one arrives it passes the raw text.
    shownTable_.reset(); // until the new text's rows arrive
    tableLoader_->load(text);
}

void ContentView::showTable(std::shared_ptr<const PreviewTable> table) {
    const qsizetype rowCount = table->rowCount();
    rowCount_->setText(clipboardEmpty_ ? QString() : QString::number(rowCount) + QStringLiteral(" แถว"));
    rowCount_->setVisible(!clipboardEmpty_);
    runControls_->setRowCount(rowCount);
    // The view keeps its own share for start. The copy must come before the move on the next line,
    // which empties the local pointer.
    shownTable_ = table;
    preview_->setTable(std::move(table));
}

// Runs for each change of the running state and once from the constructor. The mode and pacing
// pickers are locked during a run, while the delay sliders are left enabled.
void ContentView::onRunningChanged(bool running) {
    pageSection_->setEnabled(!running);
    // A run keeps the pacing it started with.
    pacingPicker_->setEnabled(!running);
    runControls_->setRunning(running);
    status_->setProgress(running, autofill_->cellsDone(), autofill_->cellsTotal());
}

void ContentView::onPageModePicked(int index) {
    // A combo box reports -1 when nothing is selected, which must not reach the array index below.
    if (index < 0 || index >= int(allPageModes.size()))
        return;
    const PageMode mode = allPageModes[std::size_t(index)];
    // Without arguments QSettings uses the organisation and application names set on
    // QCoreApplication, so those must be set before this view is made.
    QSettings settings;
    writePageMode(settings, mode);
    // The help line speaks of the modes that follow headings ticked on the page, so it is hidden
    // for the sequential one.
    pageHelp_->setVisible(mode != PageMode::sequential);
}

void ContentView::onPacingPicked(int index) {
    if (index < 0 || index >= int(allPacings.size()))
        return;
    const Pacing picked = allPacings[std::size_t(index)];
    QSettings settings;
    // Saved at once, since start reads the pacing from the settings and not from the picker.
    writePacing(settings, picked);
    pacingHelp_->setVisible(picked == Pacing::pageConfirmed);
}

// Read afresh at each call, so a pick written by onPacingPicked is what the next run gets.
Pacing ContentView::pacing() const {
    const QSettings settings;
    return readPacing(settings);
}

PageMode ContentView::pageMode() const {
    const QSettings settings;
    return readPageMode(settings);
}

// Between a clipboard change and the loader's answer there is no table, so a start in that gap
// hands over the monitor's text instead of waiting. Mode and pacing are read at this moment and
// passed by value.
void ContentView::start(bool clear) {
    // The rows the preview shows are the ones the run works on, parsed once.
    if (shownTable_)
        autofill_->startAutofill(shownTable_->rows(), pageMode(), clear, pacing());
    else
        autofill_->startAutofill(clipboardMonitor_->clipboardContent(), pageMode(), clear, pacing());
}

void ContentView::shutdown() { autofill_->shutdown(); }

void ContentView::showQRCode() {
    // A further click while sheet_ is set opens no second sheet.
    if (sheet_)
        return;
    sheet_ = new QRCodeView(this);
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    sheet_->open();
}

void ContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (QWindow* window = windowHandle()) {
        // A view can be shown many times. Dropping the earlier connection keeps one screenChanged
        // handler instead of adding one per show.
        disconnect(screenConnection_);
        screenConnection_ = connect(window, &QWindow::screenChanged, this, [this](QScreen* screen) {
            updateHeightLimit();
            // The new screen may be null while displays change. Qt::UniqueConnection prevents a
            // second link on returning to a screen seen before. Screens left behind stay
            // connected, but their signal only repeats the calculation for the current one.
            if (screen)
                connect(screen, &QScreen::availableGeometryChanged, this, &ContentView::updateHeightLimit,
                        Qt::UniqueConnection);
        });
        if (QScreen* screen = window->screen())
            connect(screen, &QScreen::availableGeometryChanged, this, &ContentView::updateHeightLimit,
                    Qt::UniqueConnection);
    }
    updateHeightLimit();
}

bool ContentView::eventFilter(QObject* watched, QEvent* event) {
    // A filter sees the event before the column handles it. The queued call runs after the layout
    // has dealt with the request, and it keeps fitColumn from resizing the column in the middle of
    // that event.
    if (watched == column_ && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &ContentView::fitColumn, Qt::QueuedConnection);
    // The event is passed on, because the column's own layout needs it too.
    return QWidget::eventFilter(watched, event);
}

void ContentView::updateHeightLimit() {
    // A widget has no window handle until its native window is made, so before that the primary
    // screen is measured.
    const QScreen* screen = window()->windowHandle() ? window()->windowHandle()->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all the limit falls back to the fixed maximum.
    heightLimit_ = contentHeightLimit(screen ? std::optional(screen->availableGeometry()) : std::nullopt);
    fitColumn();
}

void ContentView::fitColumn() {
    const int height = column_->layout()->sizeHint().height();
    // The column gets its full height while the scroll area is capped. With a column of 900 and
    // 700 available, the limit is 640: the column stays 900, the area shows 640 and the remaining
    // 260 scroll.
    column_->setFixedHeight(height);
    scroll_->setMaximumHeight(std::min(height, heightLimit_));
    // The area's size hint comes from its maximum height, so the outer layout has to be told to
    // ask for it again.
    scroll_->updateGeometry();
}

void ContentView::onScrollRangeChanged(int, int maximum) {
    // The column keeps its 300 points; a needed scroll bar goes beside it, not over it.
    const int bar = scroll_->verticalScrollBar()->sizeHint().width();
    // The range's maximum is 0 when everything fits, and the width is then 300. With a bar 14 wide
    // and something to scroll, it becomes 314.
    scroll_->setFixedWidth(contentWidth + (maximum > 0 ? bar : 0));
}

} // namespace karvo
