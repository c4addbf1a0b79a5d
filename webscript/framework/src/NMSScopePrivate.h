// Fast variable access for the evaluator.
#pragma once

#import <MultiScript/MultiScript.h>

// Whether the name is declared in the chain; *out gets its value.
bool NMSScope_Lookup(NMSScope *scope, NSString *name, id *out);
// Sets the nearest declaration; false when there is none.
bool NMSScope_Assign(NMSScope *scope, NSString *name, id value);
// Declares (or redeclares) the name in this scope.
void NMSScope_Declare(NMSScope *scope, NSString *name, id value);
