// ZNKelPerlInterp: the Perl language's interpreter class.  An instance
// stands for one Perl interpreter: one it made (and destroys in dealloc)
// or one that runs already (a perl that loaded the module).  Every entry
// makes its interpreter Perl's current one and restores the previous.
#import <KelPerl/ZNKelPerlInterp.h>

#import <Foundation/Foundation.h>
#import <KelCore/ZNNamespace.h>
#import <KelPerl/ZNPerlRuntime.h>
#import <KelPerl/ZNPerlSV.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNConfig.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNType.h>
#include <KelPerl/KelPerl.h>

#include "interp/KelPerlEmbed.h"
#include "cdata/KelPerlLinks.h"
#include "interp/KelPerlObjC.h"
#include "objects/KelPerlSVRefs.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
ZN_EXPORT const char *KelPerl_StartupCode = "{ require KelPerl; }";
}

namespace {
std::vector<ZNKelPerlInterp *> *sInstances; // not owning
ZNKelPerlInterp *sDefault;                  // not retained; cleared in dealloc
ZNKelPerlInterp *sPending;                  // the object whose interpreter is starting

// @INC's first entries: the framework's directories, then the registry's.
std::vector<std::string> includeDirectories() {
    std::vector<std::string> directories;
    NSString *framework =
        ZNConfig_LibraryPath("Frameworks/KelPerl.framework", [ZNKelPerlInterp class]);
    NSString *list = nil;
    if (framework) {
        id info = ZNConfig_Plist(framework, @"Info");
        if ([info respondsToSelector:@selector(objectForKey:)])
            list = [info objectForKey:@"INC"];
        if (![list isKindOfClass:[NSString class]])
            list = [framework stringByAppendingPathComponent:@"Versions/Current/Resources/lib"];
        if (id expanded = NSString_stringByExpandingStringWith(list, ZNConfig_VarTable()))
            list = expanded;
        NSArray *parts = [list componentsSeparatedByString:@";"];
        for (NSUInteger k = 0; k < [parts count]; k++)
            if ([[parts objectAtIndex:k] length])
                directories.push_back([[parts objectAtIndex:k] UTF8String]);
    }
    if (const char *registry = ZNRegistry_Read("KelPerl", "LIBRARY")) {
        NSArray *parts =
            [[NSString stringWithUTF8String:registry] componentsSeparatedByString:@":"];
        for (NSUInteger k = 0; k < [parts count]; k++)
            if ([[parts objectAtIndex:k] length])
                directories.push_back([[parts objectAtIndex:k] UTF8String]);
    }
    return directories;
}

NSString *stringOf(void *sv) {
    size_t length = 0;
    const char *text = KelPerlEmbed_Text(sv, &length);
    return [[[NSString alloc] initWithBytes:text length:length
                                   encoding:NSUTF8StringEncoding] autorelease];
}

// Wraps a new value (dropping its reference); raises its text when it is an error.
id resultOf(void *sv, int failed) {
    if (failed) {
        NSString *reason = stringOf(sv);
        KelPerlEmbed_Drop(sv);
        [NSException raise:ZNInterpErrorException format:@"%@", reason];
    }
    if (!sv)
        return nil;
    id value = [ZNPerlSV valueWithPerlSValue:static_cast<struct sv *>(sv)];
    KelPerlEmbed_Drop(sv);
    return value;
}

// The Perl package of a scope: none, or the namespace's name.
std::string packageOf(id scope, const char *what) {
    if (!scope || scope == ZNScopeGlobal || scope == ZNScopeLocal)
        return "";
    if (![scope isKindOfClass:[ZNNamespace class]]) {
        ZNWarning("illegal scope in %s; assuming global", what);
        return "";
    }
    NSString *name = [scope fullNameSeparatedWith:@"::"];
    const char *text = [name UTF8String];
    if (!text || !KelPerlEmbed_IsPackageName(text))
        [NSException raise:ZNInterpErrorException format:@"illegal package name \"%@\"", name];
    return text[0] == ':' ? text + 2 : text;
}

// Every backslash of a path as '/' (a pair of them as one).
NSString *forwardSlashes(NSString *path) {
    const char *text = [path UTF8String];
    if (!text || !strchr(text, '\\'))
        return path;
    std::string out;
    for (const char *p = text; *p; p++) {
        if (*p != '\\') {
            out += *p;
            continue;
        }
        out += '/';
        if (p[1] == '\\')
            p++;
    }
    return [NSString stringWithUTF8String:out.c_str()];
}

// The name a variable link gives: one leading '$' skipped, then a package
// variable's name; raises NSGenericException otherwise.
const char *linkName(const char *name) {
    if (!name)
        [NSException raise:NSGenericException format:@"NULL name"];
    const char *rest = *name == '$' ? name + 1 : name;
    if (!KelPerlEmbed_IsPackageName(rest))
        [NSException raise:NSGenericException format:@"bad variable name \"%s\"", name];
    return rest;
}

} // namespace

