// The command table of ::keltcl.  The package start-up creates the commands
// from it in this order; rows are added as their commands are built.
#include "objects/KelTclValuesPrivate.h"
#include "define/KelTclMethodsPrivate.h"
#include "vars/KelTclVars.h"
#include "info/KelTclDeclsPrivate.h"

#if __has_include("KelTclPrivate.h")
#include "interp/KelTclPrivate.h"
#include "cdata/KelTclCData.h"
#include "send/KelTclSend.h"
#define KELTCL_HAVE_CONFIG_COMMAND 1
#endif

extern "C" const KelTclCommand KelTcl_Commands[] = {
    {"lookup", KelTcl_LookupObjCmd, 1},
    {"ivarset", KelTcl_IvarsetObjCmd, 1},
    {"xvarset", KelTcl_XvarsetObjCmd, 1},
    {"@", KelTcl_AtObjCmd, 1},
    {"@@", KelTcl_AtAtObjCmd, 1},
    // Exported afterwards through the escaped patterns "\*" and "\*\*":
    // a bare star as export pattern would export every command.
    {"*", KelTcl_StarObjCmd, 0},
    {"**", KelTcl_StarStarObjCmd, 0},
    {"@arr", KelTcl_AtArrObjCmd, 1},
    {"@dict", KelTcl_AtDictObjCmd, 1},
    {"map", KelTcl_ForeachObjCmd, 1},
    {"@foreach", KelTcl_ForeachObjCmd, 1},
    {"foreach@", KelTcl_ForeachObjCmd, 1},
    {"repr", KelTcl_ReprObjCmd, 0},
    {"zn", KelTcl_ZnObjCmd, 1},
    {"msg_send", KelTcl_MsgSendObjCmd, 1},
    {"msg_send_super", KelTcl_MsgSendSuperObjCmd, 1},
    {"msg_send_ex", KelTcl_MsgSendExObjCmd, 1},
    {"super", KelTcl_SuperObjCmd, 1},
    {"ex", KelTcl_ExObjCmd, 1},
    {"class", KelTcl_ClassObjCmd, 1},
    {"class_rename", KelTcl_ClassRenameObjCmd, 1},
    {"class_load", KelTcl_ClassLoadObjCmd, 0},
    {"category", KelTcl_CategoryObjCmd, 1},
    {"extend", KelTcl_CategoryObjCmd, 1},
    {"forget", KelTcl_ForgetObjCmd, 1},
    {"method", KelTcl_MethodObjCmd, 1},
    {"+", KelTcl_MethodObjCmd, 1},
    {"-", KelTcl_MethodObjCmd, 1},
    {"protocol", KelTcl_ProtocolObjCmd, 1},
    {"typeof", KelTcl_TypeofObjCmd, 1},
    {"addrof", KelTcl_AddrofObjCmd, 1},
    {"cdefine", KelTcl_CdefineObjCmd, 1},
    {"cdef", KelTcl_CdefineObjCmd, 1},
    {"cinclude", KelTcl_CincludeObjCmd, 1},
    {"cimp", KelTcl_CimpObjCmd, 1},
    {"unparse", KelTcl_UnparseObjCmd, 1},
    {"fun", KelTcl_FunObjCmd, 1},
    {"ptr", KelTcl_PtrObjCmd, 1},
    {"malloc", KelTcl_MallocObjCmd, 1},
    {"realloc", KelTcl_ReallocObjCmd, 1},
    {"free", KelTcl_FreeObjCmd, 1},
    {"offset", KelTcl_OffsetObjCmd, 1},
    {"NULL", KelTcl_NullObjCmd, 1},
    {"thenullp", KelTcl_ThenullpObjCmd, 1},
    {"fetch", KelTcl_FetchObjCmd, 1},
    {"store", KelTcl_StoreObjCmd, 1},
    {"call", KelTcl_CallObjCmd, 1},
    {"__call__", KelTcl_DunderCallObjCmd, 0},
    {"defun", KelTcl_DefunObjCmd, 1},
    {"defvar", KelTcl_DefvarObjCmd, 1},
    {"defglob", KelTcl_DefvarObjCmd, 1},
    {"defconst", KelTcl_DefconstObjCmd, 1},
#ifdef KELTCL_HAVE_CONFIG_COMMAND
    {"config", KelTcl_ConfigCmd, 0},
#endif
    {"xinfo", KelTcl_XinfoObjCmd, 1},
    // Not exported: an import must not hide Tcl's own info.
    {"info", KelTcl_XinfoObjCmd, 0},
    {"iputs", KelTcl_IputsObjCmd, 0},
    {"igets", KelTcl_IgetsObjCmd, 0},
    {"chr", KelTcl_ChrObjCmd, 1},
    {"ord", KelTcl_OrdObjCmd, 1},
    {"dyload", KelTcl_DyloadObjCmd, 1},
    {"@rem", KelTcl_RemObjCmd, 1},
    {"dmsg", KelTcl_DmsgObjCmd, 0},
    {"__describe", KelTcl_DescribeObjCmd, 0},
    {nullptr, nullptr, 0},
};
