/*
 * The languages' edit tables: for each language a strings file of the
 * palette's Resources named after it (Tcl.strings, Py.strings,
 * Perl.strings, WebScript.strings) that holds code templates and
 * regular-expression formats under fixed keys:
 *
 *   Template              code of an object that has none yet
 *   ActionTemplate        a new action handler      (format: the name 3 times)
 *   ActionEdit            the part of it to select  (pattern format, 3 times)
 *   ActionFind            an existing handler       (pattern format, 3 times)
 *   ActionRename          each use a rename replaces (pattern format, 3 times)
 *   ActionInsertLocation  new handlers go at the start of its first match
 *   MethodInsertLocation  new methods go right after its first match
 *   ExtendSelfTemplate    inserted first when MethodInsertLocation matches nothing
 *   MethodTemplate        a new method
 *
 * Formats hold only %@ conversions (at most three) and %%.  A table is read
 * once per process; one that cannot be read, does not parse, lacks a key or
 * holds a bad format or pattern is skipped with one logged line, and its
 * language then has no table.
 */
#pragma once

#import <Foundation/Foundation.h>
#include <KelCore/ZNDefs.h>

ZN_BEGIN_DECLS

/* The table of a language, or nil (no such table, or skipped). */
ZN_EXPORT NSDictionary *KelPalette_EditTable(NSString *languageName);

/* One entry of a language's table, or nil. */
ZN_EXPORT NSString *KelPalette_EditTableEntry(NSString *languageName, NSString *key);

/*
 * Whether a name may go into the tables' templates and patterns: a
 * selector name of ASCII letters, digits, '_' and ':' that starts with a
 * letter or '_' (at most 255 characters).
 */
ZN_EXPORT BOOL KelPalette_IsActionName(NSString *name);

/* The text with the characters the core's patterns treat specially escaped. */
ZN_EXPORT NSString *KelPalette_RegexEscape(NSString *text);

ZN_END_DECLS
