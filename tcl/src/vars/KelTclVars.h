/*
 * Variables of the Tcl bridge: instance variables of self seen as Tcl
 * variables inside method bodies, the ivarset and xvarset commands, and Tcl
 * global variables linked to C data.
 *
 * A stock Tcl has no variable hooks, so instance variables are reached
 * through variable traces: a method body starts with a head command (on the
 * body's first line, so that line numbers stay those of the body) that
 * traces, in the proc's frame, only the names the body can use and that are
 * instance variables of self's class.
 */
#ifndef KELTCL_KELTCLVARS_H
#define KELTCL_KELTCLVARS_H

#include <tcl.h>
#include <KelCore/ZNCFun.h>
#include <KelCore/ZNDStr.h>
#include <KelCore/ZNDefs.h>

ZN_BEGIN_DECLS

/* ---- Instance variables in method bodies ---- */

/*
 * Appends to `head` the head command for a method body: empty when the body
 * names no word that could be an instance variable, else
 * "::keltcl::__ivars__ {names}; " (no line break).  The words of `formals`
 * (a Tcl list, may be null), "self" and "_cmd" stay ordinary locals.  Makes
 * sure the head command exists in `interp`.
 */
ZN_EXPORT void KelTclVars_BodyHead(Tcl_Interp *interp, const char *body, int length,
                                   Tcl_Obj *formals, ZNDStr *head);
/*
 * The names the head of a body traces, kept for asking per call whether the
 * head would trace any of them: null when the body needs no head.  The
 * record belongs to the thread that made it.
 */
typedef struct KelTclHeadNames KelTclHeadNames;
ZN_EXPORT KelTclHeadNames *KelTclVars_HeadNames(const char *body, int length, Tcl_Obj *formals);
ZN_EXPORT void KelTclVars_FreeHeadNames(KelTclHeadNames *names);
/*
 * Whether the head would trace an instance variable for `self` now (hooks
 * on, an instance whose class has one of the names); 0 for null names.
 */
ZN_EXPORT int KelTclVars_HeadTraces(KelTclHeadNames *names, id self);
/* The body with its head in front: a new value (reference count 0). */
ZN_EXPORT Tcl_Obj *KelTclVars_PrepareBody(Tcl_Interp *interp, Tcl_Obj *body, Tcl_Obj *formals);
/* The text past a head that KelTclVars_BodyHead made (the text itself when it has none). */
ZN_EXPORT const char *KelTclVars_SkipHead(const char *text);

/*
 * Outside a proc: traces the instance variables of the scope's self that
 * `code` names and that are not yet variables in the scope (flags 0: the
 * current frame, TCL_NAMESPACE_ONLY or TCL_GLOBAL_ONLY).  Returns the list
 * of the names traced, holding one reference, or null when none was.
 */
ZN_EXPORT Tcl_Obj *KelTclVars_BindIvars(Tcl_Interp *interp, const char *code, int scopeFlags);
/* Removes the traces and the variables that KelTclVars_BindIvars made; drops the list. */
ZN_EXPORT void KelTclVars_UnbindIvars(Tcl_Interp *interp, Tcl_Obj *names, int scopeFlags);

/* The head command (one argument: the names to trace). */
ZN_EXPORT int KelTcl_IvarsHeadObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

/*
 * The object the variable self of the current frame names; ZNID_FAILED
 * when there is no such variable or it names no object.
 */
ZN_EXPORT id KelTcl_CurrentSelf(Tcl_Interp *interp);

/*
 * The instance-variable hooks: with KelTcl_Config_HookIvars on, no element,
 * a name other than "self" that names an instance variable of the current
 * self, the value read (or the value written); null when the variable is an
 * ordinary one; (Tcl_Obj *)-1 after a conversion error, whose message is
 * the result when `flags` has TCL_LEAVE_ERR_MSG.  The value returned stays
 * alive until the next hooked access.
 */
ZN_EXPORT Tcl_Obj *KelTcl_GetVarHook(Tcl_Interp *interp, const char *name, const char *element,
                                     int flags);
ZN_EXPORT Tcl_Obj *KelTcl_SetVarHook(Tcl_Interp *interp, const char *name, const char *element,
                                     Tcl_Obj *value, int flags);

/* ---- Commands of ::keltcl ---- */

/* ivarset obj ?ivar ?val??  and  xvarset obj ?xvar ?val?? */
ZN_EXPORT int KelTcl_IvarsetObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
ZN_EXPORT int KelTcl_XvarsetObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

/* ---- Tcl global variables linked to C data ---- */

/* When 0, making a link first copies the C value into the variable; 1 by default. */
ZN_EXPORT extern unsigned char KelTcl_LinkNoInitialRead;

/*
 * Links the global variable `name` (an identifier) to the C datum of type
 * `type` at `address`: reads give the C value, writes store into C, an
 * unset puts the link back.  TCL_OK, or TCL_ERROR with the message in the
 * result.
 */
ZN_EXPORT int KelTcl_LinkVar(Tcl_Interp *interp, const char *name, void *address, const char *type);
/* The same for a registered C global, resolved on first use. */
ZN_EXPORT int KelTcl_LinkGlobal(Tcl_Interp *interp, const char *name, ZNCFunEntry *entry);
/* Whether the global variable carries a link of this bridge. */
ZN_EXPORT int KelTcl_IsLinkedVar(Tcl_Interp *interp, const char *name);
/* Removes the link; nothing when the variable is not linked.  The variable keeps its last value. */
ZN_EXPORT void KelTcl_UnlinkVar(Tcl_Interp *interp, const char *name);

ZN_END_DECLS

#endif
