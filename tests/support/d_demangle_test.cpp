// The D demangler: names, types, template instances and their arguments, and the limits on hostile names.
#include "support/demangle.h"

#include "tests/support/demangle-test-util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using demangletest::name_case;
using demangletest::REFUSED;
using demangletest::take;

// A null answer becomes the text REFUSED, so refusals and decoded names can be compared in the
// same way; take also frees the heap text.
std::string d(const std::string& mangled) { return take(demangle_d(mangled.c_str(), DEMANGLE_NO_OPTIONS)); }

void expect_all(const std::vector<name_case>& rows) {
  for (const name_case& row : rows) EXPECT_EQ(d(row.mangled), row.expected) << row.mangled;
}

std::string repeat(const std::string& piece, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += piece;
  return s;
}

// 'Q' and the distance back to target in base 26 (upper-case leading digits, a lower-case last one).
std::string back_reference(std::size_t q, std::size_t target) {
  // q is the index where the 'Q' itself will stand and target must lie before it, since the
  // subtraction is unsigned. A distance of 11 gives "Ql"; 26 gives "QBa", with 'a' for the
  // remainder 0 and 'B' for the quotient 1.
  std::size_t n = q - target;
  std::string digits(1, static_cast<char>('a' + n % 26));
  // Higher digits go in at the front, so the string ends with the lower-case digit that tells the
  // reader the number is complete. Below 26 the loop adds nothing.
  for (n /= 26; n > 0; n /= 26) digits.insert(0, 1, static_cast<char>('A' + n % 26));
  return "Q" + digits;
}

// An identifier is its decimal length and then its letters. 'F' opens a parameter list, 'Z' closes
// it and the return type follows: "_D3foo3barFiZv" is foo.bar with one int, returning void. The
// return type is parsed but not printed for a symbol, so a name that stops before it is refused.
TEST(DDemangle, SymbolNames) {
  // Names such as __ctor and __dtor print as D source would write them, while __init, __vtbl and
  // the like turn into a phrase placed before the enclosing name. Modifiers after 'M' belong to
  // the hidden this and print after the parameter list.
  expect_all({
      {"_Dmain", "D main"},
      {"_Dmain2", REFUSED},  // an ordinary name, which does not parse
      {"_D", REFUSED},
      {"foo", REFUSED},
      {"_D3foo3barFiZv", "foo.bar(int)"},
      {"_D3foo3barFNaNbiZv", "foo.bar(int)"},  // attributes do not print for symbols
      {"_D3foo3Bar6__ctorMFZv", "foo.Bar.this()"},
      {"_D3foo3Bar6__dtorMFZv", "foo.Bar.~this()"},
      {"_D3foo3Bar10__postblitMFZv", "foo.Bar.this(this)"},
      {"_D3foo6__initZ", "initializer for foo"},
      {"_D3foo3Bar6__initZ", "initializer for foo.Bar"},
      {"_D3foo7__ClassZ", "ClassInfo for foo"},
      {"_D3foo3Bar6__vtblZ", "vtable for foo.Bar"},
      {"_D3foo11__InterfaceZ", "Interface for foo"},
      {"_D3foo12__ModuleInfoZ", "ModuleInfo for foo"},
      {"_D3foo5writeFAyaZv", "foo.write(immutable(char)[])"},
      {"_D6object9Throwable8toStringMxFZAya", "object.Throwable.toString() const"},
      {"_D3foo3BarMNgFZv", "foo.Bar() inout"},
      {"_D3foo3BarMOxFZv", "foo.Bar() shared const"},
      {"_D3foo3Bar4funcMFZ3bazFiZv", "foo.Bar.func().baz(int)"},
      {"_D3foo08lambda_0FiZv", "foo.lambda_0(int)"},
      {"_D3fooFiZ3barZ", "foo(int).bar"},
      {"_D3foo3barFiZvX", REFUSED},  // characters left over
      {"_D3foo3barFi", REFUSED},
      {"_D9999999999a", REFUSED},  // beyond 32 bits
      {"_D3fo", REFUSED},          // an identifier past the end
      {"_D3foo3", REFUSED},        // a number that ends the name
  });
}

