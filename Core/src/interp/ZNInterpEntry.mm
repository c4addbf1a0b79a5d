// Entries into a language: the stack guard and the bound on the error
// texts that leave them.

#import <Foundation/Foundation.h>

#include <KelCore/ZNDStr.h>
#include <KelCore/Bridge/ZNDispatch.h>
#include <KelCore/ZNException.h>
#include <KelCore/Bridge/ZNInterpEntry.h>
#include <KelCore/Bridge/ZNThread.h>

namespace {

// What a bounded text keeps of the innermost failure, and of its own
// head and tail.
constexpr NSUInteger kInnermostKept = 400;
constexpr NSUInteger kPartKept = (ZNINTERP_ERROR_TEXT_LIMIT - kInnermostKept - 200) / 2;

// Per thread: how deep entries nest, and the reason of the innermost entry
// that failed since an entry last returned (retained).  Each level's text
// carries the levels below it, the innermost in its middle.
struct Entries {
    int depth = 0;
    NSString *innermost = nil;
};
thread_local Entries entries;

// A range of whole characters: a cut never splits a surrogate pair.
NSString *piece(NSString *text, NSUInteger from, NSUInteger length) {
    NSUInteger total = [text length];
    if (from > total)
        from = total;
    if (length > total - from)
        length = total - from;
    if (length == 0)
        return @"";
    NSRange first = [text rangeOfComposedCharacterSequenceAtIndex:from];
    NSRange last = [text rangeOfComposedCharacterSequenceAtIndex:from + length - 1];
    NSUInteger start = first.location < from ? NSMaxRange(first) : from;
    NSUInteger end = NSMaxRange(last) > from + length ? last.location : from + length;
    return end > start ? [text substringWithRange:NSMakeRange(start, end - start)] : @"";
}

void noteFailure(NSString *reason) {
    if (entries.innermost || !reason)
        return;
    entries.innermost = [([reason length] > kInnermostKept
                              ? [piece(reason, 0, kInnermostKept) stringByAppendingString:@"..."]
                              : reason) copy];
}

void forgetFailure() {
    [entries.innermost release];
    entries.innermost = nil;
}

NSString *bounded(NSString *reason) {
    NSUInteger length = [reason length];
    NSString *head = piece(reason, 0, kPartKept);
    NSString *tail = piece(reason, length - kPartKept, kPartKept);
    NSUInteger left = length - [head length] - [tail length];
    return [NSString stringWithFormat:@"%@\n    ... (%lu characters of nested errors left out; "
                                      @"the innermost: %@) ...\n%@",
                                      head, (unsigned long)left, entries.innermost, tail];
}

} // namespace

extern "C" void ZNInterp_Enter(ZNGuardedFunction function, void *context) {
    {
        ZNDStrHolder err;
        if (ZNMethod_StackExhausted(ZNThread_State(), err.get())) {
            NSString *reason = [NSString stringWithUTF8String:err.c_str()];
            noteFailure(reason);
            if (entries.depth == 0)
                forgetFailure();
            [NSException raise:ZNInterpErrorException format:@"%@", reason];
        }
    }
    entries.depth++;
    id raised = ZNException_Guard(function, context);
    entries.depth--;
    if (!raised) {
        forgetFailure();
        return;
    }
    if ([raised isKindOfClass:[NSException class]]) {
        NSException *exception = raised;
        NSString *reason = [exception reason];
        noteFailure(reason);
        if ([reason length] > ZNINTERP_ERROR_TEXT_LIMIT)
            raised = [[[[exception class] alloc] initWithName:[exception name]
                                                       reason:bounded(reason)
                                                     userInfo:[exception userInfo]] autorelease];
    }
    if (entries.depth == 0)
        forgetFailure();
    ZNException_Reraise(raised);
}