@interface ZNKelPerlInterp ()
- (ZNPerlSV *)_perlValue:(id)value converted:(BOOL)converted;
- (void)_setInterpVariable;
- (void)_linkApplication;
- (void)linkDatumName:(const char *)datum asVariableName:(const char *)name;
@end

@implementation ZNKelPerlInterp

+ (void)initialize {
    if (self != [ZNKelPerlInterp class])
        return;
    KelCore_Init();
    [ZNPerlRuntime perlRuntime];
    [ZNInterp registerLanguageClass:self];
    [self setVersion:5];
}

+ (NSArray *)interpList {
    NSMutableArray *list = [NSMutableArray array];
    if (sInstances)
        for (ZNKelPerlInterp *each : *sInstances)
            [list addObject:each];
    return list;
}

+ (id)findObjectForPerlInterpreter:(struct interpreter *)interpreter {
    if (!sInstances || !interpreter)
        return nil;
    for (ZNKelPerlInterp *each : *sInstances)
        if (each->_perlInterpreter == interpreter)
            return each;
    return nil;
}

+ (id)defaultInterp {
    return sDefault;
}

+ (void)setDefaultInterp:(id)interp {
    if (interp && ![interp isKindOfClass:[ZNKelPerlInterp class]])
        ZNLogFunction("internal check: %s is not a Perl interpreter object",
                      [[interp description] UTF8String]);
    sDefault = interp;
}

+ (id)getDefaultInterp {
    if (sDefault)
        return sDefault;
    auto *running = static_cast<struct interpreter *>(KelPerlSV_RunningInterp());
    id made = [[self alloc] initForPerlInterpreter:running];
    if (made && !sDefault)
        sDefault = made;
    return sDefault;
}

+ (void)_xsInit {
}

- (id)init {
    return [self initForPerlInterpreter:nullptr];
}

- (void)_addInterp {
    if (!sInstances)
        sInstances = new std::vector<ZNKelPerlInterp *>;
    sInstances->push_back(self);
    [[NSNotificationCenter defaultCenter] postNotificationName:ZNInterpAddedNotification
                                                        object:self];
}

- (void)_removeInterp {
    if (!sInstances)
        return;
    auto at = std::find(sInstances->begin(), sInstances->end(), self);
    if (at == sInstances->end())
        return;
    sInstances->erase(at);
    [[NSNotificationCenter defaultCenter] postNotificationName:ZNInterpRemovedNotification
                                                        object:self];
}

- (id)initForPerlInterpreter:(struct interpreter *)interpreter {
    if (_perlInterpreter)
        return self;
    if (ZNKelPerlInterp *found = [ZNKelPerlInterp findObjectForPerlInterpreter:interpreter]) {
        [self release];
        return [found retain];
    }
    self = [super init];
    if (!self)
        return nil;
    if (interpreter) {
        _perlInterpreter = interpreter;
        [self _addInterp];
        [self _setInterpVariable];
        return self;
    }
    // A new interpreter: listed before the bridge boots in it, so that
    // boot finds this object.
    std::vector<std::string> directories = includeDirectories();
    std::vector<const char *> inc;
    for (const std::string &each : directories)
        inc.push_back(each.c_str());
    NSArray *arguments = [[NSProcessInfo processInfo] arguments];
    const char *program = [arguments count] ? [[arguments objectAtIndex:0] UTF8String] : "perl";
    char *error = nullptr;
    _reserved = self; // owns its interpreter
    [self _addInterp];
    // Boot looks this object up by the interpreter it runs in.
    sPending = self;
    void *made = KelPerlEmbed_Create(program, inc.data(), inc.size(), KelPerl_StartupCode, &error);
    sPending = nil;
    if (!made) {
        ZNLogFunction("%s\n", error ? error : "Cannot start perl");
        free(error);
        [self _removeInterp];
        _reserved = nullptr;
        [self release];
        return nil;
    }
    _perlInterpreter = static_cast<struct interpreter *>(made);
    {
        KelPerlInInterp in(_perlInterpreter);
        [[self class] _xsInit];
    }
    [self _linkApplication];
    return self;
}

