// The object well: a borderless button that carries a live object by drag
// and drop, also between processes, and runs setup code when its drag
// object changes.
#include "KelAppKitPrivate.h"
#include "ZNObjectWellPrivate.h"

#include <KelCore/ZNDStr.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLoad.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNValue.h>
#import <KelCore/ZNExecutor.h>
#import <KelCore/ZNReceptionist.h>

#include <objc/runtime.h>

#include <cstring>

NSString *const ZNObjectPboardType = @"ZNObjectPboardType";

namespace {
bool drawingForDrag = false;

// Only real instances that count references are retained.
bool isCounted(id value) {
    if (!value)
        return false;
    Class cls = object_getClass(value);
    if (class_isMetaClass(cls))
        return false;
    if (cls == [NSAutoreleasePool class] || cls == objc_lookUpClass("Protocol"))
        return false;
    return class_getInstanceMethod(cls, @selector(retain)) != nullptr &&
           class_getInstanceMethod(cls, @selector(release)) != nullptr;
}

void assign(id *slot, id value) {
    if (isCounted(value))
        [value retain];
    id old = *slot;
    *slot = value;
    if (isCounted(old))
        [old release];
}

bool isInterfaceEditor() {
    static int answer = -1;
    if (answer < 0) {
        NSString *name = [[NSProcessInfo processInfo] processName];
        answer = [name isEqualToString:@"InterfaceBuilder"] || [name isEqualToString:@"Gorm"];
    }
    return answer;
}

void alertReason(NSString *title, NSString *message) {
    if (NSApp)
        KelAppKit_Alert([title UTF8String], [message UTF8String]);
}

NSString *reasonOf(id raised) {
    return [raised isKindOfClass:[NSException class]] ? [raised reason] : [raised description];
}
} // namespace

void ZNObjectWell_BuildBinaryDragObjectId(ZNDStr *ds, const char *identifier) {
    ZNDStr_Appendf(ds, "%s %s %s", ZNObjectWell_ThisHost().c_str(),
                   [[[ZNObjectWell connectionName] description] UTF8String], identifier);
}

void ZNObjectWell_BuildAsciiDragObjectId(ZNDStr *ds, const char *identifier) {
    ZNDStr_Append(ds, identifier, -1);
}

@implementation ZNObjectWell

+ (void)initialize {
    if (self != [ZNObjectWell class])
        return;
    KelAppKit_Init();
    [self setVersion:510];
}

+ (NSString *)connectionName {
    return [[ZNReceptionist sharedReceptionist] connectionName];
}

- (id)initWithFrame:(NSRect)frame {
    if (!(self = [super initWithFrame:frame]))
        return nil;
    [self setBordered:NO];
    [self setTitle:@"OW"];
    // A new well shows the image of wells, not its title.
    [self setImage:ZNImage_ForClass([ZNObjectWell class], nil)];
    [self setImagePosition:NSImageOnly];
    _dragSource = _dragDestination = _isLocal = YES;
    _setupCode = [[ZNExecutor alloc] init];
    [self _awake];
    return self;
}

- (void)dealloc {
    assign(&_auxObject, nil);
    assign(&_dragObj, nil);
    assign(&_dropObj, nil);
    [_setupCode release];
    [super dealloc];
}

- (void)_awake {
    // An archive names its image; one that shows its image only and whose
    // image is not found where the archive is read gets the wells' image.
    if (![self image] && [self imagePosition] == NSImageOnly)
        [self setImage:ZNImage_ForClass([ZNObjectWell class], nil)];
    [self registerForDraggedTypes:[NSArray arrayWithObjects:ZNObjectPboardType, NSStringPboardType,
                                                            nil]];
}

- (id)dragObject {
    return _dragObj;
}

- (void)setDragObject:(id)object {
    assign(&_dragObj, object);
    if (isInterfaceEditor() && !([NSApp respondsToSelector:@selector(isTestingInterface)] &&
                                 [NSApp performSelector:@selector(isTestingInterface)]))
        return;
    ZNExecutor *executor = _setupCode;
    NSString *code = executor ? [executor sourceCode] : nil;
    if ([code length] == 0)
        return;
    id well = self;
    NSArray *arguments = nil;
    id raised = ZNGuard([&] {
        id interp = [executor getInterp];
        arguments = [NSArray arrayWithObjects:[interp valueForObject:well flags:0],
                                              [interp valueForObject:@"setDragObject" flags:0],
                                              [interp valueForObject:well flags:0], nil];
        [executor compileCodeIfNeeded];
    });
    if (raised) {
        alertReason(
            [self _errorTitleString],
            [NSString stringWithFormat:@"%@ (while compiling \"%@\")", reasonOf(raised), code]);
        return;
    }
    raised = ZNGuard([&] { [executor executeCodeWithArgs:arguments]; });
    if (raised)
        alertReason([self _errorTitleString], [NSString stringWithFormat:@"%@", reasonOf(raised)]);
}

