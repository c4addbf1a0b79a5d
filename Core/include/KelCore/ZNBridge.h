/*
 * The bridge contract: everything a scripting-language bridge includes to
 * make the core's objects reachable from its language.  The headers under
 * <KelCore/Bridge/> are for bridges; the others are the application-facing
 * interface (start-up, objects, interpreters, options, C functions) that
 * bridges use as well.
 *
 * A bridge fills two tables and may plug into the extension points below.
 *
 *   Language table      ZNLang (Bridge/ZNLang.h), made by ZNLang_New with
 *                       the bridge's ZNConverterTable: one fetch and store
 *                       per C type letter and the sequence operations.  The
 *                       table carries ZNLANG_MAGIC, ZNLANG_VERSION and its
 *                       size; the core takes a table of its version and at
 *                       most its size (an older bridge only touches the
 *                       fields it knew) and refuses any other.  Also: C types by name
 *                       (ZNLang_RegisterType), the class maps, the warning
 *                       handler, hasObjectValue, classNameChanged and the
 *                       method slots (retain, release, compile, decompile).
 *   Dispatch table      ZNDispatchTable (Bridge/ZNDispatch.h), starting with
 *                       ZNDISPATCH_HEADER, given by ZNLang_SetDispatch: the
 *                       bridge's steps of an incoming call of a script
 *                       method (take, prepare, run, exception, release);
 *                       versioned and sized as the language table.
 *   Send hooks          ZNLang_SetSendHook, sendHooks (ZNSendHookFunc,
 *                       Bridge/ZNSend.h): called before each send of the
 *                       table's language.
 *   Send steps          ZNLang_SetSendSteps, sendSteps (ZNSendSteps,
 *                       Bridge/ZNLang.h; ZNSendStage, Bridge/ZNSend.h):
 *                       the bridge's part of each send through the one
 *                       entry: its own run of its script methods before
 *                       the core's look-up, its work just before the call
 *                       and, after it, inside the send's pool.  A bridge
 *                       that needs none sets none.
 *   Class-definition    ZNLang_SetHook2, classHooks (ZNClassDefineHook):
 *   hooks               run by ZNLang_RunClassHooks for each class a script
 *                       defines; 1 fails the definition.
 *   Invoke bracket      ZNLang_SetInvokeBracket: around the implementation
 *                       of each send, on the sending thread (a bridge gives
 *                       up its interpreter lock there); ZNMethod_SetLockWait
 *                       does the same around waits for the method registry.
 *   Thread slots        ZNThread_NewSlot, ZNThread_SlotValue and
 *                       ZNThread_SetSlotValue (Bridge/ZNThread.h): per-thread
 *                       words with a destructor; ZNThread_AddReleaseObserver
 *                       for the end of a thread's record; ZNLang_SetCurrent
 *                       and ZNLang_CurrentPlace for the language's current
 *                       context word of the thread.
 *   Send interceptor    ZNSend_SetInterceptor (Bridge/ZNSend.h): one
 *                       process-wide function that sees each send once its
 *                       argument frame is built.
 *   Dealloc observers   ZNId_AddDeallocObserver (ZNId.h): called with each
 *                       registered object being freed, so that a bridge
 *                       drops its script values of it.
 *
 * One version, ZNLANG_VERSION, covers the layouts of the contract's
 * structures that a bridge fills or lays out itself: ZNLang, ZNConverterTable
 * and ZNSendPool, with ZNDispatchTable's ZNDISPATCH_VERSION going along.
 * Fields are only appended, which keeps the version (a table of at most the
 * core's size is taken); only an incompatible change raises it.
 *
 * A bridge sends a message through one entry: ZNSend_CallCached for a plain
 * send, ZNSend_CallSuper for a super or ex send; a bridge that runs its own
 * script methods without the runtime asks ZNDirect_FindMethod
 * (Bridge/ZNDirectSend.h), before them or in its direct send step.  The conversion engine (Bridge/ZNCValue.h,
 * Bridge/ZNConvertGeneric.h), the send engine (Bridge/ZNSend.h), the method
 * registry (Bridge/ZNMethod.h), the method context (Bridge/ZNMethodContext.h),
 * the direct cache of script methods (Bridge/ZNDirectCache.h), the rule of
 * a cache of a send's argument strings (Bridge/ZNTextCache.h), C data
 * blocks (Bridge/ZNCDataBlocks.h), entries into a language
 * (Bridge/ZNInterpEntry.h), super and ex sends with their targets
 * (Bridge/ZNSendSuper.h) and the send trace (Bridge/ZNSendTrace.h) are what
 * a bridge calls.  Core/tests/testlang is the smallest bridge, to start a
 * new one from.
 */
#ifndef KELCORE_ZNBRIDGE_H
#define KELCORE_ZNBRIDGE_H

#include <KelCore/KelCore.h>
#include <KelCore/ZNId.h>
#include <KelCore/Bridge/ZNLang.h>
#include <KelCore/Bridge/ZNDispatch.h>
#include <KelCore/Bridge/ZNSend.h>
#include <KelCore/Bridge/ZNThread.h>
#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/Bridge/ZNConvertGeneric.h>
#include <KelCore/Bridge/ZNDirectCache.h>
#include <KelCore/Bridge/ZNDirectSend.h>
#include <KelCore/Bridge/ZNTextCache.h>
#include <KelCore/Bridge/ZNCDataBlocks.h>
#include <KelCore/Bridge/ZNInterpEntry.h>
#include <KelCore/Bridge/ZNMethodContext.h>
#include <KelCore/Bridge/ZNSendSuper.h>
#include <KelCore/Bridge/ZNSendTrace.h>

#endif
