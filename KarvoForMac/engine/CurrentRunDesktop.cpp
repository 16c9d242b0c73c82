#include "CurrentRunDesktop.h"

namespace karvo {

template <typename Result, typename Call>
Result CurrentRunDesktop::whileCurrent(Call call) {
    const auto held = gate_->lock();
    if (!isCurrent())
        return Result{}; // every result's empty value means absent
    return call(gate_->platform);
}

template <typename Call>
void CurrentRunDesktop::whileCurrent(Call call) {
    const auto held = gate_->lock();
    if (isCurrent())
        call(gate_->platform);
}

TrustAnswer CurrentRunDesktop::checkTrust(bool prompt) {
    return whileCurrent<TrustAnswer>([&](Platform& p) { return p.checkTrust(prompt); });
}

std::optional<AXElement> CurrentRunDesktop::frontmostApplication() {
    if (!isCurrent())
        return std::nullopt;
    return gate_->platform.frontmostApplication();
}

std::optional<FrontWindow> CurrentRunDesktop::frontWindow() {
    return whileCurrent<std::optional<FrontWindow>>([&](Platform& p) { return p.frontWindow(); });
}

bool CurrentRunDesktop::sameWindow(const FrontWindow& a, const FrontWindow& b) {
    return whileCurrent<bool>([&](Platform& p) { return p.sameWindow(a, b); });
}

void CurrentRunDesktop::enableEnhancedAccessibility(const AXElement& app) {
    whileCurrent([&](Platform& p) { p.enableEnhancedAccessibility(app); });
}

void CurrentRunDesktop::restoreEnhancedAccessibility(const AXElement& app) {
    whileCurrent([&](Platform& p) { p.restoreEnhancedAccessibility(app); });
}

std::optional<AXElement> CurrentRunDesktop::focusedElement(const AXElement& app) {
    return whileCurrent<std::optional<AXElement>>([&](Platform& p) { return p.focusedElement(app); });
}

std::optional<std::string> CurrentRunDesktop::focusedWindowTitle(const AXElement& app) {
    return whileCurrent<std::optional<std::string>>([&](Platform& p) { return p.focusedWindowTitle(app); });
}

std::optional<std::string> CurrentRunDesktop::domIdentifier(const AXElement& element) {
    return whileCurrent<std::optional<std::string>>([&](Platform& p) { return p.domIdentifier(element); });
}

bool CurrentRunDesktop::isPageRoot(const AXElement& element) {
    return whileCurrent<bool>([&](Platform& p) { return p.isPageRoot(element); });
}

std::optional<AXElement> CurrentRunDesktop::parent(const AXElement& element) {
    return whileCurrent<std::optional<AXElement>>([&](Platform& p) { return p.parent(element); });
}

std::optional<std::vector<AXElement>> CurrentRunDesktop::children(const AXElement& element) {
    return whileCurrent<std::optional<std::vector<AXElement>>>(
        [&](Platform& p) { return p.children(element); });
}

std::optional<std::int64_t> CurrentRunDesktop::numberValue(const AXElement& element) {
    return whileCurrent<std::optional<std::int64_t>>([&](Platform& p) { return p.numberValue(element); });
}

std::optional<std::string> CurrentRunDesktop::textValue(const AXElement& element) {
    return whileCurrent<std::optional<std::string>>([&](Platform& p) { return p.textValue(element); });
}

void CurrentRunDesktop::postKey(Key key) {
    whileCurrent([&](Platform& p) { p.postKey(key); });
}

bool CurrentRunDesktop::modifiersHeld() {
    return whileCurrent<bool>([&](Platform& p) { return p.modifiersHeld(); });
}

std::optional<std::string> CurrentRunDesktop::pasteboardString() {
    return whileCurrent<std::optional<std::string>>([&](Platform& p) { return p.pasteboardString(); });
}

void CurrentRunDesktop::clearPasteboard() {
    whileCurrent([&](Platform& p) { p.clearPasteboard(); });
}

void CurrentRunDesktop::writePasteboardString(const std::string& text, PasteboardContent kind) {
    whileCurrent([&](Platform& p) { p.writePasteboardString(text, kind); });
}

void CurrentRunDesktop::sleepMicroseconds(std::uint32_t microseconds) {
    if (isCurrent())
        gate_->platform.sleepMicroseconds(microseconds);
}

} // namespace karvo
