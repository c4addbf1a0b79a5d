// Fuzz target: the declaration parser.  Each input is read as declaration
// text (the syntax alone, then listed with its typedefs, structures and C
// functions defined), as a method prototype and as C parameter text.
// Classes, categories and protocols are not defined: they would change the
// running program for every later input.

#include "FuzzSupport.h"

#include <KelCore/KelCore.h>
#include <KelCore/Bridge/ZNLang.h>
#include <KelCore/ZNParse.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kelfuzz::Input input(data, size);
    const char *text = input.text();
    ZNLang *lang = ZNLang_CreateObjC();

    ZNParseContext *context = ZNParse_NewContext(text, nullptr, "fuzz");
    if (context) {
        ZNParse_Run(context);
        ZNParse_Messages(context);
        ZNParse_FreeContext(context);
    }
    {
        ZNDStrHolder result;
        ZNParse_Declarations(lang, nullptr, text, nullptr, &result,
                             ZNPARSE_LIST | ZNPARSE_LIST2 | ZNPARSE_DEFINE_TYPEDEFS |
                                 ZNPARSE_DEFINE_STRUCTS | ZNPARSE_DEFINE_CFUNS);
    }
    for (int raw = 0; raw <= 1; raw++) {
        ZNDStrHolder selector, signature, names, err;
        ZNParse_MethodDecl(lang, text, &selector, &signature, &names, raw, &err);
    }
    {
        ZNDStrHolder out;
        ZNParse_Params(lang, text, &out);
    }
    {
        ZNDStrHolder out;
        ZNParse_ParamsAsWritten(lang, text, &out);
    }
    {
        ZNDStrHolder out;
        ZNCDecl_ParseParams(lang, text, &out);
    }
    return 0;
}
