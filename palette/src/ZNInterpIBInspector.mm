// The interpreter object's inspector: whether it stands for the default
// interpreter of its language, and its code.
#import "KelPaletteInspectors.h"
#import "KelPalettePrivate.h"

#import <InterfaceBuilder/IBDocuments.h>
#import <InterfaceBuilder/IBEditors.h>

#import <KelAppKit/ZNNibObjects.h>
#import <KelCore/ZNLog.h>

void KelPalette_OpenEditor(id object) {
    id<IBDocuments> document = KelPalette_ActiveDocument();
    NSString *editorClass =
        [object respondsToSelector:@selector(editorClassName)] ? [object editorClassName] : nil;
    if (!object || ![document respondsToSelector:@selector(openEditorForObject:)] ||
        ![editorClass isKindOfClass:[NSString class]] || !NSClassFromString(editorClass)) {
        NSBeep();
        return;
    }
    id<IBEditors> editor = [document openEditorForObject:object];
    if ([editor respondsToSelector:@selector(activate)])
        [editor activate];
}

@implementation ZNInterpIBInspector

- (id)init {
    if (!(self = [super init]))
        return nil;
    window = KelPalette_InspectorWindow(@"Interpreter");
    NSView *view = [window contentView];
    float top = IVH - IVB;
    box = [[NSBox alloc] initWithFrame:NSMakeRect(8, top - 96, 256, 88)];
    [box setTitle:@"Kel"];
    [view addSubview:box];
    [box release];
    isDefaultSwitch = KelPalette_Switch([box contentView], @"The default interpreter",
                                        NSMakeRect(8, 8, 232, 20), self, @selector(ok:));
    KelPalette_Button(view, @"Edit Code...", NSMakeRect(8, top - 132, 100, 24), self,
                      @selector(openEditorForObject:));
    return self;
}

- (void)dealloc {
    KelPalette_ReleaseWindow(&window);
    [super dealloc];
}

- (BOOL)wantsButtons {
    return NO;
}

- (void)ok:(id)sender {
    id proxy = object;
    if (![proxy isKindOfClass:[ZNInterpNibProxy class]]) {
        ZNAssert(proxy == nil);
        return;
    }
    [proxy setIsDefault:[isDefaultSwitch state] == NSOnState];
    [super ok:sender];
    [self revert:sender];
}

- (void)revert:(id)sender {
    id proxy = object;
    if (![proxy isKindOfClass:[ZNInterpNibProxy class]]) {
        ZNAssert(proxy == nil);
        [box setTitle:@"Kel"];
        [isDefaultSwitch setEnabled:NO];
        return;
    }
    NSString *language = [proxy languageName];
    [box setTitle:[NSString stringWithFormat:@"Kel%@", language ? language : @""]];
    [isDefaultSwitch setState:[proxy isDefault] ? NSOnState : NSOffState];
    BOOL several = [proxy isMultiInterp];
    [isDefaultSwitch setEnabled:several];
    ZNAssert(several || [proxy isDefault]);
    [super revert:sender];
}

// With Alternate the code's file in the workspace, else the code editor.
- (void)openEditorForObject:(id)sender {
    (void)sender;
    id proxy = object;
    if (![proxy isKindOfClass:[ZNInterpNibProxy class]]) {
        NSBeep();
        return;
    }
    if (!KelPalette_AlternateDown()) {
        KelPalette_OpenEditor(proxy);
        return;
    }
    NSString *path = [proxy isInFile] ? [proxy _absoluteSourcePath] : nil;
    if (![path length] || ![[NSWorkspace sharedWorkspace] openFile:path])
        NSBeep();
}

@end
