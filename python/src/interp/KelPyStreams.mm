// KelPyWriter and KelPyReader: Python's standard streams during an
// evaluation with an interactor (compiled with -fno-operator-names: the
// interactor's selector has a part named "and").  The interactor is called with the GIL
// given back, and what it raises becomes a Python error.
#include "interp/KelPyInterpPrivate.h"

#import <Foundation/Foundation.h>
#import <KelCore/ZNInteractor.h>

#include <KelCore/ZNException.h>

namespace {

enum { kEndsWithLineBreak = 1u << 0, kWroteSomething = 1u << 1 };

struct Writer {
    PyObject_HEAD id interactor; // not retained
    SEL selector;
    unsigned int state;
};

struct Reader {
    PyObject_HEAD id interactor; // not retained
    int word;
};

KELPY_TYPE_RECORD(sWriterType)
KELPY_TYPE_RECORD(sReaderType)

// Runs an Objective-C call without the GIL; false with a Python error when it raised.
template <class F> bool callObjC(F &&f) {
    id failure = nil;
    Py_BEGIN_ALLOW_THREADS failure = ZNGuard(f);
    Py_END_ALLOW_THREADS if (!failure) return true;
    KelPy_ErrorFromException(failure);
    if (!PyErr_Occurred())
        PyErr_SetString(PyExc_RuntimeError, "the interactor raised an exception");
    return false;
}

PyObject *notATty(PyObject *, PyObject *) { Py_RETURN_FALSE; }

PyObject *noFileno(PyObject *, PyObject *) {
    PyObject *io = PyImport_ImportModule("io");
    PyObject *unsupported = io ? PyObject_GetAttrString(io, "UnsupportedOperation") : nullptr;
    Py_XDECREF(io);
    if (unsupported) {
        PyErr_SetString(unsupported, "the interactor's stream has no file descriptor");
        Py_DECREF(unsupported);
    }
    return nullptr;
}

PyObject *flush(PyObject *, PyObject *) { Py_RETURN_NONE; }

PyObject *writerWrite(PyObject *self, PyObject *arg) {
    Writer *writer = reinterpret_cast<Writer *>(self);
    Py_ssize_t length = 0;
    if (!PyUnicode_Check(arg)) {
        PyErr_Format(PyExc_TypeError, "write() argument must be str, not %.100s",
                     Py_TYPE(arg)->tp_name);
        return nullptr;
    }
    const char *text = PyUnicode_AsUTF8AndSize(arg, &length);
    if (!text)
        return nullptr;
    if (length > 0) {
        char last = text[length - 1];
        if (last == '\n' || last == '\r')
            writer->state |= kEndsWithLineBreak;
        else
            writer->state &= ~kEndsWithLineBreak;
        writer->state |= kWroteSomething;
    }
    NSString *string = [[NSString alloc] initWithBytes:text
                                                length:static_cast<NSUInteger>(length)
                                              encoding:NSUTF8StringEncoding];
    id interactor = writer->interactor;
    SEL selector = writer->selector;
    bool ok = !interactor || callObjC([&] {
        [interactor performSelector:selector withObject:string];
        if ([interactor respondsToSelector:@selector(window)]) {
            id window = [interactor performSelector:@selector(window)];
            if ([window respondsToSelector:@selector(displayIfNeeded)])
                [window performSelector:@selector(displayIfNeeded)];
        }
    });
    [string release];
    if (!ok)
        return nullptr;
    Py_RETURN_NONE;
}

PyObject *readerReadline(PyObject *self, PyObject *args) {
    Reader *reader = reinterpret_cast<Reader *>(self);
    Py_ssize_t size = -1;
    if (!PyArg_ParseTuple(args, "|n:readline", &size))
        return nullptr;
    id interactor = reader->interactor;
    NSString *line = nil;
    if (interactor && !callObjC([&] {
            line = [(ZNInteractor *)interactor readLineWithPrompt:@"" and:@"" defaultText:@""];
            [line retain];
        }))
        return nullptr;
    const char *text = line ? [line UTF8String] : "";
    PyObject *result = PyUnicode_DecodeUTF8(
        text ? text : "", static_cast<Py_ssize_t>(text ? strlen(text) : 0), "replace");
    [line release];
    if (result && size >= 0 && PyUnicode_GetLength(result) > size) {
        PyObject *cut = PyUnicode_Substring(result, 0, size);
        Py_DECREF(result);
        result = cut;
    }
    return result;
}

PyDoc_STRVAR(kWriteDoc, "write($self, text, /)\n--\n\n"
                        "Sends the text to the interactor.");
PyDoc_STRVAR(kReadlineDoc, "readline($self, size=-1, /)\n--\n\n"
                           "A line that the interactor reads, cut to size characters when given.");
PyDoc_STRVAR(kFlushDoc, "flush($self, /)\n--\n\n"
                        "Does nothing: what is written reaches the interactor at once.");
PyDoc_STRVAR(kIsattyDoc, "isatty($self, /)\n--\n\n"
                         "False: the stream is an interactor, not a terminal.");
PyDoc_STRVAR(kFilenoDoc, "fileno($self, /)\n--\n\n"
                         "Raises io.UnsupportedOperation: the stream has no file descriptor.");
PyDoc_STRVAR(kWriterDoc, "Interact writer\n\n"
                         "sys.stdout or sys.stderr while an interactor evaluates Python: what\n"
                         "is written appears in the interactor.");
PyDoc_STRVAR(kReaderDoc, "Interact Reader\n\n"
                         "sys.stdin while an interactor evaluates Python: readline() and\n"
                         "input() read a line in the interactor.");

PyMethodDef sWriterMethods[] = {
    {"write", writerWrite, METH_O, kWriteDoc},
    {"flush", flush, METH_NOARGS, kFlushDoc},
    {"isatty", notATty, METH_NOARGS, kIsattyDoc},
    {"fileno", noFileno, METH_NOARGS, kFilenoDoc},
    {nullptr, nullptr, 0, nullptr},
};

PyMethodDef sReaderMethods[] = {
    {"readline", readerReadline, METH_VARARGS, kReadlineDoc},
    {"flush", flush, METH_NOARGS, kFlushDoc},
    {"isatty", notATty, METH_NOARGS, kIsattyDoc},
    {"fileno", noFileno, METH_NOARGS, kFilenoDoc},
    {nullptr, nullptr, 0, nullptr},
};

void streamDealloc(PyObject *self) {
    reinterpret_cast<Writer *>(self)->interactor = nil;
    PyObject_Free(self);
}

int ready(PyTypeObject *type, const char *name, const char *doc, Py_ssize_t size,
          PyMethodDef *methods) {
    if (type->tp_flags & Py_TPFLAGS_READY)
        return 0;
    type->tp_name = name;
    type->tp_doc = doc;
    type->tp_basicsize = size;
    type->tp_flags = Py_TPFLAGS_DEFAULT;
    type->tp_dealloc = streamDealloc;
    type->tp_methods = methods;
    return PyType_Ready(type);
}

} // namespace

