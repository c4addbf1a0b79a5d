// Helpers shared by the declaration unparser's sources.
#ifndef KELCORE_ZNUNPARSEPRIVATE_H
#define KELCORE_ZNUNPARSEPRIVATE_H

#include <KelCore/ZNDStr.h>

#include <string>

namespace znunparse {

// An error replaces whatever the text held; returns 1, the failure code.
inline int replaceWithError(ZNDStr *text, const std::string &message) {
    ZNDStr_SetLength(text, 0);
    ZNDStr_Append(text, message.c_str(), (int)message.size());
    return 1;
}

} // namespace znunparse

#endif
