#import <PyNest/ZNPyRuntime.h>

#import <Foundation/Foundation.h>

namespace {

bool sTableEntered;
bool sConfigReady;
PyConfig sConfig;

void enterTable(struct _inittab *rows) {
    if (sTableEntered || !rows)
        return;
    sTableEntered = true;
    for (struct _inittab *row = rows; row->name; row++)
        PyImport_AppendInittab(row->name, row->initfunc);
}

void prepareConfig() {
    if (sConfigReady)
        return;
    PyConfig_InitPythonConfig(&sConfig);
    sConfig.parse_argv = 0;
    sConfig.install_signal_handlers = 0;
    sConfigReady = true;
}

} // namespace

extern "C" PyConfig *ZNPyRuntime_Config(void) { return sConfigReady ? &sConfig : nullptr; }

extern "C" int ZNPyRuntime_Start(const char **err) {
    if (Py_IsInitialized())
        return 0;
    [ZNPyRuntime pyRuntime];
    PyStatus status = Py_InitializeFromConfig(&sConfig);
    if (PyStatus_Exception(status)) {
        if (err)
            *err = status.err_msg ? status.err_msg : "Python could not be started";
        return -1;
    }
    return 0;
}

@implementation ZNPyRuntime

+ (id)pyRuntime {
    if (Py_IsInitialized())
        return self;
    id runtime = [[self new] autorelease];
    if ([runtime respondsToSelector:@selector(pyInitTab)])
        enterTable([runtime pyInitTab]);
    prepareConfig();
    return self;
}

@end
