// The names of the system's exceptions.

#import <Foundation/Foundation.h>

#include <KelCore/ZNException.h>

id ZNKelSysException = @"ZNKelSysException";
id ZNTypeConversionException = @"ZNTypeConversionException";
id ZNInterpErrorException = @"ZNInterpErrorException";
// Unset until a component that reports unknown messages names it; until
// then those reports use ZNKelSysException.
id ZNVantorDoesNotRecognizeException = nil;
