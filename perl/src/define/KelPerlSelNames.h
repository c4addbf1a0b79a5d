// Names between selectors and the subs of a Perl package that stands
// behind a class (KelPerlSelNames.cpp).
#ifndef KELPERL_KELPERLSELNAMES_H
#define KELPERL_KELPERLSELNAMES_H

#include <string>
#include <vector>

// setTitle:forState: as the sub setTitle_forState_.
std::string KelPerl_SEL2pl0(const char *selector);
// setTitle:forState: as the sub setTitleForState.
std::string KelPerl_SEL2pl(const char *selector);
// The selectors a sub serves when the package lists no methods: a name
// ending in '_' gives one (leading underscores kept, every later '_' a
// ':'); any other name gives itself and itself with ':'.
std::vector<std::string> KelPerl_SelectorsForSub(const char *sub);
// The setter of an instance variable: "set" + its name capitalised + ":".
std::string KelPerl_SetterForIVar(const char *ivar);
// The instance variable a setter sets: "set" and ':' off, first letter lowered.
std::string KelPerl_IVarForSetter(const char *setter);

#endif
