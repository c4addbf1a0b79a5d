// Sends whose arguments and result all travel in registers are made
// without libffi: values narrower than a register must still arrive and
// come back at their real width and sign, and a seventh argument word
// (on the stack) must leave the call to libffi.
#include "SendSupport.h"

@interface FXRegisterTarget : NSObject {
    short stored_;
}
- (unsigned char)nextUChar:(unsigned char)c;
- (unsigned short)nextUShort:(unsigned short)s;
- (unsigned int)nextUInt:(unsigned int)i;
- (BOOL)isNegative:(signed char)c;
- (float)sumFloat:(int)a with:(unsigned short)b;
- (long long)sum:(long long)a:(signed char)b:(short)c:(int)d;
- (long long)sum:(long long)a:(signed char)b:(short)c:(int)d:(long long)e;
- (void)store:(short)s;
- (short)stored;
@end

@implementation FXRegisterTarget
- (unsigned char)nextUChar:(unsigned char)c {
    return (unsigned char)(c + 1);
}
- (unsigned short)nextUShort:(unsigned short)s {
    return (unsigned short)(s + 1);
}
- (unsigned int)nextUInt:(unsigned int)i {
    return i + 1;
}
- (BOOL)isNegative:(signed char)c {
    return c < 0;
}
- (float)sumFloat:(int)a with:(unsigned short)b {
    return (float)a + (float)b + 0.5f;
}
- (long long)sum:(long long)a:(signed char)b:(short)c:(int)d {
    return a + b + c + d;
}
- (long long)sum:(long long)a:(signed char)b:(short)c:(int)d:(long long)e {
    return a + b + c + d + e;
}
- (void)store:(short)s {
    stored_ = s;
}
- (short)stored {
    return stored_;
}
@end

namespace {

using namespace TL;

class SendRegisterCall : public SendTest {
  protected:
    void SetUp() override {
        SendTest::SetUp();
        target = [[FXRegisterTarget alloc] init];
    }
    void TearDown() override { [target release]; }
    FXRegisterTarget *target = nil;
};

TEST_F(SendRegisterCall, NarrowValuesKeepWidthAndSign) {
    struct Case {
        const char *selector;
        std::vector<long long> args;
        long long expected;
        bool isUnsigned;
    } const cases[] = {
        {"nextUChar:", {254}, 255, true},
        {"nextUChar:", {255}, 0, true},
        {"nextUShort:", {65534}, 65535, true},
        {"nextUInt:", {4294967294LL}, 4294967295LL, true},
        {"isNegative:", {-1}, 1, true},
        {"isNegative:", {127}, 0, true},
        {"sum::::", {1LL << 40, -1, -2, -3}, (1LL << 40) - 6, false},
        {"sum:::::", {1LL << 40, -1, -2, -3, -(1LL << 41)}, -(1LL << 40) - 6, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selector);
        SendOutcome out;
        switch (c.args.size()) {
        case 1: out = send(target, c.selector, {Int(c.args[0])}); break;
        case 4:
            out = send(target, c.selector,
                       {Int(c.args[0]), Int(c.args[1]), Int(c.args[2]), Int(c.args[3])});
            break;
        default:
            out = send(
                target, c.selector,
                {Int(c.args[0]), Int(c.args[1]), Int(c.args[2]), Int(c.args[3]), Int(c.args[4])});
            break;
        }
        ASSERT_EQ(out.status, 0) << out.error;
        EXPECT_TL_EQ(c.isUnsigned ? UInt((unsigned long long)c.expected) : Int(c.expected),
                     out.value);
    }
    SendOutcome real = send(target, "sumFloat:with:", {Int(-3), Int(65535)});
    ASSERT_EQ(real.status, 0) << real.error;
    EXPECT_TL_EQ(Double(65532.5), real.value);
}

TEST_F(SendRegisterCall, VoidSendStoresItsArgument) {
    SendOutcome stored = send(target, "store:", {Int(-7)});
    ASSERT_EQ(stored.status, 0) << stored.error;
    EXPECT_EQ([target stored], -7);
}

} // namespace