extern "C" int KelPyStreams_Ready(void) {
    if (ready(&sWriterType, "KelPyWriter", kWriterDoc, sizeof(Writer), sWriterMethods) < 0)
        return -1;
    return ready(&sReaderType, "KelPyReader", kReaderDoc, sizeof(Reader), sReaderMethods);
}

extern "C" PyObject *KelPyWriter_New(id interactor) {
    if (KelPyStreams_Ready() < 0)
        return nullptr;
    Writer *writer = PyObject_New(Writer, &sWriterType);
    if (!writer)
        return nullptr;
    writer->interactor = interactor;
    writer->selector = @selector(printOut:);
    writer->state = 0;
    return reinterpret_cast<PyObject *>(writer);
}

extern "C" PyObject *KelPyReader_new(id interactor) {
    if (KelPyStreams_Ready() < 0)
        return nullptr;
    Reader *reader = PyObject_New(Reader, &sReaderType);
    if (!reader)
        return nullptr;
    reader->interactor = interactor;
    reader->word = 0;
    return reinterpret_cast<PyObject *>(reader);
}

extern "C" int KelPyWriter_NeedsLineBreak(PyObject *object) {
    if (!object || Py_TYPE(object) != &sWriterType)
        return 0;
    unsigned int state = reinterpret_cast<Writer *>(object)->state;
    return (state & kWroteSomething) && !(state & kEndsWithLineBreak);
}
