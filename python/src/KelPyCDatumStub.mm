// Stand-ins for the C data functions until they are built: each raises
// KelPyError.
#include "KelPyCTypes.h"

namespace {
PyObject *notYet() {
    KelPy_RaiseError("C data are not available yet");
    return nullptr;
}
} // namespace

extern "C" PyObject *KelPyC_New(void) { return notYet(); }
extern "C" PyObject *KelPyCDatum_NewNamed(const char *) { return notYet(); }
extern "C" PyObject *KelPyCDatum_NewAnonymous(const char *, const char *) { return notYet(); }
extern "C" PyObject *KelPyCDatum_NewAt(const char *, void *) { return notYet(); }
extern "C" PyObject *KelPyCDatum_NewPointee(const char *, void *, int) { return notYet(); }
