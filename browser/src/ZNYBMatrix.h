// The column matrix of the browser view: a column is filled with the cells
// already made for it, never with cells made by the matrix and thrown away.
#pragma once

#import <AppKit/AppKit.h>

@interface ZNYBMatrix : NSMatrix {
    NSArray *_pendingCells;
}
@end

// Makes the matrix one column of the given cells, in order.
void ZNYBMatrix_SetCells(NSMatrix *matrix, NSArray *cells);
