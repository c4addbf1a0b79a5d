// What the send cache remembers of script methods, for the look-ups that
// want a method's record.
#pragma once

#include <KelCore/ZNMethod.h>
#include <KelCore/ZNSend.h>

namespace znsend {

// The plain-send look-up of `selector` for `receiver` (of class `own`) as
// it was last found with its record, if the receiver's implementation is
// still the one found and no record has been entered or freed since: the
// description into *buffer, the owner class, its record and the record's
// list index.  False when the cache cannot answer.
bool cachedRecord(id receiver, Class own, SEL selector, ZNMethodDesc *buffer, Class *owner,
                  int *index, ZNMethodRecord **record);

// Remembers such a look-up; the method's record is not null.
void rememberRecord(id receiver, SEL selector, const ZNMethodDesc *desc, Class owner,
                    ZNMethodRecord *record);

} // namespace znsend
