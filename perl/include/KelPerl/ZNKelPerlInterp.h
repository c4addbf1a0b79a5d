// ZNKelPerlInterp: the Perl language's interpreter class; each instance
// stands for one Perl interpreter.
#import <KelCore/ZNInterp.h>

struct interpreter;

@interface ZNKelPerlInterp : ZNInterp {
    struct interpreter *_perlInterpreter;
    void *_reserved;
}
// Every live instance (not owning), and the one standing for `interpreter`.
+ (NSArray *)interpList;
+ (id)findObjectForPerlInterpreter:(struct interpreter *)interpreter;
+ (id)defaultInterp;
+ (void)setDefaultInterp:(id)interp;
// The default; when there is none, the object of the running interpreter.
+ (id)getDefaultInterp;
// The existing object of a running interpreter, else self standing for it.
- (id)initForPerlInterpreter:(struct interpreter *)interpreter;
- (struct interpreter *)perlInterpreter;
@end
