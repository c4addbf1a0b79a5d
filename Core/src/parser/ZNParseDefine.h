// The callbacks that turn completed declarations into definitions.
#pragma once

#include "parser/ZNParsePrivate.h"

#include <KelCore/ZNCategory.h>

namespace znparse {

// Lays out `ivars` in `cls` (a class being defined) after checking them
// all; 0, or 1 with the message and the class unchanged.
int AddIvars(ZNLang *lang, Class cls, Class superclass, const std::vector<Arg> &ivars,
             std::string *message);

struct DefineCallbacks : Callbacks {
    ZNLang *lang = nullptr;
    std::string prefix;
    ZNDStr *result = nullptr;
    int flags = 0;

    bool listing() const { return result && (flags & (ZNPARSE_LIST | ZNPARSE_LIST2)); }

    int declaration(ZNParseContext *, const std::string &name, const std::string &type,
                    const std::string &library, const std::string &alias,
                    std::string *message) override;
    int typedefName(ZNParseContext *, const std::string &name, const std::string &type,
                    std::string *message) override;
    int structTypedef(ZNParseContext *, const Node &type, std::string *message) override;
    int definition(ZNParseContext *, Definition kind, const Node &def,
                   std::string *message) override;

  private:
    ZNLang *definitionLang();
    int addProtocols(ZNCategoryRecord *record, const Node &def, std::string *message);
    int addMethods(ZNCategoryRecord **record, const Node &def, bool isProtocol,
                   std::string *message);
    int defineClass(const Node &def, std::string *message);
    int defineCategory(const Node &def, std::string *message);
    int defineProtocol(const Node &def, std::string *message);
};

} // namespace znparse