// $KelPerl::interp names this object in the interpreter it stands for (an
// object reference retains: an interpreter this object made and destroys
// in its dealloc does not get one, or neither would ever go).
- (void)_setInterpVariable {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    if (id raised = ZNGuard([&] {
            [self setVariableNamed:@"$KelPerl::interp" inScope:nil toValue:self otherFlags:0];
        }))
        ZNLogFunction("cannot set $KelPerl::interp: %s", [[raised description] UTF8String]);
    [pool release];
    [self _linkApplication];
}

// $AppKit::NSApp reads and writes the registered C datum "NSApp".
- (void)_linkApplication {
    if (id raised = ZNGuard([&] { [self linkDatumName:"NSApp" asVariableName:"AppKit::NSApp"]; }))
        ZNLogFunction("cannot link $AppKit::NSApp: %s", [[raised description] UTF8String]);
}

- (struct interpreter *)perlInterpreter {
    return _perlInterpreter;
}

- (void)dealloc {
    if (sDefault == self)
        sDefault = nil;
    [self _removeInterp];
    if (_reserved && _perlInterpreter) {
        struct interpreter *perl = _perlInterpreter;
        _perlInterpreter = nullptr;
        KelPerlEmbed_Destroy(perl);
    }
    [super dealloc];
}

// Raises when the interpreter is gone; else it.
- (void *)_live {
    if (!_perlInterpreter || !KelPerlSV_InterpIsLive(_perlInterpreter))
        [NSException raise:ZNInterpErrorException format:@"the Perl interpreter is gone"];
    return _perlInterpreter;
}

+ (NSString *)languageName {
    return ZNLanguagePerl;
}
- (NSString *)languageName {
    return ZNLanguagePerl;
}
+ (NSString *)languageVersionName {
    return [NSString stringWithUTF8String:KelPerl_VersionName()];
}
- (NSString *)languageVersionName {
    return [[self class] languageVersionName];
}
+ (Class)interpValueClass {
    return [ZNPerlSV class];
}
+ (struct ZNLang *)_languageTable {
    return ZNLang_KelPerl;
}
- (struct ZNLang *)_languageTable {
    return ZNLang_KelPerl;
}

+ (NSString *)lookupObjectNameCommand:(NSString *)name {
    NSMutableString *escaped = [NSMutableString stringWithString:name ? name : @""];
    [escaped replaceOccurrencesOfString:@"\\"
                             withString:@"\\\\"
                                options:0
                                  range:NSMakeRange(0, [escaped length])];
    [escaped replaceOccurrencesOfString:@"'"
                             withString:@"\\'"
                                options:0
                                  range:NSMakeRange(0, [escaped length])];
    return [NSString stringWithFormat:@"KelPerl::lookup('%@')", escaped];
}
- (NSString *)lookupObjectNameCommand:(NSString *)name {
    return [[self class] lookupObjectNameCommand:name];
}

+ (NSArray *)sourceFileTypes {
    static NSArray *types =
        [[NSArray alloc] initWithObjects:ZNLanguagePerlDefaultExtension, @"kelpl", @"pm", @"PL",
                                         @"PM", @"KelPl", @"KELPL", nil];
    return types;
}
- (NSArray *)sourceFileTypes {
    return [[self class] sourceFileTypes];
}

- (NSString *)promptForInteractor:(id)interactor {
    (void)interactor;
    return @"perl% ";
}

- (id)currentScope {
    return nil;
}

- (NSString *)shortDescription {
    return [NSString stringWithFormat:@"%@%@ interp: %s", sDefault == self ? @"Default " : @"",
                                      [self languageName], ZNId_Name(self)];
}

