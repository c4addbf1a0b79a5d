// Information for scripts: names by glob pattern and facts about the
// platform and the product.
#import <Foundation/Foundation.h>

#include "ZNInfoListings.h"

#include <KelCore/KelCore.h>
#import <KelCore/ZNInfo.h>

#include <ctype.h>
#include <string.h>

extern "C" NSMutableArray *ZNString_SplitToArray(const char *text, char separator) {
    NSMutableArray *pieces = [NSMutableArray array];
    if (!text)
        return pieces;
    auto add = [&](const char *start, size_t length) {
        NSString *piece = [[NSString alloc] initWithBytes:start
                                                   length:length
                                                 encoding:NSUTF8StringEncoding];
        if (!piece)
            piece = [[NSString alloc] initWithBytes:start
                                             length:length
                                           encoding:NSISOLatin1StringEncoding];
        [pieces addObject:piece];
        [piece release];
    };
    if (separator) {
        const char *start = text;
        for (const char *p; (p = strchr(start, separator)); start = p + 1)
            add(start, (size_t)(p - start));
        if (*start)
            add(start, strlen(start));
        return pieces;
    }
    for (const char *p = text;;) {
        while (*p && isspace((unsigned char)*p))
            p++;
        if (!*p)
            break;
        const char *start = p;
        while (*p && !isspace((unsigned char)*p))
            p++;
        add(start, (size_t)(p - start));
    }
    return pieces;
}

namespace {

template <class F> NSMutableArray *listing(NSString *pattern, F &&list) {
    ZNDStrHolder out;
    list(&out, pattern ? [pattern UTF8String] : nullptr);
    return ZNString_SplitToArray(out.c_str(), ' ');
}

NSString *fact(const char *text) { return [NSString stringWithUTF8String:text ? text : ""]; }

} // namespace

@implementation ZNInfo

+ (NSMutableArray *)classesWithPattern:(NSString *)pattern {
    return listing(pattern, ZNInfo_ListClasses);
}

+ (NSMutableArray *)idsWithPattern:(NSString *)pattern {
    return listing(pattern, ZNInfo_ListObjects);
}

+ (NSMutableArray *)protocolsWithPattern:(NSString *)pattern {
    return listing(pattern, ZNInfo_ListProtocols);
}

+ (NSMutableArray *)typesWithPattern:(NSString *)pattern {
    return listing(pattern, ZNInfo_ListTypedefs);
}

+ (NSMutableArray *)functionsWithPattern:(NSString *)pattern {
    return listing(pattern,
                   [](ZNDStr *out, const char *p) { ZNInfo_ListCFuns(out, p, ZNCFUN_FUNCTION); });
}

+ (NSMutableArray *)globalsWithPattern:(NSString *)pattern {
    return listing(pattern,
                   [](ZNDStr *out, const char *p) { ZNInfo_ListCFuns(out, p, ZNCFUN_GLOBAL); });
}

+ (NSMutableArray *)constantsWithPattern:(NSString *)pattern {
    return listing(pattern,
                   [](ZNDStr *out, const char *p) { ZNInfo_ListCFuns(out, p, ZNCFUN_CONSTANT); });
}

+ (NSMutableArray *)referencesToObject:(id)object withPattern:(NSString *)pattern {
    return listing(pattern, [&](ZNDStr *out, const char *p) {
        ZNRef_List(object, p, ZNREF_INTERPRETERS, out);
    });
}

+ (NSString *)architecture {
    return fact(ZNKelSys_ArchName());
}

+ (NSString *)operatingSystemName {
    return fact(ZNKelSys_OSName());
}

+ (NSString *)operatingSystemVersion {
    return fact(ZNKelSys_OSVersion(nullptr, nullptr));
}

+ (NSString *)versionName {
    return fact(KelCore_VersionName());
}

+ (NSString *)copyright {
    return fact(ZNKelSys_Copyright());
}

+ (NSString *)varnel {
    return fact(ZNKelSys_Varnel());
}

@end
