// The column matrix: renewRows:columns: asks makeCellAtRow:column: for each
// new row; while a column is filled that answers the row's own cell.

#include "ZNYBMatrix.h"

#include <KelCore/ZNException.h>

@implementation ZNYBMatrix

- (NSCell *)makeCellAtRow:(NSInteger)row column:(NSInteger)column {
    if (!_pendingCells || column != 0 || row < 0 || (NSUInteger)row >= [_pendingCells count])
        return [super makeCellAtRow:row column:column];
    // The slot is new and empty, as for the matrix's own cells.
    NSCell *cell = [[_pendingCells objectAtIndex:(NSUInteger)row] retain];
    _cells[row][column] = cell;
    return cell;
}

- (void)_fillWithCells:(NSArray *)cells {
    _pendingCells = cells;
    id raised = ZNGuard([&] { [self renewRows:(NSInteger)[cells count] columns:1]; });
    _pendingCells = nil;
    if (raised)
        ZNException_Reraise(raised);
}

@end

void ZNYBMatrix_SetCells(NSMatrix *matrix, NSArray *cells) {
    NSInteger count = (NSInteger)[cells count];
    if ([matrix isKindOfClass:[ZNYBMatrix class]])
        [(ZNYBMatrix *)matrix _fillWithCells:cells];
    else
        [matrix renewRows:count columns:1];
    // Rows the matrix had before keep their old cells: replace those.
    for (NSInteger row = 0; row < count; row++) {
        id cell = [cells objectAtIndex:(NSUInteger)row];
        if ([matrix cellAtRow:row column:0] != cell)
            [matrix putCell:cell atRow:row column:0];
    }
    [matrix sizeToCells];
}