+ (BOOL)isExpressionComplete:(NSString *)text {
    const char *s = [text UTF8String];
    if (!s)
        return NO;
    size_t length = strlen(s);
    if (!strcmp(s, "\n"))
        return YES;
    if (length > 3 && !strcmp(s + length - 3, ";;\n"))
        return YES;
    if (length < 2 || strcmp(s + length - 2, ";\n"))
        return NO;
    std::vector<char> stack; // expected closers; quotes and comments close themselves
    for (const char *p = s; *p; p++) {
        char c = *p;
        char in = stack.empty() ? 0 : stack.back();
        if (c == '\\') {
            if (p[1])
                p++;
            continue;
        }
        if (in == '"' || in == '\'') {
            if (c == in)
                stack.pop_back();
            continue;
        }
        if (in == '\n') {
            if (c == '\n')
                stack.pop_back();
            continue;
        }
        if ((c == '$' || c == '%' || c == '@') && p[1] && strchr("\"#'([", p[1])) {
            p++;
            continue;
        }
        switch (c) {
        case '(': stack.push_back(')'); break;
        case '[': stack.push_back(']'); break;
        case '{': stack.push_back('}'); break;
        case '"': stack.push_back('"'); break;
        case '\'': stack.push_back('\''); break;
        case '#': stack.push_back('\n'); break;
        case ')':
        case ']':
        case '}':
            if (in == c)
                stack.pop_back();
            else
                return NO;
            break;
        default: break;
        }
    }
    return stack.empty();
}
- (BOOL)isExpressionComplete:(NSString *)text {
    return [[self class] isExpressionComplete:text];
}

- (id)_evaluate:(NSString *)code scope:(id)scope file:(BOOL)file list:(BOOL)list {
    KelPerlInInterp in([self _live]);
    std::string package = packageOf(scope, "setVariable");
    NSData *bytes = [code dataUsingEncoding:NSUTF8StringEncoding];
    int failed = 0;
    void *sv = KelPerlEmbed_Eval(static_cast<const char *>([bytes bytes]), [bytes length],
                                 package.empty() ? nullptr : package.c_str(), file, list, &failed);
    return resultOf(sv, failed);
}

- (id)evaluate:(NSString *)source
    interactor:(id)interactor
      debugger:(NSString *)debugger
         scope:(id)scope
    otherFlags:(unsigned int)flags {
    (void)debugger;
    id saved = [self _setInteractor:interactor];
    id result = nil;
    id raised = ZNGuard([&] {
        ZNInterpEnter([&] {
            result = [self _evaluate:source ? source : @"" scope:scope file:NO list:!(flags & 1)];
        });
    });
    [self _setInteractor:saved];
    if (raised)
        [raised raise];
    return result;
}

- (id)evaluateFile:(NSString *)path
        interactor:(id)interactor
          debugger:(NSString *)debugger
             scope:(id)scope
        otherFlags:(unsigned int)flags {
    (void)debugger;
    if (!path)
        [NSException raise:ZNInterpErrorException format:@"no file name"];
    path = forwardSlashes(path);
    if (![path isAbsolutePath])
        path = [[[NSFileManager defaultManager] currentDirectoryPath]
            stringByAppendingPathComponent:path];
    id saved = [self _setInteractor:interactor];
    id result = nil;
    id raised = ZNGuard([&] {
        ZNInterpEnter(
            [&] { result = [self _evaluate:path scope:scope file:YES list:!(flags & 1)]; });
    });
    [self _setInteractor:saved];
    if (raised)
        [raised raise];
    return result;
}

- (id)compileAndLoad:(NSString *)source scope:(id)scope otherFlags:(unsigned int)flags {
    (void)scope;
    (void)flags;
    NSString *code = [NSString stringWithFormat:@"return sub { %@ };", source ? source : @""];
    KelPerlInInterp in([self _live]);
    NSData *bytes = [code dataUsingEncoding:NSUTF8StringEncoding];
    int failed = 0;
    void *sv = KelPerlEmbed_Eval(static_cast<const char *>([bytes bytes]), [bytes length], nullptr,
                                 0, 1, &failed);
    if (failed)
        ZNLang_Warning(ZNLang_KelPerl, "ERROR COMPILING: %s\n%s\n", [code UTF8String],
                       [stringOf(sv) UTF8String]);
    return resultOf(sv, failed);
}