// Order in the encoding often differs from order in the text. "HiAa" names the key first and then
// the value, giving char[][int], and a function type's return type comes last but prints first, as
// in void(int) function. Attributes do print here, unlike those of a symbol.
TEST(DDemangle, Types) {
  // The parameter list can end in three ways: 'Z' for a fixed list, 'X' for "int..." on the last
  // parameter, and 'Y' for a separate ", ...". With no parameters before it, 'Y' prints "..."
  // without a comma.
  expect_all({
      {"_D3foo4funcFAiG3iHiAaZv", "foo.func(int[], int[3], char[][int])"},
      {"_D3foo4funcFPFiZvxAyaZv", "foo.func(void(int) function, const(immutable(char)[]))"},
      {"_D3foo4funcFPiPPaZv", "foo.func(int*, char**)"},
      {"_D3foo4funcFDFiZvZv", "foo.func(void(int) delegate)"},
      {"_D3foo4funcFDxFNbiZvZv", "foo.func(void(int) nothrow delegate const)"},
      {"_D3foo4funcFNfNiKiJiLiMiIiIKiZv", "foo.func(ref int, out int, lazy int, scope int, in int, in ref int)"},
      {"_D3foo4funcFNkiZv", "foo.func(return int)"},
      {"_D3foo4funcFiXv", "foo.func(int...)"},
      {"_D3foo4funcFiYv", "foo.func(int, ...)"},
      {"_D3foo4funcFYv", "foo.func(...)"},
      {"_D3foo4funcFOiNgiNhG4fZv", "foo.func(shared(int), inout(int), __vector(float[4]))"},
      {"_D3foo4funcFB2iaZv", "foo.func(Tuple!(int, char))"},
      {"_D3foo4funcFzizkZv", "foo.func(cent, ucent)"},
      {"_D3foo4funcFzjZv", REFUSED},
      {"_D3foo4funcFNxZv", REFUSED},
      {"_D3foo4funcFC3foo5ClassS3foo6StructE3foo4EnumT3foo5AliasZv",
       "foo.func(foo.Class, foo.Struct, foo.Enum, foo.Alias)"},
      {"_D3foo4funcFbcdefghijklmnopqrstuvwZv",
       "foo.func(bool, creal, double, real, float, byte, ubyte, int, ireal, uint, long, ulong, none, ifloat, "
       "idouble, cfloat, cdouble, short, ushort, wchar, void, dchar)"},
      {"_D3foo4funcUiZv", "foo.func(int)"},
      {"_D2rt6dmain212_d_run_main2UAAamPUQgZiZi",
       "rt.dmain2._d_run_main2(char[][], ulong, extern(C) int(char[][]) function)"},
      {"_D3foo4funcFPRiZvPWiZvPViZvPYiZvZv",
       "foo.func(extern(C++) void(int) function, extern(Windows) void(int) function, "
       "extern(Pascal) void(int) function, extern(Objective-C) void(int) function)"},
      {"_D3foo4funcFPFNaNbNcNdNeNfNiNjNlNmZvZv",
       "foo.func(void() pure nothrow ref @property @trusted @safe @nogc return scope @live function)"},
  });
  // Common type codes, each as the one parameter of a function.
  const std::pair<const char*, const char*> types[] = {
      {"Ai", "int[]"}, {"G3i", "int[3]"}, {"HiAa", "char[][int]"}, {"PFiZv", "void(int) function"},
      {"xAya", "const(immutable(char)[])"},
  };
  // Wraps the code as the parameter list of a.f: "Ai" becomes "_D1a1fFAiZv" and must print
  // a.f(int[]).
  for (const auto& [code, text] : types)
    EXPECT_EQ(d(std::string("_D1a1fF") + code + "Zv"), std::string("a.f(") + text + ")") << code;
}

TEST(DDemangle, BackReferences) {
  std::string name = "_D3foo4funcFC3foo5Class";
  // The 'Q' is appended at name.size(), here 23, and the class type starts at 12, so the distance
  // 11 is written "Ql". The reference replaces a whole type, including its 'C'.
  EXPECT_EQ(d(name + back_reference(name.size(), name.find("C3foo")) + "Zv"), "foo.func(foo.Class, foo.Class)");
  std::string tpl = "_D3foo__T4funcTiZ";
  // A reference to an identifier must aim at its length digit, not at its first letter: the 'Q'
  // stands at 17 and "4func" at 9, so the distance is 8.
  EXPECT_EQ(d(tpl + back_reference(tpl.size(), tpl.find("4func")) + "FiZv"), "foo.func!(int).func(int)");
  // Both kinds in one name: "Qn" at 28 goes back 13 to the identifier "7writeln" at 15, and "Qj"
  // at 33 goes back 9 to the type "Aya" at 24.
  EXPECT_EQ(d("_D3std5stdio__T7writelnTAyaZQnFNfQjZv"),
            "std.stdio.writeln!(immutable(char)[]).writeln(immutable(char)[])");
  EXPECT_EQ(d("_D3fooQBa"), REFUSED);  // 26 back: before the start of the name
  EXPECT_EQ(d("_D3foo3barFQaZv"), REFUSED);  // Qa is 0
  // The 'Q' is at 11 and 'b' means 1, so it points at the 'F' at 10, the function type that
  // contains it. Following it would come back to the same 'Q' without end.
  EXPECT_EQ(d("_D3foo3barFQbZv"), REFUSED);  // a type back reference to itself
}

