/*
 * Options: switches of the core and of each bridge, read from user
 * defaults ("ZN" keys) at start-up and published to scripts as C globals
 * ("_cf_" names) that are the variables themselves.
 */
#ifndef KELCORE_ZNOPTIONS_H
#define KELCORE_ZNOPTIONS_H

#include <KelCore/ZNDefs.h>

ZN_BEGIN_DECLS

typedef struct ZNOption {
    const char *cName; /* C-global name, "_cf_..."; null ends a table */
    const char *type;  /* "C": one-byte boolean, "i": 32-bit integer */
    id defaultsKey;    /* NSString "ZN...", or nil */
    void *address;     /* the option's variable */
} ZNOption;

/* Reads one option table (ending with a row whose cName is null). */
ZN_EXPORT void ZNOptions_Read(const ZNOption *table);
/* Reads the core's own table; once. */
ZN_EXPORT void ZNOptions_InitCore(void);

ZN_EXPORT extern unsigned char ZNOpt_RegisterAllIds;
ZN_EXPORT extern unsigned char ZNOpt_KeepAroundIds;
ZN_EXPORT extern unsigned char ZNOpt_Expert;
ZN_EXPORT extern unsigned char ZNOpt_Verbose;
ZN_EXPORT extern unsigned char ZNOpt_Warn;
ZN_EXPORT extern unsigned char ZNOpt_ExhaustiveReferenceSearch;
ZN_EXPORT extern unsigned char ZNOpt_ClassRedefineOk;
ZN_EXPORT extern unsigned char ZNOpt_ProtocolRedefineOk;
ZN_EXPORT extern unsigned char ZNOpt_CheckMethodDescription;
ZN_EXPORT extern unsigned char ZNOpt_RuntimeTypeCheck;
ZN_EXPORT extern unsigned char ZNOpt_BadObjectCheck;
ZN_EXPORT extern unsigned char ZNOpt_Trace;
ZN_EXPORT extern unsigned char ZNOpt_LeakWarn;
ZN_EXPORT extern unsigned char ZNOpt_MethodVarargsOk;
ZN_EXPORT extern unsigned char ZNOpt_ForgetObjCOk;
ZN_EXPORT extern unsigned char ZNOpt_SelectorAutoCollect;
ZN_EXPORT extern unsigned char ZNOpt_LookupSymbolName;
ZN_EXPORT extern unsigned char ZNOpt_SaveHistory;
ZN_EXPORT extern int ZNOpt_MaxHistory;
ZN_EXPORT extern unsigned char ZNOpt_BlastCache;
ZN_EXPORT extern unsigned char ZNOpt_MallocAutoreleased;
ZN_EXPORT extern int ZNOpt_MaxRecursion;
ZN_EXPORT extern unsigned char ZNOpt_LanguageSubdirectoryInBundle;
ZN_EXPORT extern unsigned char ZNOpt_CatchExceptionsInSendEvent;
ZN_EXPORT extern unsigned char ZNOpt_TrustVarargFunctions;
/* Bounds of the C preprocessor (ZNParse_Preprocess); 0 or less: none. */
ZN_EXPORT extern int ZNOpt_PreprocessMaxOutput; /* megabytes, 64 */
ZN_EXPORT extern int ZNOpt_PreprocessMaxMemory; /* megabytes, 1024 */
ZN_EXPORT extern int ZNOpt_PreprocessTimeout;   /* seconds, 60 */

/* Trace switch of expert level 6. */
#define ZN_TRACING (ZNOpt_Expert == 6)

ZN_END_DECLS

#endif
