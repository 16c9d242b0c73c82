#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace karvo {

// A handle on one accessibility element of another application. Copies share the
// underlying element; each backend keeps its own reference (retain/release,
// ref/unref) inside an Impl that it derives.
class AXElement {
public:
    struct Impl {
        virtual ~Impl() = default;
    };

    AXElement() = default;
    explicit AXElement(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

    explicit operator bool() const { return impl_ != nullptr; }
    Impl* impl() const { return impl_.get(); }
    template <typename T>
    T* as() const {
        return dynamic_cast<T*>(impl_.get());
    }

private:
    std::shared_ptr<Impl> impl_;
};

// Virtual key codes and flags as the engine speaks them: the macOS codes. Other
// backends map them onto their own keys (Linux: a, v, Tab, BackSpace; Control).
namespace keys {
inline constexpr std::uint16_t selectAll = 0; // A
inline constexpr std::uint16_t paste = 9;     // V
inline constexpr std::uint16_t tab = 48;
inline constexpr std::uint16_t deleteBackward = 51;
inline constexpr std::uint64_t commandMask = 0x100000;
} // namespace keys

// What a pasteboard write carries. Values the engine types are plain text too, but
// clipboard managers are told not to keep them (students' scores stay out of the
// teacher's clipboard history).
enum class PasteboardContent { userText, transientValue };

struct TrustAnswer {
    bool trusted = false;
    // A platform's own refusal text; empty means the engine's standard refusal.
    std::string refusal;
};

// The engine's whole view of the desktop. Every read gives an optional: a failed
// call, a missing value and a value of the wrong type are alike absent.
class Platform {
public:
    virtual ~Platform() = default;

    // May this process read other applications and post key events? With prompt,
    // the platform may ask the user (macOS) or switch accessibility on (Linux).
    virtual TrustAnswer checkTrust(bool prompt) = 0;

    // Main thread only.
    virtual std::optional<AXElement> frontmostApplication() = 0;

    virtual void enableEnhancedAccessibility(const AXElement& app) = 0;
    virtual std::optional<AXElement> focusedElement(const AXElement& app) = 0;
    virtual std::optional<std::string> focusedWindowTitle(const AXElement& app) = 0;
    virtual std::optional<std::string> domIdentifier(const AXElement& element) = 0;
    // True only when the role reads and names the page root (AXWebArea /
    // document-web); a failed read is false.
    virtual bool isPageRoot(const AXElement& element) = 0;
    virtual std::optional<AXElement> parent(const AXElement& element) = 0;
    // Absent when the read fails or yields no list.
    virtual std::optional<std::vector<AXElement>> children(const AXElement& element) = 0;
    // A checkbox's value as an integer (macOS: the AXValue number's integer value;
    // Linux: checked state as 1 or 0).
    virtual std::optional<std::int64_t> numberValue(const AXElement& element) = 0;

    // One key press (down and up, no pause between) to the focused field of the
    // frontmost application. Failures are silent.
    virtual void postKey(std::uint16_t code, std::uint64_t flags) = 0;

    virtual std::optional<std::string> pasteboardString() = 0;
    virtual void clearPasteboard() = 0;
    virtual void writePasteboardString(const std::string& text, PasteboardContent kind) = 0;

    virtual void sleepMicroseconds(std::uint32_t microseconds) = 0;
};

// The backend this build links: one source per platform defines it.
std::unique_ptr<Platform> makeNativePlatform();

} // namespace karvo
