// The text panel: shows or collects a text; OK ends a modal run with 1.
#include "KelAppKitPrivate.h"

#import <KelAppKit/ZNPanels.h>
#include <KelAppKit/ZNWindowBuilder.h>

#include <KelCore/ZNLog.h>

@implementation _ZNTextPanel

- (id)init {
    if (!(self = [super init]))
        return nil;
    ZNAssert(window != nil);
    [window center];
    return self;
}

- (void)buildWindow {
    window = [[ZNWindowBuilder panelWithTitle:@"Text" size:NSMakeSize(400, 300)] retain];
    NSView *content = [window contentView];
    textView = [ZNWindowBuilder textViewOfClass:[NSTextView class]
                                          frame:NSMakeRect(10, 50, 380, 240)
                                         inView:content];
    [ZNWindowBuilder buttonWithTitle:@"OK"
                               frame:NSMakeRect(300, 12, 90, 24)
                              target:self
                              action:@selector(ok:)
                              inView:content];
}

- (void)setString:(NSString *)text {
    [textView setString:text ? text : @""];
}

- (NSString *)string {
    return [textView string];
}

- (void)ok:(id)sender {
    (void)sender;
    [NSApp stopModalWithCode:1];
}

@end