TEST(DDemangle, TemplateArguments) {
  // A symbol argument's length runs straight into the length of its first identifier. In
  // "S183std5stdio7writeln" the digits read as 183, which is too long; giving the last digit back
  // leaves 18, exactly the length of "3std5stdio7writeln". An instance may carry a length as well:
  // "__T4funcTiZ" has 11 characters, so 11 is accepted and 21 is not.
  expect_all({
      {"_D3foo__T4funcVii42Z4funcFZv", "foo.func!(42).func()"},
      {"_D3foo__T4funcVki42Z4funcFZv", "foo.func!(42u).func()"},
      {"_D3foo__T4funcVmi42Z4funcFZv", "foo.func!(42uL).func()"},
      {"_D3foo__T4funcVli42Z4funcFZv", "foo.func!(42L).func()"},
      {"_D3foo__T4funcVhi42Z4funcFZv", "foo.func!(42u).func()"},
      {"_D3foo__T4funcViN42Z4funcFZv", "foo.func!(-42).func()"},
      {"_D3foo__T4funcVi42Z4funcFZv", "foo.func!(42).func()"},
      {"_D3foo__T4funcVbi1Z4funcFZv", "foo.func!(true).func()"},
      {"_D3foo__T4funcVbi0Z4funcFZv", "foo.func!(false).func()"},
      {"_D3foo__T4funcVai97Z4funcFZv", "foo.func!('a').func()"},
      {"_D3foo__T4funcVai10Z4funcFZv", "foo.func!('\\x0a').func()"},
      {"_D3foo__T4funcVui1000Z4funcFZv", "foo.func!('\\u03e8').func()"},
      {"_D3foo__T4funcVwi1000Z4funcFZv", "foo.func!('\\U000003e8').func()"},
      {"_D3foo__T4funcVeeINFZ4funcFZv", "foo.func!(Inf).func()"},
      {"_D3foo__T4funcVeeNINFZ4funcFZv", "foo.func!(-Inf).func()"},
      {"_D3foo__T4funcVeeNANZ4funcFZv", "foo.func!(NaN).func()"},
      {"_D3foo__T4funcVde3FF8P1Z4funcFZv", "foo.func!(0x3.FF8p1).func()"},
      {"_D3foo__T4funcVdeN1PN2Z4funcFZv", "foo.func!(-0x1.p-2).func()"},
      {"_D3foo__T4funcVqcce1P0ce2P0Z4funcFZv", "foo.func!(0xc.e1p0+0xe.2p0i).func()"},
      {"_D3foo__T4funcVAyaa3_616263Z4funcFZv", "foo.func!(\"abc\").func()"},
      {"_D3foo__T4funcVAyaa6_090a0b0c0d7fZ4funcFZv", "foo.func!(\"\\t\\n\\v\\f\\r\\x7f\").func()"},
      {"_D3foo__T4funcVAywd2_6162Z4funcFZv", "foo.func!(\"ab\"d).func()"},
      {"_D3foo__T4funcVAyuw1_41Z4funcFZv", "foo.func!(\"A\"w).func()"},
      {"_D3foo__T4funcVAyaa2_61Z4funcFZv", REFUSED},  // fewer digits than declared
      {"_D3foo__T4funcVAiA2i1i2Z4funcFZv", "foo.func!([1, 2]).func()"},
      {"_D3foo__T4funcVHiiA1i1i2Z4funcFZv", "foo.func!([1:2]).func()"},
      {"_D3foo__T4funcVS3foo1SS2i1i2Z4funcFZv", "foo.func!(foo.S(1, 2)).func()"},
      {"_D3foo__T4funcVPvnZ4funcFZv", "foo.func!(null).func()"},
      {"_D3foo__T4funcS_D3foo3barFZvZ4funcFZv", "foo.func!(foo.bar()).func()"},
      {"_D3foo__T4funcS183std5stdio7writelnZ4funcFZv", "foo.func!(std.stdio.writeln).func()"},
      // The length 83 does not fit; dropping its last digit leaves 8, which is "3bar3foo".
      {"_D3foo__T3BazS83bar3fooZ3BazFZv", "foo.Baz!(bar.foo).Baz()"},
      {"_D3foo__T4funcX3abcZ4funcFZv", "foo.func!(abc).func()"},
      {"_D3foo__T4funcHTiZ4funcFZv", "foo.func!(int).func()"},
      {"_D3foo__T4funcTiTaZ4funcFZv", "foo.func!(int, char).func()"},
      {"_D3foo__T4funcYiZ4funcFZv", REFUSED},
      {"_D3foo__T0funcZv", REFUSED},
      {"_D3foo21__T4funcTiZ4funcFZv", REFUSED},  // the declared length does not end the instance
      {"_D3foo11__T4funcTiZ4funcFZv", "foo.func!(int).func()"},
      {"_D3std6traits__T18isSomeFunctionTypeTFZvZ18isSomeFunctionTypev",
       "std.traits.isSomeFunctionType!(void() function).isSomeFunctionType"},
      {"_D4core4time8Duration__T8opBinaryVAyaa1_2bZ8opBinaryMxFNaNbNiNfS4core4time8DurationZS4core4time8Duration",
       "core.time.Duration.opBinary!(\"+\").opBinary(core.time.Duration) const"},
  });
}

