// "Method": a method's origin, declaration and source.  A script method's
// source recompiles through its own language and is rebound in place; a
// compiled method is read-only.

#import <KelBrowser/ZNYBObjectCells.h>
#import <KelBrowser/ZNYBVarInspectors.h>

#include <KelAppKit/ZNWindowBuilder.h>

#include <KelAppKit/KelAppKit.h>
#include <KelCore/ZNDStr.h>
#include <KelCore/Bridge/ZNLang.h>
#include <KelCore/ZNLog.h>
#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/ZNUnparse.h>

#include <objc/runtime.h>

#include <cstdlib>
#include <cstring>

namespace {
NSString *stringOf(const ZNDStrHolder &text) {
    NSString *s = text.c_str() ? [NSString stringWithUTF8String:text.c_str()] : nil;
    return s ? s : @"";
}

void show(NSTextView *view, NSString *text, BOOL editable) {
    [view setString:text ? text : @""];
    [view setEditable:editable];
    [view setBackgroundColor:editable ? [NSColor whiteColor] : [NSColor lightGrayColor]];
}

// The number of method lists the class has (lists the runtime hands out
// holding at least one method).
int listCount(Class cls) {
    unsigned count = 0;
    Method *methods = class_copyMethodList(cls, &count);
    int lists = 0;
    for (unsigned i = 0; i < count; i++) {
        int index = ZNMethod_Locate(cls, methods[i], nullptr);
        if (index + 1 > lists)
            lists = index + 1;
    }
    free(methods);
    return lists;
}

struct Found {
    SEL selector = nullptr;
    Method method = nullptr;
    ZNMethodRecord *record = nullptr;
};

Found find(id info) {
    Found found;
    if (![info isKindOfClass:[ZNYBCMethod class]])
        return found;
    ZNYBCMethod *row = info;
    NSString *name = [row methodName];
    found.selector = [name length] ? sel_getUid([name UTF8String]) : nullptr;
    if (found.selector && [row methodClass])
        found.method =
            ZNMethod_FindNth([row methodClass], found.selector, [row exIdx], &found.record);
    return found;
}

NSFont *fixedFont() {
    NSFont *font = [NSFont userFixedPitchFontOfSize:10];
    return font ? font : [NSFont systemFontOfSize:10];
}
} // namespace

@implementation ZNYBMethodInspector

+ (NSString *)inspectorName {
    return @"Method";
}
- (BOOL)wantsButtons {
    return YES;
}

- (id)init {
    if (!(self = [super init]))
        return nil;
    window = [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, 320, 296)
                                         styleMask:NSTitledWindowMask
                                           backing:NSBackingStoreBuffered
                                             defer:YES];
    [window setMinSize:NSMakeSize(320, 296)];
    NSView *content = [window contentView];
    classField = [ZNWindowBuilder fieldWithFrame:NSMakeRect(8, 268, 304, 20) inView:content];
    [classField setEditable:NO];
    [classField setAutoresizingMask:NSViewWidthSizable | NSViewMinYMargin];
    protoText = [ZNWindowBuilder textViewOfClass:[NSTextView class]
                                           frame:NSMakeRect(8, 212, 304, 50)
                                          inView:content];
    [[protoText enclosingScrollView] setAutoresizingMask:NSViewWidthSizable | NSViewMinYMargin];
    [protoText setEditable:NO];
    impText = [ZNWindowBuilder textViewOfClass:[NSTextView class]
                                         frame:NSMakeRect(8, 36, 304, 170)
                                        inView:content];
    [[impText enclosingScrollView] setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
    [impText setDelegate:(id)self];
    [impText setFont:fixedFont()];
    return self;
}

- (void)revert:(id)sender {
    Found found = find(info);
    NSString *name = [info respondsToSelector:@selector(methodName)] ? [info methodName] : nil;
    if (!found.method) {
        KelAppKit_Alert("", [[NSString stringWithFormat:@"No method \"%@\"", name] UTF8String]);
        [classField setStringValue:@"???"];
        show(protoText, @"???", NO);
        [protoText setEditable:NO];
        show(impText, @"no method", NO);
        [super revert:sender];
        return;
    }
    Class cls = [info methodClass];
    ZNLang *lang = found.record ? ZNMethod_RecordLang(found.record) : nullptr;
    ZNDStrHolder declaration;
    ZNUnparse_Method(lang, cls, found.method, declaration.get(), ZNUNPARSE_PRETTY);
    NSString *label = @"ObjC", *source = @"/*ObjC*/";
    BOOL editable = NO;
    if (found.record) {
        label = lang && lang->name ? [NSString stringWithUTF8String:lang->name] : @"?";
        ZNDStrHolder body;
        editable = ZNUnparse_MethodBody(found.record, 0, body.get()) == 0 && lang &&
                   lang->compileMethod && strcmp(lang->name, "ObjC") != 0;
        source = stringOf(body);
    }
    int number = listCount(cls) - [info exIdx];
    [classField
        setStringValue:[NSString stringWithFormat:@"%@: %s(%d)", label,
                                                  cls ? class_getName(cls) : "Nil", number]];
    [protoText setString:stringOf(declaration)];
    show(impText, source, editable);
    [super revert:sender];
}

- (void)ok:(id)sender {
    if (![impText isEditable]) {
        [super ok:sender];
        [self revert:sender];
        return;
    }
    Found found = find(info);
    if (!found.method || !found.record) {
        KelAppKit_Alert("", "Cannot redefine method.");
        return;
    }
    ZNMethodRecord *record = found.record;
    ZNLang *lang = ZNMethod_RecordLang(record);
    if (!record->handle || !lang || !lang->compileMethod || !record->signature) {
        ZNAssert(0);
        KelAppKit_Alert("", "Cannot redefine method.");
        return;
    }
    NSString *text = [[[impText string] copy] autorelease];
    ZNDStrHolder err;
    void *handle = lang->compileMethod(ZNMethod_RecordClass(record), found.selector,
                                       record->declared ? record->declared : "", record->signature,
                                       [text UTF8String], err.get());
    if (!handle) {
        KelAppKit_Alert("Compile Method Error", err.c_str() ? err.c_str() : "");
        return;
    }
    // As a definition does: the record takes the new body, the old one is released.
    ZNMethod_SetHandle(record, handle);
    ZNMethod_SetDoc(record, [text UTF8String]);
    [super ok:sender];
    [self revert:sender];
}

- (void)dealloc {
    [impText setDelegate:nil];
    [super dealloc];
}
@end
