// Where interactor windows keep their command history between windows.
#pragma once

#import <Foundation/Foundation.h>

// The history stored under path (oldest first), or nil when there is none.
NSArray *ZNWInteractor_ReadHistory(NSString *path);
// Stores entries under path, replacing what was there.
void ZNWInteractor_WriteHistory(NSString *path, NSArray *entries);
