/* (being written) */
#ifndef KELCORE_ZNClass_H
#define KELCORE_ZNClass_H
#include <KelCore/ZNDStr.h>
#endif
