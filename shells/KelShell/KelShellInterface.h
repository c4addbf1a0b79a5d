// The shell's main interface: its "KelShell" interface file when the
// program has one, else the main menu made in code; a Controller as the
// application's delegate either way.
#pragma once

#import "Controller.h"

@interface Controller (Interface)
- (void)buildInterface;
@end

void KelShell_LoadInterface(void);
