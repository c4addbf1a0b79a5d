#import "RemoteFakes.h"

@implementation RemoteFakeException
@end

static RemoteFakeInterp *fakeDefault = nil;

void RemoteFake_Register(void) {
    static int done = 0;
    if (!done) {
        done = 1;
        [ZNInterp registerLanguageClass:[RemoteFakeInterp class]];
    }
}

@implementation RemoteFakeInterp
+ (NSString *)languageName {
    return @"Perl";
}
- (NSString *)languageName {
    return @"Perl";
}
+ (id)getDefaultInterp {
    return fakeDefault;
}
+ (void)setDefault:(RemoteFakeInterp *)interp {
    [interp retain];
    [fakeDefault release];
    fakeDefault = interp;
}
+ (BOOL)isExpressionComplete:(NSString *)text {
    int depth = 0;
    NSUInteger i;
    for (i = 0; i < [text length]; i++) {
        unichar c = [text characterAtIndex:i];
        depth += c == '{' ? 1 : c == '}' ? -1 : 0;
    }
    return depth <= 0;
}
- (BOOL)isExpressionComplete:(NSString *)text {
    return [[self class] isExpressionComplete:text];
}
- (NSString *)promptForInteractor:(id)interactor {
    (void)interactor;
    return prompt ? prompt : @"fake% ";
}
- (void)setPrompt:(NSString *)text {
    [prompt release];
    prompt = [text copy];
}
- (void)dealloc {
    [prompt release];
    [super dealloc];
}
- (id)compileAndLoad:(NSString *)source scope:(id)scope otherFlags:(unsigned int)flags {
    (void)scope;
    (void)flags;
    compiles++;
    if ([source isEqualToString:@"fail"])
        [RemoteFakeException raise:@"FakeCompileError" format:@"cannot compile"];
    return [NSString stringWithFormat:@"compiled:%@", source];
}
- (id)invoke:(id)compiled
     arguments:(NSArray *)arguments
    interactor:(id)interactor
      debugger:(NSString *)debugger
         scope:(id)scope
    otherFlags:(unsigned int)flags {
    (void)interactor;
    (void)debugger;
    (void)scope;
    (void)flags;
    if ([compiled isEqualToString:@"compiled:raise"])
        [[RemoteFakeException exceptionWithName:@"FakeRunError" reason:@"run failed"
                                       userInfo:nil] raise];
    return
        [NSString stringWithFormat:@"%@(%@)", compiled, [arguments componentsJoinedByString:@","]];
}
- (id)evaluate:(NSString *)source
    interactor:(id)interactor
      debugger:(NSString *)debugger
         scope:(id)scope
    otherFlags:(unsigned int)flags {
    (void)debugger;
    (void)scope;
    (void)flags;
    evaluations++;
    NSString *text =
        [source stringByTrimmingCharactersInSet:[NSCharacterSet whitespaceAndNewlineCharacterSet]];
    if ([text isEqualToString:@"raise"])
        [[RemoteFakeException exceptionWithName:@"FakeRunError" reason:@"run failed"
                                       userInfo:nil] raise];
    if ([text isEqualToString:@"raise-empty"])
        [[NSException exceptionWithName:@"FakeEmpty" reason:@"" userInfo:nil] raise];
    if ([text isEqualToString:@"empty"])
        return @"";
    if ([text isEqualToString:@"dead"]) {
        [self _setIsDead:YES];
        return @"dying";
    }
    if ([text hasPrefix:@"stop "]) {
        [interactor stopRunningWithCode:[[text substringFromIndex:5] intValue]];
        return @"stopping";
    }
    if ([text isEqualToString:@"free"]) {
        [[NSNotificationCenter defaultCenter] postNotificationName:ZNInterpRemovedNotification
                                                            object:self];
        return @"freed";
    }
    return [NSString stringWithFormat:@"=%@ (%lu)", text, (unsigned long)[text length]];
}
@end
