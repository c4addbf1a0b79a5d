// "Documentation" and "Unparse": a popup of the object's class and its
// superclasses (and the protocol, for a protocol object) chooses what is
// shown; Documentation reads the chosen class's reference page from the
// loaded bundles, Unparse prints its declaration.
#import <KelBrowser/KelBrowser.h>
#import <KelBrowser/ZNYBTextInspectors.h>

#include <KelAppKit/ZNWindowBuilder.h>

#include <KelCore/ZNDStr.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNInterp.h>
#include <KelCore/Bridge/ZNLang.h>
#include <KelCore/ZNUnparse.h>

#include <objc/runtime.h>

namespace {
const NSInteger kProtocolTag = 1;
const float kPopupHeight = 24;

NSString *const kDocumentationFormats[] = {@"Documentation/Reference/%@/%@.rtfd",
                                           @"Documentation/Reference/%@/%@.rtf",
                                           @"Documentation/Reference/%@/%@ClassCluster.rtfd",
                                           @"Documentation/Reference/%@/%@ClassCluster.rtf"};

NSString *documentationPath(NSString *kind, NSString *name, Class cls) {
    if (!ZNYB_IsPlainFileName(name))
        return nil;
    NSArray *bundles = ZNYB_DocumentationBundles(cls);
    for (NSUInteger i = 0; i < [bundles count]; i++)
        for (NSString *format : kDocumentationFormats) {
            NSString *resource = [NSString stringWithFormat:format, kind, name];
            NSString *path = [[bundles objectAtIndex:i]
                pathForResource:[resource lastPathComponent]
                         ofType:nil
                    inDirectory:[resource stringByDeletingLastPathComponent]];
            if (path)
                return path;
        }
    return nil;
}
} // namespace

bool ZNYB_IsProtocolObject(id object) {
    if (!object || ZNId_Check(object) || class_isMetaClass(object_getClass(object)))
        return false;
    for (Class c = object_getClass(object); c; c = class_getSuperclass(c))
        if (c == ZNProtocolClass)
            return true;
    return false;
}

Class ZNYB_ClassShownFor(id object) {
    if (!object || ZNId_Check(object))
        return Nil;
    Class own = object_getClass(object);
    if (!class_isMetaClass(own))
        return own;
    Class asClass = (Class)object;
    return class_isMetaClass(asClass) ? objc_getClass(class_getName(asClass)) : asClass;
}

bool ZNYB_IsPlainFileName(NSString *name) {
    return [name isKindOfClass:[NSString class]] && [name length] && ![name hasPrefix:@"."] &&
           [name rangeOfString:@"/"].location == NSNotFound;
}

NSArray *ZNYB_DocumentationBundles(Class cls) {
    NSMutableArray *bundles = [NSMutableArray array];
    if (NSBundle *own = cls ? [NSBundle bundleForClass:cls] : nil)
        [bundles addObject:own];
    NSArray *loaded[] = {[NSBundle allBundles], [NSBundle allFrameworks]};
    for (NSArray *list : loaded)
        for (NSUInteger i = 0; i < [list count]; i++)
            if (![bundles containsObject:[list objectAtIndex:i]])
                [bundles addObject:[list objectAtIndex:i]];
    return bundles;
}

@implementation ZNYBDocumentationInspector

+ (NSString *)inspectorName {
    return @"Documentation";
}

- (float)_controlsHeight {
    return kPopupHeight + 4;
}

- (void)_buildWindow {
    [super _buildWindow];
    NSView *content = [window contentView];
    NSSize size = [content frame].size;
    _classPopup = [ZNWindowBuilder
        popUpWithTitles:[NSArray array]
                  frame:NSMakeRect(4, size.height - 4 - kPopupHeight, size.width - 8, kPopupHeight)
                 target:self
                 action:@selector(switchClass:)
                 inView:content];
    [_classPopup setAutoresizingMask:NSViewWidthSizable | NSViewMinYMargin];
    [_classPopup setToolTip:@"Select class"];
}

- (NSPopUpButton *)classPopup {
    return _classPopup;
}

- (Class)_selectedClass {
    NSMenuItem *item = (NSMenuItem *)[_classPopup selectedItem];
    if (!item || [item tag] == kProtocolTag)
        return Nil;
    NSString *title = [item title];
    return [title length] ? objc_lookUpClass([title UTF8String]) : Nil;
}

