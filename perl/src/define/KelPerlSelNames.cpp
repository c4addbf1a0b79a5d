// Selector and sub names of Perl-backed classes.
#include "define/KelPerlSelNames.h"

#include <cctype>
#include <cstring>

// Turns selectors into Perl sub names and back, and instance variable names into setters and back,
// by string edits alone; a null argument counts as an empty string.
std::string KelPerl_SEL2pl0(const char *selector) {
    std::string name(selector ? selector : "");
    for (char &c : name)
        if (c == ':')
            c = '_';
    return name;
}

std::string KelPerl_SEL2pl(const char *selector) {
    std::string name;
    bool upper = false;
    for (const char *c = selector ? selector : ""; *c; c++) {
        // A colon is dropped and only marks the next character for capitalising, so a trailing one
        // leaves no trace: title and title: both give title.
        if (*c == ':') {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(toupper(static_cast<unsigned char>(*c))) : *c;
        upper = false;
    }
    return name;
}

std::vector<std::string> KelPerl_SelectorsForSub(const char *sub) {
    std::string name(sub ? sub : "");
    if (name.empty())
        return {};
    if (name.back() != '_')
        return {name, name + ":"};
    // The scan starts after the leading underscores, so _set_to_ gives _set:to:, while a name of
    // underscores alone skips the loop and stays unchanged.
    size_t start = name.find_first_not_of('_');
    for (size_t k = start == std::string::npos ? name.size() : start; k < name.size(); k++)
        if (name[k] == '_')
            name[k] = ':';
    return {name};
}

std::string KelPerl_SetterForIVar(const char *ivar) {
    std::string name(ivar ? ivar : "");
    if (!name.empty())
        name[0] = static_cast<char>(toupper(static_cast<unsigned char>(name[0])));
    return "set" + name + ":";
}

// Not an exact inverse of KelPerl_SetterForIVar: URL becomes setURL:, which comes back here as
// uRL.
std::string KelPerl_IVarForSetter(const char *setter) {
    std::string name(setter ? setter : "");
    if (name.compare(0, 3, "set") == 0)
        name.erase(0, 3);
    if (!name.empty() && name.back() == ':')
        name.pop_back();
    if (!name.empty())
        name[0] = static_cast<char>(tolower(static_cast<unsigned char>(name[0])));
    return name;
}
