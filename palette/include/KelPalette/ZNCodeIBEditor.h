/*
 * The code editor of the interface editor: a window with a text view that
 * shows the script code of a code object, an interpreter object or a
 * top-level script implementation and stores it back when the user is
 * done (the document is saved, tested or closed, the window stops being
 * key, or the document validates editing).  The document opens it through
 * the editor name "ZNCodeIBEditor".
 */
#pragma once

#import <AppKit/AppKit.h>
#import <InterfaceBuilder/IBEditors.h>
#import <KelCore/ZNObject.h>

@interface ZNCodeIBEditor : ZNObject <IBEditors, IBSelectionOwners> {
    id document;
    id codeObject;
    NSWindow *window;
    NSArray *selection;
    NSTextView *editView;
    unsigned int _flags; /* bit 0: editing (save observers in); bit 1: watching the owner */
}
- (id)initWithObject:(id)object inDocument:(id)document;
- (NSString *)languageName;
/* The object that holds the code: a proxy's implementation (made when create), else the object. */
- (id)_editedObject:(BOOL)create;
- (NSTextView *)editView;
- (NSString *)frameName;
- (void)textDidChange:(NSNotification *)notification;
- (void)_fetchSourceCode;
- (void)_storeSourceCode;
@end

@interface ZNCodeIBEditor (Action)
- (NSRange)selectedRange;
- (void)setSelectedRange:(NSRange)range;
- (void)scrollRangeToVisible:(NSRange)range;
@end

@interface NSWindow (ZNCodeIBEditor)
/* The window when its delegate is a code editor, else nil. */
- (id)_isIBCodeInteractor;
@end
