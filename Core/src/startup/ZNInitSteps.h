/*
 * The table set-up steps of KelCore_Init.  Each step is idempotent; the
 * unit that owns a table provides its step.
 */
#ifndef KELCORE_ZNINITSTEPS_H
#define KELCORE_ZNINITSTEPS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Built with the compiled option defaults. */
void ZNInit_CyclicPool(void);
void ZNInit_TypeAliases(void);
void ZNInit_Protocols(void);
/* 0 on success, else the number of the failed stage (start-up cannot go on). */
int ZNInit_MethodCache(void);
void ZNInit_ClassAutoload(void);
void ZNInit_CFunctions(int *argcAddress, char ***argvAddress);

/* Built after the options have been read. */
void ZNInit_ThreadRecords(void);
void ZNInit_Typedefs(void);
void ZNInit_SelectorMap(void);
void ZNInit_ConstructorMap(void);
void ZNInit_ObjCLanguage(void);
void ZNInit_SendEngine(void);
void ZNInit_IncomingCalls(void);
void ZNInit_ObjectRegistry(void);
void ZNInit_MethodTables(void);

#ifdef __cplusplus
}
#endif

#endif
