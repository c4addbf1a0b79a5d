// The string form an object gives itself with -tclDescription.
//
// Tcl asks for a value's string in the middle of its own work, also inside
// a bytecode instruction whose evaluation stack is not written back; a
// script run there on the interpreter's stack overwrites the instruction's
// operands, and so does anything that allocates on that stack (making a
// command does).  So a -tclDescription (or the -description it reads)
// written in Tcl runs inside a coroutine of its interpreter, which has an
// evaluation stack of its own: describers made while nothing is half done
// (at installation, and each one for the next level from inside the one
// running) and resumed for each string form, with the interpreter's result
// and error state kept around.  A string form asked for again for the same
// object while it is being made (a script that shows its own $self), or
// deeper than the describers go, is the plain name.
#include "objects/KelTclValuesPrivate.h"
#include "interp/KelTclThreads.h"
#include "define/KelTclMethodsPrivate.h"
#include "interp/KelTclPrivate.h"
#include "dispatch/KelTclDispatch.h"
#include "convert/KelTclConvert.h"

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <algorithm>
#include <string>
#include <vector>

#include <KelCore/ZNException.h>
#include <KelCore/Bridge/ZNSend.h>

namespace {

constexpr const char *kDescribers = "KelTclDescribers";
constexpr const char *kDescriberProc = "::keltcl::__describer";
constexpr int kMaxDepth = 16;

// One description run by the coroutine's command.
struct Describing {
    id object;
    ZNDStr *out;
    id raised;
    bool ran;
};

} // namespace

struct KelTclDescriptions {
    std::vector<id> objects; // being described on this thread
    Describing *next = nullptr;
};

void KelTclDescriptions_Free(KelTclDescriptions *descriptions) { delete descriptions; }

namespace {

using ThreadDescriptions = KelTclDescriptions;

// The calling thread's, in the bridge's per-thread state.
ThreadDescriptions &descriptions() {
    KelTclThread *t = KelTcl_Thread();
    if (!t->descriptions)
        t->descriptions = new ThreadDescriptions;
    return *t->descriptions;
}

// The describer coroutines of one interpreter, used last made first.
struct Describers {
    int made = 0;
    int busy = 0;
};

void freeDescribers(ClientData data, Tcl_Interp *) { delete static_cast<Describers *>(data); }

Describers *describersOf(Tcl_Interp *interp) {
    return static_cast<Describers *>(Tcl_GetAssocData(interp, kDescribers, nullptr));
}

std::string describerName(int depth) { return "::keltcl::__describing" + std::to_string(depth); }

// Makes the describer of the next level; only where nothing is half done.
bool makeDescriber(Tcl_Interp *interp, Describers *s) {
    if (s->made >= kMaxDepth)
        return false;
    std::string name = describerName(s->made);
    Tcl_Obj *words[3] = {Tcl_NewStringObj("::coroutine", -1), Tcl_NewStringObj(name.c_str(), -1),
                         Tcl_NewStringObj(kDescriberProc, -1)};
    for (Tcl_Obj *w : words)
        Tcl_IncrRefCount(w);
    Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
    int rc = Tcl_EvalObjv(interp, 3, words, TCL_EVAL_GLOBAL);
    Tcl_RestoreInterpState(interp, state);
    for (Tcl_Obj *w : words)
        Tcl_DecrRefCount(w);
    if (rc != TCL_OK)
        return false;
    s->made++;
    return true;
}

// The interpreter of a script method of the class for the selector, or null.
Tcl_Interp *scriptInterp(Class cls, SEL selector) {
    Method method = class_getInstanceMethod(cls, selector);
    ZNMethodRecord *record = nullptr;
    if (!method || !ZNClosure_Info(method_getImplementation(method), nullptr, nullptr, &record))
        return nullptr;
    KelTclMethodProc *proc = KelTcl_MethodProcOf(record);
    return proc ? proc->interp : nullptr;
}

void appendText(ZNDStr *out, NSString *text) {
    Tcl_Obj *value = KelTcl_NewStringObjFromString(text);
    Tcl_IncrRefCount(value);
    int length = 0;
    const char *bytes = Tcl_GetStringFromObj(value, &length);
    ZNDStr_Append(out, bytes, length);
    Tcl_DecrRefCount(value);
}

void describe(Describing &d) {
    d.ran = true;
    // Reading the text can raise too (an uninitialised string from +alloc).
    d.raised = ZNGuard([&] {
        id described = [d.object performSelector:@selector(tclDescription)];
        if (NSString *form = [described description])
            appendText(d.out, form);
    });
}

// Resumes the interpreter's free describer: false when it has none.
bool describeInCoroutine(Tcl_Interp *interp, Describing &d) {
    Describers *s = describersOf(interp);
    if (!s || s->busy >= s->made)
        return false;
    std::string name = describerName(s->busy);
    // A missing command would go to the unknown handler, which allocates on this stack.
    if (!Tcl_FindCommand(interp, name.c_str(), nullptr, TCL_GLOBAL_ONLY))
        return false;
    ThreadDescriptions &t = descriptions();
    Tcl_Obj *word = Tcl_NewStringObj(name.c_str(), -1);
    Tcl_IncrRefCount(word);
    Describing *outer = t.next;
    t.next = &d;
    s->busy++;
    {
        // Releases that fall due meanwhile wait: Tcl's handler would run
        // them on this stack, after the describer's command.
        KelTclReleaseHold hold;
        if (Tcl_EvalObjv(interp, 1, &word, TCL_EVAL_GLOBAL) != TCL_OK && !d.ran)
            ZNDStr_Appendf(d.out, "??? (%s in -tclDescription)", Tcl_GetStringResult(interp));
    }
    // The interpreter may be gone, with its describers.
    if ((s = describersOf(interp)) != nullptr)
        s->busy--;
    t.next = outer;
    Tcl_DecrRefCount(word);
    return d.ran || ZNDStr_Length(d.out) > 0;
}

} // namespace