// From the root class down to the object's class, then the protocol.
- (void)revert:(id)sender {
    [_classPopup setTarget:self];
    [_classPopup setAction:@selector(switchClass:)];
    [_classPopup removeAllItems];
    if (ZNYB_IsProtocolObject(object)) {
        [_classPopup
            addItemWithTitle:[NSString stringWithFormat:@"%s (Protocol)",
                                                        protocol_getName((Protocol *)object)]];
        [[_classPopup lastItem] setTag:kProtocolTag];
    }
    for (Class c = ZNYB_ClassShownFor(object); c; c = class_getSuperclass(c))
        [_classPopup insertItemWithTitle:[NSString stringWithUTF8String:class_getName(c)]
                                 atIndex:0];
    if ([_classPopup numberOfItems])
        [_classPopup selectItemAtIndex:[_classPopup numberOfItems] - 1];
    [self _showInfo];
    [super revert:sender];
}

- (void)switchClass:(id)sender {
    (void)sender;
    [self _showInfo];
}

- (void)dealloc {
    [_classPopup setTarget:nil];
    [super dealloc];
}

- (void)_showInfo {
    Class cls = [self _selectedClass];
    NSString *kind = @"???", *name = @"???";
    if (cls) {
        kind = @"Classes";
        name = [NSString stringWithUTF8String:class_getName(cls)];
    } else if (ZNYB_IsProtocolObject(object)) {
        kind = @"Protocols";
        name = [NSString stringWithUTF8String:protocol_getName((Protocol *)object)];
    }
    NSString *path = documentationPath(kind, name, cls);
    BOOL read = NO;
    if (path) {
        NSTextView *view = _descriptionText;
        [view setRichText:YES];
        if (!ZNGuard([&] { read = [view readRTFDFromFile:path]; }) && read) {
            [view setSelectedRange:NSMakeRange(0, 0)];
            [view scrollRangeToVisible:NSMakeRange(0, 0)];
        }
    }
    if (!read)
        [self setText:@"No documentation"];
}

@end

@implementation ZNYBObjectUnparseInspector

+ (NSString *)inspectorName {
    return @"Unparse";
}

- (void)_buildWindow {
    [super _buildWindow];
    NSRect frame = [_classPopup frame];
    const float switchWidth = 96;
    frame.size.width -= switchWidth + 4;
    [_classPopup setFrame:frame];
    _decompileSwitch = [ZNWindowBuilder
        switchWithTitle:@"decompile"
                  frame:NSMakeRect(NSMaxX(frame) + 4, NSMinY(frame), switchWidth, NSHeight(frame))
                 target:self
                 action:@selector(switchDecompile:)
                 inView:[window contentView]];
    [_decompileSwitch setAutoresizingMask:NSViewMinXMargin | NSViewMinYMargin];
}

- (NSButton *)decompileSwitch {
    return _decompileSwitch;
}

- (void)dealloc {
    [_decompileSwitch setTarget:nil];
    [super dealloc];
}

- (void)switchDecompile:(id)sender {
    (void)sender;
    [self _showInfo];
}

- (void)_showInfo {
    id interp = [ZNKelBrowser getDefaultInterp];
    ZNLang *lang = interp ? [(ZNInterp *)interp _languageTable] : nullptr;
    Class cls = [self _selectedClass];
    id shown = object;
    int flags =
        ZNUNPARSE_PRETTY | ([_decompileSwitch state] == NSOnState ? ZNUNPARSE_DECOMPILE : 0);
    ZNDStrHolder text;
    id raised = ZNGuard([&] {
        if (cls)
            ZNUnparse_Class(lang, cls, text.get(), flags);
        else if (ZNYB_IsProtocolObject(shown))
            ZNUnparse_Protocol(lang, (Protocol *)shown, text.get(), ZNUNPARSE_PRETTY);
        else
            ZNDStr_Appendf(text.get(), "??? %s ???", ZNId_Name(shown));
    });
    NSString *shownText = nil;
    if (raised)
        shownText = [NSString stringWithFormat:@"%@", raised];
    else if (text.c_str())
        shownText = [NSString stringWithUTF8String:text.c_str()];
    [_descriptionText setRichText:NO];
    [self setText:shownText ? shownText : @""];
}

@end