- (id)invoke:(id)compiled
     arguments:(NSArray *)arguments
    interactor:(id)interactor
      debugger:(NSString *)debugger
         scope:(id)scope
    otherFlags:(unsigned int)flags {
    (void)debugger;
    (void)scope;
    KelPerlInInterp in([self _live]);
    id saved = [self _setInteractor:interactor];
    id result = nil;
    id raised = ZNGuard([&] {
        ZNInterpEnter([&] {
            ZNPerlSV *code = [self _perlValue:compiled converted:NO];
            std::vector<void *> values;
            for (NSUInteger k = 0; k < [arguments count]; k++) {
                ZNPerlSV *value = [self _perlValue:[arguments objectAtIndex:k] converted:YES];
                if (![value perlSValue])
                    [NSException raise:ZNInterpErrorException
                                format:@"argument without a Perl value"];
                values.push_back([value perlSValue]);
            }
            int failed = 0;
            void *sv = KelPerlEmbed_Call([code perlSValue], values.data(), values.size(),
                                         !(flags & 1), &failed);
            result = resultOf(sv, failed);
        });
    });
    [self _setInteractor:saved];
    if (raised)
        [raised raise];
    return result;
}

// Values are made in this interpreter, whichever one is Perl's current.
- (id)valueForObject:(id)object flags:(unsigned int)flags {
    KelPerlInInterp in([self _live]);
    return [super valueForObject:object flags:flags];
}

// A value of another interpreter comes over by its data: its Perl value is
// no value here.
- (id)coerceValue:(id)value {
    if (ZNId_IsKindOf(value, [ZNPerlSV class]) && ![value _belongsToInterp:_perlInterpreter])
        return [self valueForObject:[value objectValueWithFlags:0x2000000] flags:0x2000000];
    return [super coerceValue:value];
}

// A value of this language for any object: values as the core coerces
// them, other objects as object references (or, `converted`, as Perl data).
- (ZNPerlSV *)_perlValue:(id)value converted:(BOOL)converted {
    // Asked of the runtime: the value may be any object (a proxy, say).
    if (ZNId_IsKindOf(value, [ZNPerlSV class]) ||
        (value &&
         class_respondsToSelector(object_getClass(value), @selector(objectValueWithFlags:))))
        return [self coerceValue:value];
    return [self valueForObject:value flags:converted ? 0x2000000 : 0];
}

// The variable's sigil and full name.
- (char)_variable:(NSString *)name
            scope:(id)scope
             what:(const char *)what
             into:(std::string *)full {
    const char *text = [name UTF8String];
    char sigil = '$';
    if (*text == '$' || *text == '@' || *text == '%')
        sigil = *text++;
    std::string package = packageOf(scope, what);
    *full = package.empty() ? std::string(text) : "::" + package + "::" + text;
    return sigil;
}

- (void)setVariableNamed:(NSString *)name
                 inScope:(id)scope
                 toValue:(id)value
              otherFlags:(unsigned int)flags {
    (void)flags;
    if (![name length] || !value)
        return;
    KelPerlInInterp in([self _live]);
    std::string full;
    char sigil = [self _variable:name scope:scope what:"setVariable" into:&full];
    void *variable = full.empty() ? nullptr : KelPerlEmbed_Variable(full.c_str(), sigil);
    if (!variable)
        [NSException raise:ZNInterpErrorException format:@"bad variable name \"%@\"", name];
    if (sigil == '$') {
        ZNPerlSV *coerced = [self _perlValue:value converted:NO];
        KelPerlEmbed_Assign(variable, sigil, [coerced perlSValue]);
        return;
    }
    id object =
        ZNId_IsKindOf(value, [ZNPerlSV class]) ? [value objectValueWithFlags:0x2000000] : value;
    Class wanted = sigil == '@' ? [NSArray class] : [NSDictionary class];
    if (!ZNId_IsKindOf(object, wanted))
        [NSException raise:ZNInterpErrorException format:@"cannot assign %@ to %@", value, name];
    ZNDStr err;
    ZNDStr_Init(&err);
    struct sv *converted = KelPerl_NewConvertedSV(object, &err);
    ZNDStr_Clear(&err);
    int failed = !converted || KelPerlEmbed_Assign(variable, sigil, converted);
    if (converted)
        KelPerlEmbed_Drop(converted);
    if (failed)
        [NSException raise:ZNInterpErrorException format:@"cannot assign %@ to %@", value, name];
}

