/* Fixture classes of the variable and conversion tests: instance variables
   of every type letter across two class levels. */
#ifndef KELPY_VAR_FIXTURES_H
#define KELPY_VAR_FIXTURES_H

#import <Foundation/Foundation.h>
#include <stdbool.h>

@interface KPFxBase : NSObject {
  @public
    int baseCount;
    id baseObject;
}
@end

typedef struct KPFxPoint {
    int x;
    int y;
} KPFxPoint;

@interface KPFxHolder : KPFxBase {
  @public
    char c;
    unsigned char uc;
    bool flag;
    short s;
    unsigned short us;
    int i;
    unsigned ui;
    long l;
    unsigned long ul;
    long long q;
    unsigned long long uq;
    float f;
    double d;
    char *text;
    char code[4];
    SEL action;
    id object;
    Class kind;
    void *pointer;
    unsigned bits : 3;
    KPFxPoint point;
}
@end

/* A class the conversion tests bind to a Python class. */
@interface KPFxBound : NSObject
@end

#ifdef __cplusplus
extern "C" {
#endif
/* A new holder, registered with the core, with base ivars baseCount 7 and
   i 42: its identifier (a per-thread buffer).  The holder is never freed. */
const char *KPFx_NewHolder(void);
/* Frees the object an identifier names (for wrappers of freed objects). */
void KPFx_Release(const char *name);
#ifdef __cplusplus
}
#endif

#endif
