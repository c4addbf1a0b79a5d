// The names of the system's exceptions.

#import <Foundation/Foundation.h>

#include <KelCore/ZNException.h>

id ZNKelSysException = @"ZNKelSysException";
id ZNTypeConversionException = @"ZNTypeConversionException";
id ZNInterpErrorException = @"ZNInterpErrorException";
id ZNVantorDoesNotRecognizeException = @"ZNVantorDoesNotRecognizeException";
