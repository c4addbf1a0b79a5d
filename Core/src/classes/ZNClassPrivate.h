// The class directory: what the core knows about the classes it created
// and the classes it took out of the runtime.
#pragma once

#include <KelCore/ZNDefs.h>

#include <objc/runtime.h>

// A pair from ZNClass_Create, not yet registered.
void ZNClassDir_NoteCreated(Class cls);
void ZNClassDir_NoteRegistered(Class cls);
bool ZNClassDir_IsPending(Class cls);
// Whether the pair was created by this system (registered or not).
bool ZNClassDir_IsCreated(Class cls);
void ZNClassDir_MarkDead(Class cls);
// Marks a class dead that no word can name yet (the class-name generation,
// which tells the bridges to read class words again, stays).
void ZNClassDir_MarkDeadUnnamed(Class cls);

ZN_BEGIN_DECLS

/* Start-up steps, built with the compiled option defaults; the method
   cache's answers 0 on success, else the number of the failed stage
   (start-up cannot go on). */
void ZNInit_Protocols(void);
int ZNInit_MethodCache(void);

ZN_END_DECLS
