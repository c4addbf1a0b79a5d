// What the framework's own files reach inside a statement object.
#pragma once

#import <MultiScript/MultiScript.h>

#include "NMSNode.h"

@interface NMSStatement (Node)
- (nms::Node *)_node;
@end
