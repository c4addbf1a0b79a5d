// Reading and writing a variable as text through the value class of the
// browser's default interpreter.
#pragma once

#import <Foundation/Foundation.h>

#include <KelCore/ZNType.h>

// The value class of the browser's default interpreter; Nil without one.
Class ZNYB_DefaultValueClass(void);

// The variable's value as the language prints it; nil with *failure set to
// what went wrong.
NSString *ZNYB_ReadVariable(Class valueClass, id object, const ZNIvarInfo &info,
                            NSString **failure);

// Parses the text and writes it into the variable.  The value is converted
// into a buffer of the variable's own type first and copied into the object
// only when the whole conversion succeeded; an object variable takes only a
// valid object or nil, retained.  Answers nil, or what was raised (memory
// is then unchanged).
id ZNYB_WriteVariable(Class valueClass, id object, const ZNIvarInfo &info, NSString *text);

// An object's text in the language; nil with *failure set.
NSString *ZNYB_ReadObject(Class valueClass, id value, NSString **failure);

// Parses the text as an object, for an extra variable; what was raised.
id ZNYB_ParseObject(Class valueClass, NSString *text, id *out);

// Whether the object is still a live, registered object (never dereferenced otherwise).
BOOL ZNYB_ObjectIsLive(id object);

// Multi-line text of an object's representation on one line.
NSString *ZNYB_OneLine(NSString *text);
// The reason of what was raised, as alerts show it.
NSString *ZNYB_Reason(id raised);