// Types nested deeper than a fixed depth are refused before they exhaust the stack.
TEST(DHostile, NestingDepthIsBounded) {
  EXPECT_EQ(d("_D1a1fF" + repeat("A", 100000) + "iZv"), REFUSED);
  EXPECT_EQ(d("_D1a1fF" + repeat("x", 100000) + "iZv"), REFUSED);
  EXPECT_EQ(d("_D1a" + repeat("__T", 20000) + "1a" + repeat("Z", 20000) + "Z"), REFUSED);
  // Ordinary nesting must still decode: fifty pointer levels are accepted, and each 'P' before the
  // type becomes a star after it.
  EXPECT_EQ(d("_D1a1fF" + repeat("P", 50) + "iZv"), "a.f(int" + repeat("*", 50) + ")");
}

// Names longer than 64 KiB are no compiler's output and are refused.
TEST(DHostile, LengthLimit) {
  // The two names have the same form, so their size alone decides: this one is 60008 bytes, below
  // the limit of 65536, and the next is 70008.
  EXPECT_EQ(d("_D60000" + std::string(60000, 'a') + "Z"), std::string(60000, 'a'));
  EXPECT_EQ(d("_D70000" + std::string(70000, 'a') + "Z"), REFUSED);
}

// Symbol arguments with lengths that never fit are retried digit by digit at every nesting level; the work
// stays bounded however deep they nest.
TEST(DHostile, SymbolArgumentRetriesAreBounded) {
  std::string name = "_D1a";
  // Each level offers a nine-digit length that can be shortened one digit at a time. If each level
  // tried its nine lengths afresh, the work would grow ninefold per level, to about 9^60 attempts.
  for (int i = 0; i < 60; ++i) name += "__T1aS999999999";
  // One 'Z' closes each of the sixty instances; the last one ends the symbol.
  name += "1b" + repeat("Z", 60) + "Z";
  EXPECT_EQ(d(name), REFUSED);
}

// Each parameter type refers to the previous one twice: the text doubles with every level and is bounded.
TEST(DHostile, ExponentialBackReferencesAreBounded) {
  std::string name = "_D1a1fFi";
  std::size_t previous = 7;  // the 'i'
  for (int level = 0; level < 40; ++level) {
    // Taken before anything is appended, so it is the index of this level's 'P', which the next
    // level will refer to.
    std::size_t here = name.size();
    name += "PF";
    // The size is read again for each reference because the second 'Q' lies further from the same
    // target. On the first level the distances are 3 and 5, which gives "PFQdQfZv".
    name += back_reference(name.size(), previous);
    name += back_reference(name.size(), previous);
    name += "Zv";
    // Moving the target on makes the next type contain this one twice. After 40 levels the text
    // would hold 2^40 copies of int, although the encoded name grows by only a few bytes per
    // level.
    previous = here;
  }
  name += "Zv";
  EXPECT_EQ(d(name), REFUSED);
}

}  // namespace
