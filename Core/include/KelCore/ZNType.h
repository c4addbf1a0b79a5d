/* Type encodings, typedefs and instance-variable layout (being written). */
#ifndef KELCORE_ZNTYPE_H
#define KELCORE_ZNTYPE_H
#include <KelCore/ZNDStr.h>
#endif