extern "C" int KelTcl_InstallDescriber(Tcl_Interp *interp) {
    if (describersOf(interp))
        return TCL_OK;
    std::string body =
        std::string("proc ") + kDescriberProc + " {} { while 1 { yield; ::keltcl::__describe } }";
    if (Tcl_Eval(interp, body.c_str()) != TCL_OK)
        return TCL_ERROR;
    Describers *s = new Describers;
    Tcl_SetAssocData(interp, kDescribers, freeDescribers, s);
    if (!makeDescriber(interp, s)) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("cannot make the describer coroutine", -1));
        return TCL_ERROR;
    }
    return TCL_OK;
}

extern "C" int KelTcl_DescribeObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const[]) {
    ThreadDescriptions &t = descriptions();
    Describing *d = t.next;
    if (!d || objc != 1) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("__describe runs only for a string form", -1));
        return TCL_ERROR;
    }
    t.next = nullptr;
    // A command boundary of the running describer: the next level's is made here.
    Describers *s = describersOf(interp);
    if (s && s->made <= s->busy)
        makeDescriber(interp, s);
    describe(*d);
    return TCL_OK;
}

extern "C" int KelTcl_TclDescription(id object, ZNDStr *out) {
    ThreadDescriptions &t = descriptions();
    if (std::find(t.objects.begin(), t.objects.end(), object) != t.objects.end())
        return -1;
    t.objects.push_back(object);
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    Class cls = object_getClass(object);
    Tcl_Interp *interp = scriptInterp(cls, @selector(tclDescription));
    if (!interp)
        interp = scriptInterp(cls, @selector(description));
    Describing d{object, out, nil, false};
    bool done = true;
    if (interp) {
        Tcl_Preserve(interp);
        Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
        done = describeInCoroutine(interp, d);
        // The method may have deleted its own interpreter.
        if (Tcl_InterpDeleted(interp))
            Tcl_DiscardInterpState(state);
        else
            Tcl_RestoreInterpState(interp, state);
        Tcl_Release(interp);
    } else {
        describe(d);
    }
    int rc = !done ? -1 : d.ran && !d.raised ? 0 : 1;
    if (d.raised) {
        ZNDStr_SetLength(out, 0);
        id raised = d.raised;
        ZNGuard([&] {
            appendText(out, [NSString stringWithFormat:@"??? (exception %@: %@ in -tclDescription)",
                                                       [raised name], [raised reason]]);
        });
    }
    KelTcl_ReleasePool(pool);
    t.objects.erase(std::find(t.objects.begin(), t.objects.end(), object));
    return rc;
}
