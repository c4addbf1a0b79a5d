// ZNCDatum: a typed piece of C data at an address, described by a private
// entry of the C-function registry's form.
#import <Foundation/Foundation.h>

#include <KelCore/ZNCDatum.h>
#include <KelCore/ZNCFun.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNType.h>

#include <stdlib.h>
#include <string>

@implementation ZNCDatum

- (id)initWithEncoding:(const char *)encoding atAddress:(void *)address count:(int)count {
    if (!(self = [super init]))
        return nil;
    const char *type = encoding ? ZNType_SkipQualifiers(ZNType_SkipName(encoding)) : nullptr;
    if (!type || !(*type == '?' || ZNType_IsValid(type))) {
        ZNLog("illegal encoding %s", encoding ? encoding : "(null)");
        [self autorelease];
        [NSException raise:NSInvalidArgumentException format:@"illegal encoding"];
    }
    // Exactly one type.
    std::string one(encoding, (size_t)(ZNType_Skip(encoding) - encoding));
    int kind = one[0] == '<' ? ZNCFUN_FUNCTION : ZNCFUN_GLOBAL;
    _info = ZNCFun_NewEntry(kind, nullptr, one.c_str(), nullptr, address);
    _count = count;
    return self;
}

+ (id)cdatumWithEncoding:(const char *)encoding atAddress:(void *)address {
    return [[[self alloc] initWithEncoding:encoding atAddress:address count:0] autorelease];
}

- (const char *)encoding {
    return _info ? _info->typeText : nullptr;
}

- (void *)address {
    return _info ? _info->address : nullptr;
}

- (void)dealloc {
    if (!_name)
        ZNCFun_FreeEntry(_info);
    free(_name);
    [super dealloc];
}

@end
