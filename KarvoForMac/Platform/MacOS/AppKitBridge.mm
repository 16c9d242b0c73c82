#include "AppKitBridge.h"

#import <AppKit/AppKit.h>

// Compiled with ARC. Every entry opens its own pool: autoreleased pasteboard objects are let go
// at once instead of when the main run loop's pool drains, which a long run may not reach.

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

bool voiceOverEnabled() {
    @autoreleasepool {
        return NSWorkspace.sharedWorkspace.isVoiceOverEnabled;
    }
}

struct Activity {
    id<NSObject> token;
};

Activity* beginUserInitiatedActivity(std::string_view reason) {
    @autoreleasepool {
        // Not the idle-sleep-allowing variant: a long run left alone must not sleep midway.
        return new Activity{[NSProcessInfo.processInfo beginActivityWithOptions:NSActivityUserInitiated
                                                                         reason:toNSString(reason)]};
    }
}

void endActivity(Activity* activity) {
    if (activity == nullptr) {
        return;
    }
    @autoreleasepool {
        [NSProcessInfo.processInfo endActivity:activity->token];
    }
    delete activity;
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

std::optional<std::vector<PasteboardItem>> pasteboardItems(std::size_t limitBytes) {
    @autoreleasepool {
        NSArray<NSPasteboardItem*>* items = NSPasteboard.generalPasteboard.pasteboardItems;
        if (items == nil) {
            return std::nullopt;
        }
        std::vector<PasteboardItem> saved;
        std::size_t total = 0;
        for (NSPasteboardItem* item in items) {
            PasteboardItem& formats = saved.emplace_back();
            for (NSPasteboardType type in item.types) {
                // Asks a lazy provider for its data now; a promise that gives none makes the
                // whole copy incomplete.
                NSData* data = [item dataForType:type];
                const char* name = type.UTF8String;
                if (data == nil || name == nullptr) {
                    return std::nullopt;
                }
                total += data.length;
                if (total > limitBytes) {
                    return std::nullopt;
                }
                formats.emplace_back(std::string(name),
                                     std::string(static_cast<const char*>(data.bytes), data.length));
            }
        }
        return saved;
    }
}

void clearPasteboard() {
    @autoreleasepool {
        [NSPasteboard.generalPasteboard clearContents];
    }
}

std::optional<long> replacePasteboard(const std::vector<PasteboardItem>& items) {
    @autoreleasepool {
        NSMutableArray<NSPasteboardItem*>* objects = [NSMutableArray arrayWithCapacity:items.size()];
        for (const PasteboardItem& formats : items) {
            NSPasteboardItem* item = [[NSPasteboardItem alloc] init];
            for (const auto& [type, data] : formats) {
                NSString* typeName = toNSString(type);
                if (typeName == nil) {
                    return std::nullopt;
                }
                // Text as a string, so that invalid UTF-8 writes nothing rather than bytes a
                // browser would paste as garbage.
                BOOL written = NO;
                if ([typeName isEqualToString:NSPasteboardTypeString]) {
                    NSString* text = toNSString(data);
                    written = text != nil && [item setString:text forType:typeName];
                } else {
                    written = [item setData:[NSData dataWithBytes:data.data() length:data.size()]
                                    forType:typeName];
                }
                if (!written) {
                    return std::nullopt;
                }
            }
            [objects addObject:item];
        }
        NSPasteboard* pasteboard = NSPasteboard.generalPasteboard;
        [pasteboard clearContents];
        if (![pasteboard writeObjects:objects]) {
            return std::nullopt;
        }
        return static_cast<long>(pasteboard.changeCount);
    }
}

long pasteboardChangeCount() { return static_cast<long>(NSPasteboard.generalPasteboard.changeCount); }

bool pasteboardHasType(std::string_view type) {
    @autoreleasepool {
        NSString* typeName = toNSString(type);
        return typeName != nil && [NSPasteboard.generalPasteboard.types containsObject:typeName];
    }
}

} // namespace karvo::appkit
