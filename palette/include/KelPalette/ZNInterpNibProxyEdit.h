/*
 * Action handlers in an interpreter object's code, written, found, renamed
 * and selected through its language's edit table (KelPaletteEditTables.h).
 * Action names that are not selector names are refused (logged), so a name
 * never changes the code or a pattern beyond itself.
 */
#pragma once

#import <KelAppKit/ZNNibObjects.h>

@interface ZNInterpNibProxy (EditTables)
/*
 * Stores a copy of a table for a language ("Replacing edit table for %s"
 * when one was stored).  The table is checked as one read from the
 * Resources: a faulty one is refused with a logged line.
 */
+ (void)_setEditTable:(NSDictionary *)table forLanguageName:(NSString *)name;
/* The stored table, else read (KelPalette_EditTable). */
+ (NSDictionary *)editTableForLanguageName:(NSString *)name;
@end

@interface ZNInterpNibProxy (Edit)
- (NSDictionary *)editTable;

/* The code, or the language's Template when there is none; storing creates the holder. */
- (NSString *)_sourceCode;
- (void)_setSourceCode:(NSString *)code;

/* The entries formatted with the name (escaped for the patterns); nil for a refused name. */
- (NSString *)_getTemplateForActionName:(NSString *)name;
- (NSString *)_getEditRegexForActionName:(NSString *)name;
- (NSString *)_getFindRegexForActionName:(NSString *)name;
- (NSString *)_getRenameRegexForActionName:(NSString *)name;
/* Where new handlers go: the first ActionInsertLocation match, else the end. */
- (long)_getInsertLocation;
/* Whether the code is plain ASCII text; offers to convert it when not. */
- (BOOL)_canDoRegex;

/* Inserts a handler from the template and selects it: YES when done. */
- (BOOL)addActionName:(NSString *)name;
/* Selects an existing handler in the code editor: YES when found. */
- (BOOL)selectActionName:(NSString *)name;
/* Replaces every use of the old name by the new one, after asking. */
- (void)renameActionName:(NSString *)oldName toName:(NSString *)newName;
/* Reminds the user of a handler left behind. */
- (void)removeActionName:(NSString *)name;
/* Opens the handler of an action sent by sender, offering to create it. */
- (void)editActionName:(NSString *)name forObject:(id)sender;
@end
