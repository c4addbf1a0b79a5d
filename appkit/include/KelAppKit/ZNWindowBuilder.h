// The framework's own windows: a "<Name>.gorm" or "<Name>.xib" resource when
// there is one (the main bundle first, then the framework's), else the same
// objects and connections made in code by the owner.
#pragma once

#import <AppKit/AppKit.h>

@interface ZNWindowBuilder : NSObject

// The path of the resource "<name>.gorm" or "<name>.xib", or nil.
+ (NSString *)pathForWindowsNamed:(NSString *)name;

// Loads the resource owned by owner; without one (or when it fails to load)
// sends owner build, which makes the objects and connects them itself.
// Answers YES when the resource was loaded, NO when built in code or when
// nothing could be made (the failure is logged).
+ (BOOL)loadWindowsNamed:(NSString *)name owner:(id)owner builder:(SEL)build;

// Pieces for the code path: each is autoreleased and, given a view, added to it.
+ (NSPanel *)panelWithTitle:(NSString *)title size:(NSSize)size;
+ (NSButton *)buttonWithTitle:(NSString *)title
                        frame:(NSRect)frame
                       target:(id)target
                       action:(SEL)action
                       inView:(NSView *)view;
+ (NSTextField *)labelWithString:(NSString *)text frame:(NSRect)frame inView:(NSView *)view;
+ (NSTextField *)fieldWithFrame:(NSRect)frame inView:(NSView *)view;
// A text view of the class (an NSTextView subclass) inside a scroll view
// filling frame; answers the text view.
+ (NSTextView *)textViewOfClass:(Class)cls frame:(NSRect)frame inView:(NSView *)view;

// A check box; a pop-up button with the titles; any control (retained by the view).
+ (NSButton *)switchWithTitle:(NSString *)title
                        frame:(NSRect)frame
                       target:(id)target
                       action:(SEL)action
                       inView:(NSView *)view;
+ (NSPopUpButton *)popUpWithTitles:(NSArray *)titles
                             frame:(NSRect)frame
                            target:(id)target
                            action:(SEL)action
                            inView:(NSView *)view;
+ (id)control:(NSControl *)control target:(id)target action:(SEL)action inView:(NSView *)view;

@end
