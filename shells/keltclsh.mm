// keltclsh: the Tcl console shell; everything but this entry is the bridge's.
#import <Foundation/Foundation.h>

#include <KelTcl/KelTcl.h>

#include <cstdlib>

extern "C" {
ZN_EXPORT extern double keltclshVersionNumber;
ZN_EXPORT extern const char keltclshVersionString[];
}
double keltclshVersionNumber = 5.1;
const char keltclshVersionString[] = "@(#)PROGRAM:keltclsh  PROJECT:Kel-5.1r2";

int main(int argc, char **argv) {
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    int status = KelTcl_Main(argc, argv);
    [pool release];
    exit(status);
}
