// What the browser's scenario drivers share: a scenario that runs the
// steps of its mode, and the rows of the browser's columns.  Each driver is
// one source file, so the class is defined once in each program.
#pragma once

#include "GuiScenario.h"

#include <KelBrowser/KelBrowser.h>

#include <string>

// Runs the steps of the mode 0.3 s apart: step n is the message
// "<mode>Step:" with n, which answers whether more steps follow.  An
// unknown mode fails.
@interface KelStepScenario : NSObject {
  @public
    int step;
}
- (void)next:(double)delay;
- (void)run;
@end

@implementation KelStepScenario
- (void)next:(double)delay {
    KelGui::after(self, @selector(run), delay);
}
- (void)run {
    int s = step++;
    SEL selector = NSSelectorFromString([NSString stringWithFormat:@"%sStep:", KelGui::mode]);
    BOOL more = NO;
    if ([self respondsToSelector:selector])
        more = reinterpret_cast<BOOL (*)(id, SEL, int)>(
            reinterpret_cast<void (*)()>([self methodForSelector:selector]))(self, selector, s);
    else
        KelGui::check(false, std::string("known mode ") + KelGui::mode);
    if (more)
        [self next:0.3];
    else
        KelGui::finish();
}
@end

namespace KelGui {

// The titles of a column's rows, "|"-separated.
inline std::string rowsOf(ZNKelBrowser *browser, int column) {
    NSMatrix *matrix = [[browser _browserView] matrixInColumn:column];
    std::string text;
    for (NSInteger row = 0; row < [matrix numberOfRows]; row++)
        text += (row ? "|" : "") + str([[matrix cellAtRow:row column:0] stringValue]);
    return text;
}

// The cell of the column's row with that title, or nil.
inline id cellTitled(ZNKelBrowser *browser, int column, const char *title) {
    NSMatrix *matrix = [[browser _browserView] matrixInColumn:column];
    for (NSInteger row = 0; row < [matrix numberOfRows]; row++)
        if (str([[matrix cellAtRow:row column:0] stringValue]) == title)
            return [matrix cellAtRow:row column:0];
    return nil;
}

} // namespace KelGui
