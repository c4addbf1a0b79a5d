// The class directory: what the core knows about the classes it created
// and the classes it took out of the runtime.
#pragma once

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
