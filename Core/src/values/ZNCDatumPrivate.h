// What the parts of ZNCDatum share.
#pragma once

#include <KelCore/ZNCDatum.h>

@interface ZNCDatum (ZNCallValues)
// The call of -callWithCount:arguments: with a C array of arguments (nil allowed).
- (id)_callWithCount:(int)count values:(id *)arguments;
@end
