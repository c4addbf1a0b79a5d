// The base of every inspector: its nib, the edit state of the hosting
// window's OK and Revert buttons, and the inspected cell, info and object.
#import <KelBrowser/KelBrowser.h>
#import <KelBrowser/ZNYBInspector.h>

#include "ZNYBRetainPolicy.h"

#include <KelCore/ZNLog.h>

namespace {
enum : unsigned int { kObjectRetained = 1 };
}

@implementation ZNYBInspector

- (id)initAndLoadNib {
    if (!(self = [super init]))
        return nil;
    if ([self loadNib:[[self class] description]])
        return self;
    if (![self _pathForNib:[[self class] description]])
        NSLog(@"No %@.nib for the inspector", [[self class] description]);
    [self release];
    return nil;
}

// The inspector's own bundle first, so an application or a loaded bundle
// can bring its own nibs; then the main bundle, then the browser framework.
- (NSString *)_pathForNib:(NSString *)name {
    NSBundle *bundles[] = {[NSBundle bundleForClass:[self class]], [NSBundle mainBundle],
                           [NSBundle bundleForClass:[ZNKelBrowser class]]};
    NSString *path = nil;
    for (NSBundle *bundle : bundles)
        if (!path && bundle)
            path = [bundle pathForResource:name ofType:@"nib"];
    return path;
}

// NO without a word when there is no nib: the inspectors of the system
// then build their views in code.  A nib that is there and does not load
// is logged.
- (BOOL)loadNib:(NSString *)name {
    NSString *path = [self _pathForNib:name];
    if (!path)
        return NO;
    NSDictionary *table = [NSDictionary dictionaryWithObject:self forKey:@"NSOwner"];
    if ([NSBundle loadNibFile:path externalNameTable:table withZone:[self zone]])
        return YES;
    NSLog(@"Could not load %@", path);
    return NO;
}

+ (NSString *)inspectorName {
    [NSException raise:NSInvalidArgumentException
                format:@"*** Subclass responsibility: %s", sel_getName(_cmd)];
    return nil;
}

- (BOOL)wantsButtons {
    return NO;
}
- (void)ok:(id)sender {
    [self _ok:sender];
}
- (void)revert:(id)sender {
    [self _revert:sender];
}

- (void)_ok:(id)sender {
    (void)sender;
    [window setDocumentEdited:NO];
    [okButton setEnabled:NO];
    [revertButton setEnabled:NO];
    if ([window makeFirstResponder:window])
        [window endEditingFor:nil];
}

- (void)_revert:(id)sender {
    [self _ok:sender];
}

- (void)touch:(id)sender {
    (void)sender;
    [window setDocumentEdited:YES];
    [okButton setEnabled:YES];
    [revertButton setEnabled:YES];
}

- (void)textDidBeginEditing:(NSNotification *)note {
    [self touch:[note object]];
}
- (void)textDidChange:(NSNotification *)note {
    [self touch:[note object]];
}

- (id)object {
    return object;
}

- (void)setObject:(id)value {
    if (_flags & kObjectRetained)
        [object autorelease];
    _flags &= ~kObjectRetained;
    if (ZNYB_ShouldRetain(value)) {
        [value retain];
        _flags |= kObjectRetained;
    }
    object = value;
}

- (NSWindow *)window {
    return window;
}
- (void)setWindow:(NSWindow *)value {
    window = value;
}
- (ZNYBCell *)cell {
    return cell;
}
- (void)setCell:(ZNYBCell *)value {
    cell = value;
}
- (id)info {
    return info;
}

- (void)setInfo:(id)value {
    [info autorelease];
    info = [value retain];
}

- (void)dealloc {
    [info release];
    [window setDelegate:nil];
    if (_flags & kObjectRetained)
        [object release];
    [super dealloc];
}

@end

@implementation ZNYBNoInspector

+ (NSString *)inspectorName {
    return @"No Inspector";
}
- (BOOL)wantsButtons {
    return NO;
}

// Without its nib the placeholder makes its one label in code.
- (id)init {
    if (!(self = [super init]))
        return nil;
    if (![self loadNib:@"ZNYBNoInspector"] || !window) {
        window = [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, 240, 120)
                                             styleMask:NSTitledWindowMask
                                               backing:NSBackingStoreBuffered
                                                 defer:YES];
        NSTextField *label =
            [[[NSTextField alloc] initWithFrame:NSMakeRect(20, 50, 200, 20)] autorelease];
        [label setStringValue:@"No Inspector"];
        [label setEditable:NO];
        [label setBordered:NO];
        [label setDrawsBackground:NO];
        [label setAlignment:NSCenterTextAlignment];
        [label setAutoresizingMask:NSViewWidthSizable | NSViewMinYMargin | NSViewMaxYMargin];
        [[window contentView] addSubview:label];
    }
    return self;
}

@end
