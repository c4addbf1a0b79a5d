// A send from StepTalk's Smalltalk (`s length` in a `to:do:` loop) against
// the same send from Tcl (`$s length` in a `for` loop inside a proc), each
// side's empty loop subtracted: `ratio` is how many times as long
// StepTalk's send takes.  StepTalk (Debian's libsteptalk0) is loaded when
// the program starts; without it the row reports an error.
#include "KelTclBenchSupport.h"

#import <Foundation/Foundation.h>

#include <KelTcl/KelTcl.h>

#include <dlfcn.h>

#include <string>

@interface NSObject (KelStepTalkBench)
+ (id)environmentWithDefaultDescription;
+ (id)engineForLanguage:(NSString *)name;
- (void)setObject:(id)object forName:(NSString *)name;
- (id)interpretScript:(NSString *)script inContext:(id)context;
@end

namespace {

constexpr int kLoop = 1000;

struct StepTalk {
    id environment = nil;
    id engine = nil;
    std::string failure;
};

StepTalk &stepTalk() {
    static StepTalk shared = [] {
        StepTalk made;
        if (!dlopen("libStepTalk.so.0", RTLD_NOW | RTLD_GLOBAL)) {
            made.failure = std::string("StepTalk is not installed: ") + dlerror();
            return made;
        }
        Class environment = NSClassFromString(@"STEnvironment");
        Class engine = NSClassFromString(@"STEngine");
        made.environment = [[environment environmentWithDefaultDescription] retain];
        made.engine = [[engine engineForLanguage:@"Smalltalk"] retain];
        if (!made.environment || !made.engine) {
            made.failure = "StepTalk has no Smalltalk engine";
            return made;
        }
        [made.environment setObject:[[@"abc" mutableCopy] autorelease] forName:@"s"];
        return made;
    }();
    return shared;
}

KelBenchPart smalltalk(NSString *body) {
    NSString *script = [[NSString alloc] initWithFormat:@"1 to: %d do: [:k | %@ ]", kLoop, body];
    return [script](std::string *error) {
        StepTalk &st = stepTalk();
        if (!st.failure.empty()) {
            *error = st.failure;
            return false;
        }
        NSAutoreleasePool *pool = [NSAutoreleasePool new];
        [st.engine interpretScript:script inContext:st.environment];
        [pool release];
        return true;
    };
}

Tcl_Interp *interp() {
    static Tcl_Interp *shared =
        KelTclBench_NewInterp("set ::s [NSMutableString stringWithCString: abc]");
    return shared;
}

KelBenchPart tcl(const char *body) {
    return KelTclBench_Part(interp(), std::string("apply {{} { global s; for {set k 0} {$k < ") +
                                          std::to_string(kLoop) + "} {incr k} { " + body + " } }}");
}

void addRows() {
    KelBenchRow row;
    row.name = "StepTalkAgainstTcl";
    row.caseRun = smalltalk(@"s length");
    row.caseEmpty = smalltalk(@"k");
    row.baseRun = tcl("$s length");
    row.baseEmpty = tcl("");
    row.caseOps = row.baseOps = [] { return (double)kLoop; };
    KelBench_AddRow(std::move(row));
}

} // namespace

int main(int argc, char **argv) { return KelTclBench_TableMain(argc, argv, addRows); }
