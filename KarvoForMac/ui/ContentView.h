#pragma once

#include "AppInfo.h"
#include "Pacing.h"
#include "PageMode.h"
#include "QRCodeView.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace karvo {

class AutofillManager;
class ClipboardMonitor;
class DataPreview;
class GridSlider;
class PreviewTable;
class PreviewTableLoader;
class Platform;

class RunControls;
class StatusBox;

// The window's one view: the copied data and its preview, the page mode, the pacing and the
// two delays,
// the run controls, the status, the credits and the donation button, in a 300-wide
// column that scrolls once it is taller than the screen allows. It owns the clipboard
// monitor and the fill engine for the life of the window.
class ContentView : public QWidget {
    Q_OBJECT
public:
    ContentView(Platform& platform, AppInfo info, std::function<void()> checkForUpdates,
                QWidget* parent = nullptr);
    ~ContentView() override;

    AutofillManager& autofill() const { return *autofill_; }
    ClipboardMonitor& clipboardMonitor() const { return *clipboardMonitor_; }

    // The stored preference, read afresh.
    PageMode pageMode() const;
    Pacing pacing() const;
    // Stops a run and puts the user's clipboard back; for quitting.
    void shutdown();

    int heightLimit() const { return heightLimit_; }

    // The controls, for tests and the window.
    QLabel* rowCountLabel() const { return rowCount_; }
    DataPreview* dataPreview() const { return preview_; }
    QWidget* pageModeSection() const { return pageSection_; }
    QComboBox* pageModePicker() const { return pagePicker_; }
    QLabel* pageModeHelp() const { return pageHelp_; }
    GridSlider* startDelaySlider() const { return startSlider_; }
    GridSlider* fieldDelaySlider() const { return fieldSlider_; }
    QLabel* startDelayValue() const { return startValue_; }
    QLabel* fieldDelayValue() const { return fieldValue_; }
    QComboBox* pacingPicker() const { return pacingPicker_; }
    QLabel* pacingHelp() const { return pacingHelp_; }
    RunControls* runControls() const { return runControls_; }
    StatusBox* statusBox() const { return status_; }
    QLabel* versionLabel() const { return version_; }
    QPushButton* updateButton() const { return update_; }
    QPushButton* coffeeButton() const { return coffee_; }
    QScrollArea* scrollArea() const { return scroll_; }
    QRCodeView* qrSheet() const { return sheet_; }
    PreviewTableLoader* previewLoader() const { return tableLoader_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* dataSection();
    QWidget* pageModeSectionWidget();
    QWidget* timingSection();
    QWidget* creditsBox();
    QWidget* coffeeSection();

    void connectEngine();
    void onClipboardChanged(const QString& text);
    void showTable(std::shared_ptr<const PreviewTable> table);
    void onRunningChanged(bool running);
    void onPageModePicked(int index);
    void onPacingPicked(int index);
    void start(bool clear);
    void showQRCode();
    void updateHeightLimit();
    void fitColumn();
    void onScrollRangeChanged(int minimum, int maximum);

    AppInfo info_;
    std::function<void()> checkForUpdates_;
    ClipboardMonitor* clipboardMonitor_;
    AutofillManager* autofill_;
    PreviewTableLoader* tableLoader_;
    // The rows of the clipboard text now published, once parsed; none while they are.
    std::shared_ptr<const PreviewTable> shownTable_;
    bool clipboardEmpty_ = true;

    QScrollArea* scroll_ = nullptr;
    QWidget* column_ = nullptr;
    QLabel* rowCount_ = nullptr;
    DataPreview* preview_ = nullptr;
    QWidget* pageSection_ = nullptr;
    QComboBox* pagePicker_ = nullptr;
    QLabel* pageHelp_ = nullptr;
    GridSlider* startSlider_ = nullptr;
    GridSlider* fieldSlider_ = nullptr;
    QLabel* startValue_ = nullptr;
    QLabel* fieldValue_ = nullptr;
    QComboBox* pacingPicker_ = nullptr;
    QLabel* pacingHelp_ = nullptr;
    RunControls* runControls_ = nullptr;
    StatusBox* status_ = nullptr;
    QLabel* version_ = nullptr;
    QPushButton* update_ = nullptr;
    QPushButton* coffee_ = nullptr;
    QPointer<QRCodeView> sheet_;
    int heightLimit_ = 680;
    QMetaObject::Connection screenConnection_;
};

} // namespace karvo
