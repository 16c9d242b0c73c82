#include "AppKitBridge.h"

#import <AppKit/AppKit.h>

// Compiled with ARC. Every entry opens its own pool: the engine calls these from a worker
// thread that has none, and autoreleased pasteboard strings would otherwise pile up per run.

namespace karvo::appkit {
namespace {

NSString* toNSString(std::string_view text) {
    return [[NSString alloc] initWithBytes:text.data() length:text.size() encoding:NSUTF8StringEncoding];
}

} // namespace

bool onMainThread() { return NSThread.isMainThread; }

std::optional<pid_t> frontmostProcessID() {
    @autoreleasepool {
        NSRunningApplication* app = NSWorkspace.sharedWorkspace.frontmostApplication;
        if (app == nil || app.processIdentifier <= 0) {
            return std::nullopt;
        }
        return app.processIdentifier;
    }
}

std::optional<std::string> pasteboardString(std::string_view type) {
    @autoreleasepool {
        NSString* typeName = toNSString(type);
        if (typeName == nil) {
            return std::nullopt;
        }
        NSString* text = [NSPasteboard.generalPasteboard stringForType:typeName];
        if (text == nil) {
            return std::nullopt;
        }
        // Through NSData, not UTF8String: a copied cell may hold a NUL, which must not cut it.
        NSData* bytes = [text dataUsingEncoding:NSUTF8StringEncoding];
        if (bytes == nil) {
            return std::nullopt;
        }
        return std::string(static_cast<const char*>(bytes.bytes), bytes.length);
    }
}

void clearPasteboard() {
    @autoreleasepool {
        [NSPasteboard.generalPasteboard clearContents];
    }
}

bool setPasteboardString(std::string_view text, std::string_view type) {
    @autoreleasepool {
        NSString* value = toNSString(text);
        NSString* typeName = toNSString(type);
        if (value == nil || typeName == nil) {
            return false;
        }
        return [NSPasteboard.generalPasteboard setString:value forType:typeName];
    }
}

} // namespace karvo::appkit
