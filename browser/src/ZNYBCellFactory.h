// What the cell factory makes for an object, known without making it.
#pragma once

#import <Foundation/Foundation.h>

// YES when the object's cell is the plain ZNYBCell: a valid object whose
// class makes neither its own cell nor cells of another class.
bool ZNYB_ObjectMakesPlainCell(id object);
