// Aggregates of floating types through the send engine: C functions that
// return and take them, and script methods that compiled code calls.  The
// expected values are what the compiled fixtures give each other.
#include "SendSupport.h"

#include "FloatAggregateFixtures.h"
#include "TestLangDispatch.h"

#include <cmath>
#include <string>

namespace {

using namespace TL;

template <class F> IMP asImp(F *function) {
    return reinterpret_cast<IMP>(reinterpret_cast<void (*)(void)>(function));
}

// The last number inside a value, however deeply it is listed (a union
// lists the index of its member first).
double lastNumber(const TLValue *v) {
    while (v && v->kind == Kind::List && !v->items.empty())
        v = v->items.back();
    return v && v->kind == Kind::Double ? v->d : NAN;
}

struct ShapeCase {
    const char *name;
    const char *encoding;
    IMP make;
    IMP read;
    double expected; // fx_read(fx_make(0.5)), computed by compiled code
};

#define SHAPE(Shape)                                                                               \
    {                                                                                              \
#Shape, @encode(Shape), asImp(fx_make##Shape), asImp(fx_read##Shape),                      \
            fx_read##Shape(fx_make##Shape(0.5))                                                    \
    }

class FloatAggregates : public SendTest {};

TEST_F(FloatAggregates, CFunctionsReturnAndTakeThemAsCompiledCodeDoes) {
    const ShapeCase cases[] = {
        SHAPE(FXLD1), SHAPE(FXLDNested), SHAPE(FXLDArray), SHAPE(FXLDUnion), SHAPE(FXLD2),
        SHAPE(FXLDD), SHAPE(FXD1),       SHAPE(FXF1),      SHAPE(FXF2),      SHAPE(FXFArray),
    };
    for (const ShapeCase &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.encoding);
        std::string makeTypes = std::string(c.encoding) + "d";
        ZNMethodDesc make = {(SEL)c.name, ZNSig_FromPrototype(makeTypes.c_str(), nullptr), c.make,
                             0};
        ASSERT_NE(make.types, nullptr);
        SendOutcome made = call(ZNSEND_FUNCTION, nullptr, &make, {Double(0.5)});
        ASSERT_EQ(made.status, 0) << made.error;
        EXPECT_EQ(lastNumber(made.value.get()), 0.5) << Repr(made.value.get());

        std::string readTypes = std::string("d") + c.encoding;
        ZNMethodDesc read = {(SEL)c.name, ZNSig_FromPrototype(readTypes.c_str(), nullptr), c.read,
                             0};
        SendOutcome sum = call(ZNSEND_FUNCTION, nullptr, &read, {made.value.release()});
        ASSERT_EQ(sum.status, 0) << sum.error;
        ASSERT_EQ(sum.value->kind, Kind::Double);
        EXPECT_EQ(sum.value->d, c.expected);
    }
}

// gcc returns a union of a long double and an int in memory, which libffi
// cannot be told: the call is refused instead of reading registers.
TEST_F(FloatAggregates, ReturnsThatLibffiCannotMakeAreRefused) {
    std::string types = std::string(@encode(FXLDInt)) + "d";
    ZNMethodDesc make = {(SEL) "fx_makeFXLDInt", ZNSig_FromPrototype(types.c_str(), nullptr),
                         asImp(fx_makeFXLDInt), 0};
    SendOutcome out = call(ZNSEND_FUNCTION, nullptr, &make, {Double(0.5)});
    EXPECT_EQ(out.status, 1);
    EXPECT_NE(out.error.find("cannot return compound mixing long double with other members "
                             "\"(FXLDInt=Di)\""),
              std::string::npos)
        << out.error;
}

} // namespace
