#include "AppKitBridge.h"

#import <AppKit/AppKit.h>
#import <ApplicationServices/ApplicationServices.h>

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

namespace {

// NSPasteboard cannot tell a promise from rendered data; the Pasteboard Manager, over the same
// clipboard, flags each promised flavor. Items are in the same order in both.
std::vector<bool> promisedFlavors(PasteboardRef board, NSUInteger index, NSArray<NSPasteboardType>* types) {
    std::vector<bool> promised(types.count, false);
    PasteboardItemID item = nullptr;
    if (board == nullptr ||
        PasteboardGetItemIdentifier(board, static_cast<CFIndex>(index + 1), &item) != noErr) {
        return promised;
    }
    for (NSUInteger i = 0; i < types.count; ++i) {
        PasteboardFlavorFlags flags = kPasteboardFlavorNoFlags;
        if (PasteboardGetItemFlavorFlags(board, item, (__bridge CFStringRef)types[i], &flags) == noErr) {
            promised[i] = (flags & kPasteboardFlavorPromised) != 0;
        }
    }
    return promised;
}

} // namespace

std::optional<std::vector<std::vector<PasteboardOffer>>> pasteboardOffers() {
    @autoreleasepool {
        NSArray<NSPasteboardItem*>* items = NSPasteboard.generalPasteboard.pasteboardItems;
        if (items == nil) {
            return std::nullopt;
        }
        PasteboardRef board = nullptr;
        if (PasteboardCreate(kPasteboardClipboard, &board) == noErr) {
            PasteboardSynchronize(board);
        }
        std::vector<std::vector<PasteboardOffer>> offers;
        for (NSUInteger index = 0; index < items.count; ++index) {
            NSArray<NSPasteboardType>* types = items[index].types;
            const std::vector<bool> promised = promisedFlavors(board, index, types);
            auto& offered = offers.emplace_back();
            for (NSUInteger i = 0; i < types.count; ++i) {
                if (const char* name = types[i].UTF8String) {
                    offered.push_back({std::string(name), promised[i]});
                }
            }
        }
        if (board != nullptr) {
            CFRelease(board);
        }
        return offers;
    }
}

std::optional<std::string> pasteboardData(std::size_t item, std::string_view type) {
    @autoreleasepool {
        NSArray<NSPasteboardItem*>* items = NSPasteboard.generalPasteboard.pasteboardItems;
        NSString* typeName = toNSString(type);
        if (items == nil || item >= items.count || typeName == nil) {
            return std::nullopt;
        }
        NSData* data = [items[item] dataForType:typeName];
        if (data == nil) {
            return std::nullopt;
        }
        return std::string(static_cast<const char*>(data.bytes), data.length);
    }
}

double systemUptime() { return NSProcessInfo.processInfo.systemUptime; }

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
