// Foundation work of keyed access from Perl (KelPerlKeyedObjC.mm).  Every
// call that sends runs inside the exception helper: what was raised goes
// to *raised (nil otherwise).
#ifndef KELPERL_KELPERLKEYEDOBJC_H
#define KELPERL_KELPERLKEYEDOBJC_H

#include <objc/runtime.h>

enum KelPerlContainer {
    KelPerlContainer_None,
    KelPerlContainer_Array,
    KelPerlContainer_Dictionary
};
KelPerlContainer KelPerlKeyed_Container(id object, bool *isMutable);
// An autoreleased NSString of UTF-8 text.
id KelPerlKeyed_String(const char *text);
// Whether the receiver answers respondsToSelector: YES for a known selector of that name.
bool KelPerlKeyed_Responds(id receiver, const char *selector, id *raised);
// performSelector:withObject: (nil for a setter's result).
id KelPerlKeyed_Perform(id receiver, const char *selector, id argument, id *raised);
long KelPerlKeyed_Count(id collection, id *raised);
id KelPerlKeyed_ArrayAt(id array, long index, id *raised);
// Appends at the count, else replaces.
void KelPerlKeyed_ArrayPut(id array, long index, id value, id *raised);
void KelPerlKeyed_ArrayRemove(id array, long index, id *raised);
id KelPerlKeyed_DictionaryAt(id dictionary, id key, id *raised);
void KelPerlKeyed_DictionaryPut(id dictionary, id key, id value, id *raised);
void KelPerlKeyed_DictionaryRemove(id dictionary, id key, id *raised);
id KelPerlKeyed_ValueForKey(id receiver, id key, id *raised);
void KelPerlKeyed_SetValueForKey(id receiver, id key, id value, id *raised);
// _allKeys as an array, or nil.
id KelPerlKeyed_AllKeys(id receiver, id *raised);
// The key after `key` in the array, or nil.
id KelPerlKeyed_KeyAfter(id keys, id key, bool first);
// A new key enumerator (retained), its next object.
id KelPerlKeyed_NewEnumerator(id dictionary, id *raised);
id KelPerlKeyed_NextObject(id enumerator, id *raised);
// The description's UTF-8 text (autoreleased storage).
const char *KelPerlKeyed_Description(id object, id *raised);
// Extra variables of the core: the value (ZNNilObject read as nil) and
// whether there is one; a store of nil stores ZNNilObject.
id KelPerlKeyed_XGet(id receiver, const char *name, bool *found);
void KelPerlKeyed_XSet(id receiver, const char *name, id value, id *raised);

#endif
