// The command history kept per language in the user's home directory, as a
// property-list array of strings, oldest first.
#pragma once

#import <Foundation/Foundation.h>

#include <KelCore/ZNDefs.h>

ZN_BEGIN_DECLS

// "~/.<language>_history" with the language in lower case; the home is $HOME
// when set, else the platform's home directory.
ZN_EXPORT NSString *KelAppKit_HistoryFile(NSString *language);

// The number of entries saved, or -1 when histories are not saved. The first
// call reads the preference "SavesHistory" (n <= 0 turns saving off, n > 0
// turns it on and keeps n entries) into ZNOpt_SaveHistory and ZNOpt_MaxHistory.
ZN_EXPORT int KelAppKit_SavesHistory(void);
// Sets both options the same way and stores n under "SavesHistory".
ZN_EXPORT void KelAppKit_SetSavesHistory(int n);

// The entries of the file; nil for a missing file and for one that is not an
// array of strings (not a property list, not UTF-8, a directory).
ZN_EXPORT NSArray *KelAppKit_LoadHistory(NSString *path);
// Writes the last KelAppKit_SavesHistory() entries atomically when histories
// are saved, into a file readable by its user only (mode 0600); answers
// whether the file was written. Failures are silent.
ZN_EXPORT BOOL KelAppKit_SaveHistory(NSString *path, NSArray *history);

// YES the first time for a language, NO afterwards: at quit only the first
// window of each language writes its history.
ZN_EXPORT BOOL KelAppKit_ClaimHistoryAtQuit(NSString *language);

ZN_END_DECLS
