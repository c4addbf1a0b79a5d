// In-process fakes for the interpreter tests: a language whose variables
// and namespaces live in dictionaries, its value class, and an interactor
// with a window that counts its redisplays.
#import <Foundation/Foundation.h>
#import <KelCore/ZNInterp.h>
#import <KelCore/ZNNamespace.h>
#import <KelCore/ZNValue.h>

@interface InterpFakeValue : ZNInterpValue {
    id _object;
}
@end

// Language "Perl".  Evaluating "raise" raises ZNInterpErrorException; every
// evaluation records its text, its scope and the object then bound to self.
@interface InterpFakeLang : ZNInterp {
    NSMutableDictionary *_variables;  // "<namespace full name>/<name>", or the name alone
    NSMutableDictionary *_namespaces; // full name -> namespace
  @public
    NSString *lastSource;
    NSString *lastPath;
    id lastScope;
    id selfDuringEvaluation;
}
- (NSDictionary *)variables;
@end

// Language "Tcl" without a default interpreter.
@interface InterpFakeNoDefault : ZNInterp
@end

@interface InterpFakeWindow : NSObject {
  @public
    int displays;
}
- (void)displayIfNeeded;
@end

@interface InterpFakeInteractor : NSObject {
  @public
    NSMutableString *printed;
    NSString *lastPrompt;
    NSString *reply;
    InterpFakeWindow *window;
}
- (void)printOut:(NSString *)string;
- (NSString *)readLineWithPrompt:(NSString *)prompt
                             and:(NSString *)other
                     defaultText:(NSString *)text;
- (id)window;
@end
