#pragma once

#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace karvo::linux_desktop {
class AtspiLoop;
}

namespace karvo::e2e {

// The test browser's current page (see E2eSession::testBrowserPid) as AT-SPI shows it: the tests' eyes and
// finger on the page. All reads run on the backend's AT-SPI thread (libatspi allows only one).
class AtspiPage {
public:
    explicit AtspiPage(std::shared_ptr<linux_desktop::AtspiLoop> loop) : loop_(std::move(loop)) {}

    // Opens url in the test Chromium (see E2eSession) and waits until a document whose title holds titlePart
    // shows at least minInputs text inputs.
    bool open(const QString& url, const std::string& titlePart, int minInputs);
    // The same wait for a page already showing.
    bool find(const std::string& titlePart, int minInputs);

    // Moves the keyboard focus to the element with this DOM id, as a click would, and
    // waits until the page reports it focused.
    bool focus(const std::string& id);

    // Every text input of the page: DOM id -> its text.
    std::map<std::string, std::string> inputValues();

    // The id of the focused element of the page, or empty.
    std::string focusedId();

private:
    std::shared_ptr<linux_desktop::AtspiLoop> loop_;
    std::string titlePart_;
};

} // namespace karvo::e2e
