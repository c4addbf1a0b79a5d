// The text of a count label: the number and the noun, singular for one.
#pragma once

#import <Foundation/Foundation.h>

// "3 instances", "1 instance", "1 direct subclass", "0 items": the last word
// of a plural noun phrase loses its plural ending when the count is one.
NSString *ZNYB_CountText(int count, NSString *plural);
