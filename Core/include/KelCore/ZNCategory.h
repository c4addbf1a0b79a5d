/* (being written) */
#ifndef KELCORE_ZNCategory_H
#define KELCORE_ZNCategory_H
#include <KelCore/ZNDStr.h>
#endif
