// Sends from Perl reuse the NSString made for a short argument text before
// (KelPerlTextCache.mm).  The send at `depth` (1 for the outermost)
// converts its arguments between Begins and ArgumentsDone and returns at
// Ends.  KelPerlText_String gives the string of the text (`key` is the
// Perl value's address, a hint only), valid while that send runs; outside
// the arguments of a send, an autoreleased new one.
#ifndef KELPERL_KELPERLTEXTCACHE_H
#define KELPERL_KELPERLTEXTCACHE_H

#include <cstddef>

#include <objc/objc.h>

void KelPerlText_SendBegins(int depth);
void KelPerlText_ArgumentsDone(void);
void KelPerlText_SendEnds(int depth);
id KelPerlText_String(const void *key, const char *text, size_t length, bool utf8);

#endif
