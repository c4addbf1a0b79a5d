// Information for scripts: names by glob pattern and facts about the
// platform and the product.
#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNUnparse.h>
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
    list(pattern ? [pattern UTF8String] : nullptr, &out);
    return ZNString_SplitToArray(out.c_str(), ' ');
}

NSString *fact(const char *text) { return [NSString stringWithUTF8String:text ? text : ""]; }

} // namespace

@implementation ZNInfo

+ (NSMutableArray *)classesWithPattern:(NSString *)pattern {
    return listing(pattern, ZNList_Classes);
}

+ (NSMutableArray *)idsWithPattern:(NSString *)pattern {
    return listing(pattern, ZNList_Objects);
}

+ (NSMutableArray *)protocolsWithPattern:(NSString *)pattern {
    return listing(pattern, ZNList_Protocols2);
}

+ (NSMutableArray *)typesWithPattern:(NSString *)pattern {
    return listing(pattern, ZNList_Typedefs);
}

+ (NSMutableArray *)functionsWithPattern:(NSString *)pattern {
    return listing(pattern,
                   [](const char *p, ZNDStr *out) { ZNList_CFuns(ZNCFUN_FUNCTION, p, out); });
}

+ (NSMutableArray *)globalsWithPattern:(NSString *)pattern {
    return listing(pattern,
                   [](const char *p, ZNDStr *out) { ZNList_CFuns(ZNCFUN_GLOBAL, p, out); });
}

+ (NSMutableArray *)constantsWithPattern:(NSString *)pattern {
    return listing(pattern,
                   [](const char *p, ZNDStr *out) { ZNList_CFuns(ZNCFUN_CONSTANT, p, out); });
}

+ (NSMutableArray *)referencesToObject:(id)object withPattern:(NSString *)pattern {
    return listing(pattern, [&](const char *p, ZNDStr *out) {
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