- (id)droppedObject {
    return _dropObj;
}

- (void)setDroppedObject:(id)object {
    assign(&_dropObj, object);
}

- (BOOL)dragSource {
    return _dragSource;
}

- (void)setDragSource:(BOOL)flag {
    _dragSource = flag;
}

- (BOOL)dragDestination {
    return _dragDestination;
}

- (void)setDragDestination:(BOOL)flag {
    _dragDestination = flag;
}

- (BOOL)isLocal {
    return _isLocal;
}

- (id)auxObject {
    return _auxObject;
}

- (void)setAuxObject:(id)object {
    assign(&_auxObject, object);
}

- (NSString *)setupCode {
    return [_setupCode sourceCode];
}

- (void)setSetupCode:(NSString *)code {
    if (!_setupCode)
        _setupCode = [[ZNExecutor alloc] init];
    [_setupCode setSourceCode:code];
}

- (const char *)setupHook {
    return [[self setupCode] UTF8String];
}

- (void)setSetupHook:(const char *)code {
    [self setSetupCode:code ? [NSString stringWithUTF8String:code] : nil];
}

- (NSString *)languageName {
    return [_setupCode languageName];
}

- (void)setLanguageName:(NSString *)name {
    [_setupCode setLanguageName:name];
}

- (id)interp {
    return [_setupCode interp];
}

- (void)setInterp:(id)interp {
    [_setupCode setInterp:interp];
}

- (id)getInterp {
    return [_setupCode getInterp];
}

- (NSString *)_errorTitleString {
    NSString *language = [self languageName];
    return [NSString stringWithFormat:@"%@ Error", [language length] ? language : @"Setup"];
}

- (BOOL)acceptsFirstResponder {
    return NO;
}

- (BOOL)isFlipped {
    return drawingForDrag;
}

- (BOOL)shouldDelayWindowOrderingForEvent:(NSEvent *)event {
    (void)event;
    return _dragSource || _dragDestination;
}

// The image and where it goes, or nil when the mouse misses an image-only well.
- (NSImage *)_dragImageAt:(NSPoint)where origin:(NSPoint *)origin {
    NSRect bounds = [self bounds];
    if ([self imagePosition] == NSImageOnly) {
        NSImage *image = [self image];
        NSSize size = image ? [image size] : NSZeroSize;
        NSRect rect = NSMakeRect(bounds.origin.x + (bounds.size.width - size.width) / 2,
                                 bounds.origin.y + (bounds.size.height - size.height) / 2,
                                 size.width, size.height);
        if (!image || !NSMouseInRect(where, rect, [self isFlipped]))
            return nil;
        *origin = rect.origin;
        return image;
    }
    NSSize size = [self frame].size;
    NSImage *image = [[[NSImage alloc] initWithSize:size] autorelease];
    [image setCachedSeparately:YES];
    [image lockFocus];
    drawingForDrag = true;
    [self drawRect:bounds];
    drawingForDrag = false;
    const NSRectEdge sides[] = {NSMinYEdge, NSMaxXEdge, NSMaxYEdge, NSMinXEdge,
                                NSMaxYEdge, NSMinXEdge, NSMinYEdge, NSMaxXEdge};
    const CGFloat grays[] = {NSBlack, NSBlack, NSBlack,    NSBlack,
                             NSWhite, NSWhite, NSDarkGray, NSDarkGray};
    NSDrawTiledRects(NSMakeRect(0, 0, size.width, size.height),
                     NSMakeRect(0, 0, size.width, size.height), sides, grays, 8);
    [image unlockFocus];
    *origin = bounds.origin;
    return image;
}

- (void)mouseDown:(NSEvent *)event {
    if (!_dragSource)
        return;
    NSPasteboard *pboard = [NSPasteboard pasteboardWithName:NSDragPboard];
    [[self window] makeKeyWindow];
    NSPoint where = [self convertPoint:[event locationInWindow] fromView:nil];
    NSPoint origin = NSZeroPoint;
    NSImage *image = [self _dragImageAt:where origin:&origin];
    if (!image)
        return;
    if ([self writeDragDataForEvent:event pboard:pboard])
        [self dragImage:image
                     at:origin
                 offset:NSZeroSize
                  event:event
             pasteboard:pboard
                 source:self
              slideBack:YES];
}

- (BOOL)writeDragDataForEvent:(NSEvent *)event pboard:(NSPasteboard *)pboard {
    (void)event;
    [pboard declareTypes:[NSArray arrayWithObjects:ZNObjectPboardType, NSStringPboardType, nil]
                   owner:nil];
    NSString *identifier = @"nil";
    if (_dragObj) {
        ZNDStrHolder err;
        if (ZNId_RegisterRaw(_dragObj, err.get()) != ZNID_FAILED) {
            identifier = ZNId_ToString(_dragObj);
            [[ZNReceptionist sharedReceptionist] setObject:_dragObj forKey:identifier];
        }
    }
    ZNDStrHolder binary, ascii;
    ZNObjectWell_BuildBinaryDragObjectId(binary.get(), [identifier UTF8String]);
    ZNObjectWell_BuildAsciiDragObjectId(ascii.get(), [identifier UTF8String]);
    [pboard setString:[NSString stringWithUTF8String:binary.c_str()] forType:ZNObjectPboardType];
    [pboard setString:[NSString stringWithUTF8String:ascii.c_str()] forType:NSStringPboardType];
    return YES;
}

