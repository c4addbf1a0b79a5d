// The flag word of Perl objects and class records (see KelPerlPFlags.h).
#include "objects/KelPerlPFlags.h"

#import <Foundation/Foundation.h>

#include <cstdlib>
#include <cstring>

int KelPerlPF_Truth(id value) {
    if (!value)
        return 2;
    if ([value isKindOfClass:[NSNumber class]])
        return [value boolValue] ? 1 : 0;
    if ([value isKindOfClass:[NSString class]]) {
        const char *text = [value UTF8String];
        return !strcasecmp(text, "yes") || !strcasecmp(text, "y") || atoi(text) != 0;
    }
    return 1;
}

unsigned int KelPerlPF_Apply(unsigned int flags, id properties) {
    static const struct {
        NSString *key;
        unsigned int bit;
        bool whenTrue;
    } table[] = {
        {@"traceGet", KelPerlPF_TraceGet, true},
        {@"traceSet", KelPerlPF_TraceSet, true},
        {@"traceInvoke", KelPerlPF_TraceInvoke, true},
        {@"rawGet", KelPerlPF_RawGet, true},
        {@"rawSet", KelPerlPF_RawSet, true},
        {@"verbose", KelPerlPF_Verbose, true},
        {@"obj2plForward", KelPerlPF_NoObj2plForward, false},
        {@"pl2objForward", KelPerlPF_NoPl2objForward, false},
    };
    if (![properties isKindOfClass:[NSDictionary class]])
        return flags;
    for (const auto &row : table) {
        int truth = KelPerlPF_Truth([properties objectForKey:row.key]);
        if (truth == 2)
            continue;
        if ((truth == 1) == row.whenTrue)
            flags |= row.bit;
        else
            flags &= ~row.bit;
    }
    return flags;
}

char KelPerlPF_SplitCVarName(const char *name, const char **plain) {
    if (!name || !*name)
        [NSException raise:@"KelPerl Error" format:@"illegal cvar name"];
    char sigil = '$';
    if (strchr("$@%&", *name))
        sigil = *name++;
    if (!*name)
        [NSException raise:@"KelPerl Error" format:@"illegal cvar name"];
    if (strchr(name, ':'))
        [NSException raise:@"KelPerl Error" format:@"must not use package name in cvar name"];
    *plain = name;
    return sigil;
}
