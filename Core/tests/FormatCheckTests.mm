// printf-style formats: the types their conversions take, and sends and
// C-function calls whose further values a format describes.
#include "SendSupport.h"

#include <stdio.h>

#include <string>

// A method whose selector a test declares as taking a format.
@interface FXFormatted : NSObject
- (int)fxCount:(NSString *)format;
@end
@implementation FXFormatted
- (int)fxCount:(NSString *)format {
    return (int)[format length];
}
@end

namespace {

using namespace TL;

template <class F> IMP asImp(F *function) {
    return reinterpret_cast<IMP>(reinterpret_cast<void (*)(void)>(function));
}

int countTypes(const char *types) {
    int n = 0;
    for (const char *p = types; *p; p = ZNType_Skip(p))
        n++;
    return n;
}

TEST(FormatTypes, ConversionsGiveThePassedTypes) {
    struct Case {
        const char *format;
        int objects;
        const char *types; // null: refused, `error` in the message
        const char *error;
    } cases[] = {
        {"plain text, 100%%", 0, "", nullptr},
        {"%d %i %hhd %hd %c", 0, "iiiii", nullptr},
        {"%ld %lld %qd %jd %zd %td", 0, "qqqqqq", nullptr},
        {"%u %x %X %o %lu %llx", 0, "IIIIQQ", nullptr},
        {"%f %e %g %a %lf %Lf", 0, "dddddD", nullptr},
        {"%-08.3f %+d % d %#x %'d", 0, "diiIi", nullptr},
        {"%*d %.*s %*.*f", 0, "iii*iid", nullptr},
        {"%s %p %m", 0, "*^v", nullptr},
        {"%@ and %d", 1, "@i", nullptr},
        {"%2$s %1$d %2$s", 0, "i*", nullptr},
        {"%1$*2$d", 0, "ii", nullptr},
        {"%@", 0, nullptr, "conversion \"%@\" of an Objective-C format in format \"%@\""},
        {"%n", 0, nullptr, "conversion \"%n\", which writes through its argument,"},
        {"%hhn", 1, nullptr, "conversion \"%hhn\""},
        {"%ls", 0, nullptr, "wide-character conversion \"%ls\" is not supported"},
        {"%S", 1, nullptr, "wide-character conversion \"%S\""},
        {"%Lg", 1, nullptr, "long double conversion \"%Lg\", which Foundation cannot format,"},
        {"%m", 1, nullptr, "unknown conversion \"%m\""},
        {"%y", 0, nullptr, "unknown conversion \"%y\" in format \"%y\""},
        {"ends in %-5", 0, nullptr, "incomplete conversion \"%-5\" at the end"},
        {"%1$d %d", 0, nullptr, "numbered and unnumbered conversions mixed"},
        {"%2$d", 0, nullptr, "value 1 not converted"},
        {"%1$d %1$s", 0, nullptr, "value 1 converted as two types"},
    };
    for (const Case &c : cases) {
        ZNDStrHolder types, err;
        int count = ZNFormat_ArgumentTypes(c.format, c.objects, &types, &err);
        if (c.types) {
            EXPECT_EQ(count, countTypes(c.types)) << c.format << ": " << err.c_str();
            EXPECT_STREQ(types.c_str(), c.types) << c.format;
        } else {
            EXPECT_EQ(count, -1) << c.format;
            EXPECT_NE(std::string(err.c_str()).find(c.error), std::string::npos)
                << c.format << ": " << err.c_str();
        }
    }
}

class FormatSend : public SendTest {
  protected:
    void SetUp() override {
        SendTest::SetUp();
        trust = ZNOpt_TrustVarargFunctions;
        varargsOk = ZNOpt_MethodVarargsOk;
    }
    void TearDown() override {
        ZNOpt_TrustVarargFunctions = trust;
        ZNOpt_MethodVarargsOk = varargsOk;
    }
    SendOutcome format(std::initializer_list<TLValue *> args) {
        return send([NSString class], "stringWithFormat:", args);
    }
    unsigned char trust = 0;
    unsigned char varargsOk = 0;
};

std::string text(const SendOutcome &out) {
    return out.value && out.value->kind == Kind::Object
               ? [[out.value->object description] UTF8String]
               : "(no string)";
}

// Fewer values than the format reads once sent the callee past them.
TEST_F(FormatSend, FewerValuesThanConversionsAreRefused) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SendOutcome out = format({Text("%@ %@"), Text("one")});
            fprintf(stderr, "%d: %s\n", out.status, out.error.c_str());
            exit(out.status == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0),
        "1: format \"%@ %@\" takes 2 values, got 1, for \\+\\[NSString stringWithFormat:\\]");
    EXPECT_EXIT(
        {
            SendOutcome out = format({Text("%s")});
            fprintf(stderr, "%d: %s\n", out.status, out.error.c_str());
            exit(out.status == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "1: format \"%s\" takes 1 value, got 0, for ");
}

// The further values take the types of their conversions, also when the
// method option refuses surplus values: the method is variadic.
TEST_F(FormatSend, FurtherValuesAreConvertedAsTheFormatSays) {
    ZNOpt_MethodVarargsOk = 0;
    SendOutcome out = format({Text("%d|%s|%.1f|%ld|%x|%c|%@|%%"), Int(42), Text("hi"), Double(2.25),
                              Int(-7), Int(255), Int('A'), Object([NSNumber numberWithInt:5])});
    ASSERT_EQ(out.status, 0) << out.error;
    EXPECT_EQ(text(out), "42|hi|2.2|-7|ff|A|5|%");

    out = format({Text("%2$@-%1$d"), Int(1), Text("two")});
    ASSERT_EQ(out.status, 0) << out.error;
    EXPECT_EQ(text(out), "two-1");

    out = format({Text("%d"), Text("not a number")});
    EXPECT_EQ(out.status, 1);
    EXPECT_NE(out.error.find("(while converting argument #3 for +[NSString stringWithFormat:])"),
              std::string::npos)
        << out.error;

    out = format({Text("%d"), Int(1), Int(2)});
    EXPECT_EQ(out.error, "format \"%d\" takes 1 value, got 2, for +[NSString stringWithFormat:]");
    out = format({Text("%n"), Ptr(nullptr)});
    EXPECT_NE(out.error.find("writes through its argument"), std::string::npos) << out.error;
    out = format({Object([NSNumber numberWithInt:1])});
    EXPECT_EQ(out.error, "the format is not a string for +[NSString stringWithFormat:]");
    out = format({none()});
    EXPECT_EQ(out.error, "the format is nil for +[NSString stringWithFormat:]");

    // Another known selector, with a fixed value after the format.
    NSMutableString *target = [NSMutableString string];
    out = send(target, "appendFormat:", {Text("<%d>"), Int(3)});
    ASSERT_EQ(out.status, 0) << out.error;
    EXPECT_STREQ([target UTF8String], "<3>");
}

TEST_F(FormatSend, CFunctionsAreCheckedUnlessTrusted) {
    char buffer[64] = {0};
    ZNMethodDesc print = {(SEL) "snprintf", ZNSig_FromPrototype("i^cQr*.", nullptr),
                          asImp(snprintf), 0};
    ZNOpt_TrustVarargFunctions = 0;
    SendOutcome out = call(ZNSEND_FUNCTION, nullptr, &print,
                           {Ptr(buffer), UInt(sizeof buffer), Text("%d|%s|%.2f|%lu"), Int(-3),
                            Text("x"), Double(0.5), UInt(1ULL << 40)});
    ASSERT_EQ(out.status, 0) << out.error;
    EXPECT_STREQ(buffer, "-3|x|0.50|1099511627776");

    out = call(ZNSEND_FUNCTION, nullptr, &print,
               {Ptr(buffer), UInt(sizeof buffer), Text("%s %s"), Text("a")});
    EXPECT_EQ(out.error, "format \"%s %s\" takes 2 values, got 1, for function snprintf");
    out = call(ZNSEND_FUNCTION, nullptr, &print, {Ptr(buffer), UInt(sizeof buffer), Text("%@")});
    EXPECT_NE(out.error.find("conversion \"%@\" of an Objective-C format"), std::string::npos)
        << out.error;

    // Trusted: the call goes as declared, further values as the last one.
    ZNOpt_TrustVarargFunctions = 1;
    out = call(ZNSEND_FUNCTION, nullptr, &print,
               {Ptr(buffer), UInt(sizeof buffer), Text("%s"), Text("a"), Text("unread")});
    ASSERT_EQ(out.status, 0) << out.error;
    EXPECT_STREQ(buffer, "a");
}

long fx_formatLike(const char *tag, const char *format, ...) {
    return (long)strlen(tag) + (long)strlen(format);
}

TEST_F(FormatSend, DeclaredSitesAreCheckedAndCanBeWithdrawn) {
    ZNDStrHolder err;
    EXPECT_EQ(ZNFormat_Declare(1, "fx_formatLike", 1, 1, &err), 1);
    EXPECT_STREQ(err.c_str(), "illegal format site 1, 1 for fx_formatLike");
    ASSERT_EQ(ZNFormat_Declare(1, "fx_formatLike", 1, 2, nullptr), 0);
    ZNFormatSite site = {-1, -1};
    ASSERT_TRUE(ZNFormat_SiteForFunction("fx_formatLike", &site));
    EXPECT_EQ(site.format, 1);
    EXPECT_EQ(site.firstValue, 2);

    ZNMethodDesc like = {(SEL) "fx_formatLike", ZNSig_FromPrototype("q**.", nullptr),
                         asImp(fx_formatLike), 0};
    SendOutcome out = call(ZNSEND_FUNCTION, nullptr, &like, {Text("ab"), Text("%d")});
    EXPECT_EQ(out.error, "format \"%d\" takes 1 value, got 0, for function fx_formatLike");
    out = call(ZNSEND_FUNCTION, nullptr, &like, {Text("ab"), Text("%d"), Int(1)});
    ASSERT_EQ(out.status, 0) << out.error;
    EXPECT_TL_EQ(Int(4), out.value);

    // A selector of the table that some class uses for something else.
    ASSERT_EQ(ZNFormat_Declare(0, "appendFormat:", -1, 0, nullptr), 0);
    EXPECT_FALSE(ZNFormat_SiteForSelector(sel_registerName("appendFormat:"), &site));
    ASSERT_EQ(ZNFormat_Declare(0, "appendFormat:", 2, 3, nullptr), 0);
    EXPECT_TRUE(ZNFormat_SiteForSelector(sel_registerName("appendFormat:"), &site));
    ZNFormat_Declare(1, "fx_formatLike", -1, 0, nullptr);
}

// A send through the method cache learns that its selector has no format;
// a site declared since is checked at the very next send.
TEST_F(FormatSend, CachedSendsSeeSitesDeclaredSinceTheirLastSend) {
    ASSERT_EQ(ZNFormat_Declare(0, "fxCount:", -1, 0, nullptr), 0);
    FXFormatted *object = [[FXFormatted alloc] init];
    auto cachedSend = [&](std::string *error) {
        TL::Holder format(Text("%d"));
        void *values[3] = {nullptr, nullptr, format.get()};
        void *result = nullptr;
        id exception = nil;
        ZNDStrHolder err;
        int status = ZNSend_CallCached(&err, lang, object, @selector(fxCount:), 3, values, &result,
                                       &exception, 0, 0);
        TL::Holder held(static_cast<TLValue *>(result));
        *error = err.c_str();
        return status;
    };
    std::string error;
    for (int k = 0; k < 3; k++)
        ASSERT_EQ(cachedSend(&error), 0) << error;
    ASSERT_EQ(ZNFormat_Declare(0, "fxCount:", 2, 3, nullptr), 0);
    EXPECT_EQ(cachedSend(&error), 1);
    EXPECT_NE(error.find("format \"%d\" takes 1 value, got 0"), std::string::npos) << error;
    ZNFormat_Declare(0, "fxCount:", -1, 0, nullptr);
    EXPECT_EQ(cachedSend(&error), 0) << error;
    [object release];
}

} // namespace