- (void)performDrop:(id)sender {
    (void)sender;
    [self sendAction:[self action] to:[self target]];
}

- (void)performClick:(id)sender {
    [self performDrop:sender];
}

- (NSDragOperation)draggingSourceOperationMaskForLocal:(BOOL)isLocal {
    (void)isLocal;
    return NSDragOperationCopy | NSDragOperationLink | NSDragOperationGeneric |
           NSDragOperationPrivate;
}

- (BOOL)ignoreModifierKeysWhileDragging {
    return NO;
}

- (NSDragOperation)draggingEntered:(id<NSDraggingInfo>)sender {
    if ([sender draggingSource] == self || !_dragDestination)
        return NSDragOperationNone;
    NSDragOperation offered = [sender draggingSourceOperationMask];
    if (offered & NSDragOperationGeneric)
        return NSDragOperationGeneric;
    if (offered & NSDragOperationCopy)
        return NSDragOperationCopy;
    return NSDragOperationNone;
}

- (BOOL)prepareForDragOperation:(id<NSDraggingInfo>)sender {
    (void)sender;
    return YES;
}

- (BOOL)performDragOperation:(id<NSDraggingInfo>)sender {
    NSPasteboard *pboard = [sender draggingPasteboard];
    if (![[pboard types] containsObject:ZNObjectPboardType])
        return NO;
    NSString *text = [pboard stringForType:ZNObjectPboardType];
    _isLocal = [sender draggingSource] != nil;
    id object = ZNObjectWell_GetDroppedObject([ZNRHostAuthenticator sharedRHostAuthenticator],
                                              [text UTF8String], _isLocal);
    [self setDroppedObject:object];
    [self performDrop:self];
    return YES;
}

- (void)concludeDragOperation:(id<NSDraggingInfo>)sender {
    (void)sender;
}

- (id)imageForViewer {
    return ZNImage_ForClass([self class], nil);
}

- (Class)associationClass {
    Class cls = objc_lookUpClass("ZNObjectWellAssociation");
    return cls ? cls : ZNClass_Load("ZNObjectWellAssociation");
}

- (void)encodeWithCoder:(NSCoder *)coder {
    [super encodeWithCoder:coder];
    if ([coder allowsKeyedCoding]) {
        [coder encodeConditionalObject:_dragObj forKey:@"ZNDragObject"];
        [coder encodeBool:_dragSource forKey:@"ZNDragSource"];
        [coder encodeBool:_dragDestination forKey:@"ZNDragDestination"];
        [coder encodeBool:_isLocal forKey:@"ZNIsLocal"];
        return;
    }
    [coder encodeConditionalObject:_dragObj];
    [coder encodeValuesOfObjCTypes:"ccc", &_dragSource, &_dragDestination, &_isLocal];
}

- (id)initWithCoder:(NSCoder *)coder {
    if (!(self = [super initWithCoder:coder]))
        return nil;
    id drag = nil;
    if ([coder allowsKeyedCoding]) {
        drag = [coder decodeObjectForKey:@"ZNDragObject"];
        _dragSource = [coder decodeBoolForKey:@"ZNDragSource"];
        _dragDestination = [coder decodeBoolForKey:@"ZNDragDestination"];
        _isLocal = [coder decodeBoolForKey:@"ZNIsLocal"];
    } else {
        NSInteger version = [coder versionForClassName:@"ZNObjectWell"];
        if (version >= 510) {
            drag = [coder decodeObject];
        } else {
            ZNAssert(version >= 400);
            _setupCode = [[coder decodeObject] retain];
            drag = [coder decodeObject];
            id dropped = [coder decodeObject];
            assign(&_dropObj, dropped);
            assign(&_auxObject, [coder decodeObject]);
        }
        [coder decodeValuesOfObjCTypes:"ccc", &_dragSource, &_dragDestination, &_isLocal];
        if (version < 510) {
            NSString *nib = [NSBundle respondsToSelector:@selector(currentNibPath)]
                                ? [NSBundle performSelector:@selector(currentNibPath)]
                                : nil;
            ZNWarning("Old style ZNObjectWell!  Open file %s in InterfaceBuilder and save it to "
                      "convert to new version.",
                      nib ? [nib UTF8String] : "(unknown)");
        }
    }
    [self setDroppedObject:_dropObj];
    [self _awake];
    [self setDragObject:drag];
    return self;
}

@end
