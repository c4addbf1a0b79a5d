// Script code of nib objects inside the interface editor: implementations
// name themselves after their parent, keep their code in a source file
// beside the saved document and notice outside edits of it.
#pragma once

#import <Foundation/Foundation.h>
#import <GormCore/GormDocument.h>
#import <KelAppKit/ZNNibObjects.h>

// Posted with an implementation whenever its code changes inside the editor.
extern NSString *const ZNNibImplementationDidChange;

// Whether a document name can name a source file: a plain name
// (KelPalette_IsPlainName) that does not start with '.'.
bool KelPalette_IsSourceFileName(NSString *name);

// Writes text into an existing directory atomically (a temporary file
// renamed over the target), never through a symbolic link; NO with a reason.
bool KelPalette_WriteFileInDirectory(NSString *directory, NSString *name, NSString *text,
                                     NSString **reason);
// The same for bytes kept as they are.
bool KelPalette_WriteDataInDirectory(NSString *directory, NSString *name, NSData *data,
                                     NSString **reason);

// A flag of implementations inside the editor, never archived: the source
// file was there but could not be read, so the editor does not have its code.
enum { KelPaletteCodeUnread = 1u << 4 };

// Where the source file of such an implementation was last found (read
// from or kept into), whatever its parent is named now; nil for others.
NSString *KelPalette_UnreadSourcePath(id implementation);

// Names an object of the document.  The editor frees an object's old name
// while it still uses it, so old names are kept alive here.
void KelPalette_SetDocumentName(id document, NSString *name, id object);

// YES when an object of the document other than `object` is named `name`.
BOOL DocContainsObjWithName(id document, id object, NSString *name);

// The first implementation of `language` whose parent in the document is `object`, or nil.
id KelPalette_ImplementationOf(id document, id object, NSString *language);

// A new implementation of `language` attached to `object` and named by the
// language (the document keeps it).
id KelPalette_AttachImplementation(id document, id object, NSString *language);

@interface ZNNibImplementation (KelPalette)
- (id)_nibDocument;
+ (NSString *)nameForObject:(id)object;
- (NSString *)_parentNameInNib;
- (id)_setParentObject;
- (id)_setParentObjectIn:(id)document;
// Takes parent, language and parent name from the document before a save
// (while it is written they are kept as they are).
- (void)_prepareForSaveIn:(id)document;
- (id)connectedInterp;
- (NSDate *)_fileChangeDate:(NSString *)path;
- (void)_checkIfFileChanged;
- (void)_watchChanges;
- (void)_saveCodeIntoFile;
@end

@interface ZNNibProxy (KelPalette)
- (id)_nibDocument;
@end

@interface ZNInterpNibProxy (KelPalette)
- (id)nibImplementation:(BOOL)create;
@end

@interface GormDocument (ZNMeddle)
+ (void)_initializeInKelPalette;
+ (BOOL)_zn_isSaving;
+ (void)_zn_queueForSaveCodeIntoFile:(id)implementation;
// The bytes of an unread source file, taken from the document's folder
// before the save replaced it; nil outside a save or when there were none.
+ (NSData *)_zn_carriedBytesFor:(id)implementation;
@end