- (id)getValueForVariableNamed:(NSString *)name inScope:(id)scope otherFlags:(unsigned int)flags {
    (void)flags;
    if (![name length])
        return nil;
    KelPerlInInterp in([self _live]);
    std::string full;
    char sigil = [self _variable:name scope:scope what:"getVariable" into:&full];
    void *variable = full.empty() ? nullptr : KelPerlEmbed_Variable(full.c_str(), sigil);
    if (!variable)
        [NSException raise:ZNInterpErrorException format:@"bad variable name \"%@\"", name];
    return [ZNPerlSV valueWithPerlSValue:static_cast<struct sv *>(variable)];
}

- (void)setVar:(const char *)name to:(ZNPerlSV *)value {
    if (name)
        [self setVariableNamed:[NSString stringWithUTF8String:name]
                       inScope:nil
                       toValue:value
                    otherFlags:0];
}

- (id)getVar:(const char *)name {
    return name ? [self getValueForVariableNamed:[NSString stringWithUTF8String:name]
                                         inScope:nil
                                      otherFlags:0]
                : nil;
}

- (void)linkDatumEncoding:(const char *)encoding
                atAddress:(void *)address
           asVariableName:(const char *)name {
    const char *variable = linkName(name);
    if (!encoding)
        [NSException raise:NSGenericException format:@"NULL encoding"];
    std::string pointer = std::string("^") + encoding;
    if (!ZNType_IsValid(pointer.c_str()) || *ZNType_Skip(pointer.c_str()))
        [NSException raise:NSGenericException format:@"invalid encoding \"%s\"", encoding];
    KelPerlInInterp in([self _live]);
    KelPerlLink_Data(encoding, address, variable);
}

- (void)linkDatumName:(const char *)datum asVariableName:(const char *)name {
    if (!datum)
        [NSException raise:NSGenericException format:@"nil datum name"];
    const char *variable = linkName(name);
    KelPerlInInterp in([self _live]);
    KelPerlLink_Name(datum, variable);
}

- (void)unlinkVariableName:(const char *)name {
    const char *variable = linkName(name);
    KelPerlInInterp in([self _live]);
    KelPerlLink_Remove(variable);
}

- (NSArray *)libPath {
    KelPerlInInterp in([self _live]);
    ZNDStr err;
    ZNDStr_Init(&err);
    int failed = 0;
    struct sv *inc = static_cast<struct sv *>(KelPerlEmbed_INC());
    id list = KelPerl_SVToId(inc, &err, &failed);
    ZNDStr_Clear(&err);
    return failed || ![list isKindOfClass:[NSArray class]] ? [NSArray array] : list;
}

- (void)addToLibPath:(NSString *)directory {
    [super addToLibPath:directory];
    KelPerlInInterp in([self _live]);
    KelPerlEmbed_AppendINC([[directory description] UTF8String]);
}

- (ZNNamespace *)getNamespaceNamed:(NSString *)name
                       inNamespace:(ZNNamespace *)parent
                            create:(BOOL)create {
    ZNNamespace *ns = [ZNNamespace namespaceWithName:name inNamespace:parent inInterp:self];
    if (create) {
        NSString *full = [ns fullNameSeparatedWith:@"::"];
        if (!KelPerlEmbed_IsPackageName([full UTF8String]))
            [NSException raise:ZNInterpErrorException format:@"illegal package name \"%@\"", full];
        KelPerlInInterp in([self _live]);
        KelPerlEmbed_CreatePackage([full UTF8String]);
    }
    return ns;
}

id KelPerlObjC_PendingInterp(void *perlInterpreter) {
    if (!sPending || sPending->_perlInterpreter)
        return nil;
    sPending->_perlInterpreter = static_cast<struct interpreter *>(perlInterpreter);
    return sPending;
}

void KelPerlObjC_InterpEnded(void *perlInterpreter) {
    auto *interp = static_cast<struct interpreter *>(perlInterpreter);
    ZNKelPerlInterp *found = [ZNKelPerlInterp findObjectForPerlInterpreter:interp];
    if (!found || found->_reserved)
        return; // an object that owns its interpreter goes in its own time
    // Whoever still holds the object holds one that names no interpreter.
    found->_perlInterpreter = nullptr;
    [found _removeInterp];
    if (sDefault == found)
        sDefault = nil;
    [found release];
}

@end
