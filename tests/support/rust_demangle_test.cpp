// The Rust demangler: legacy names with their hash and escapes, v0 paths, types, constants, lifetimes and
// Punycode identifiers, and the refusals that keep hostile names harmless.
#include "support/demangle.h"

#include "tests/support/demangle-test-util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using demangletest::name_case;
using demangletest::REFUSED;
using demangletest::take;

std::string rust(const char* mangled, demangle_flags options = DEMANGLE_NO_OPTIONS) {
  return take(demangle_rust(mangled, options));
}

std::string rust(const std::string& mangled, demangle_flags options = DEMANGLE_NO_OPTIONS) {
  return rust(mangled.c_str(), options);
}

void expect_all(const std::vector<name_case>& rows, demangle_flags options = DEMANGLE_NO_OPTIONS) {
  for (const name_case& row : rows) EXPECT_EQ(rust(row.mangled, options), row.expected) << row.mangled;
}

std::string repeat(const std::string& piece, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += piece;
  return s;
}

// ---------------------------------------------------------------------------------------------------------------
// Legacy names

TEST(RustLegacy, HashIsDroppedUnlessVerbose) {
  EXPECT_EQ(rust("_ZN4core3fmt5write17h0123456789abcdefE"), "core::fmt::write");
  EXPECT_EQ(rust("_ZN4core3fmt5write17h0123456789abcdefE", DEMANGLE_VERBOSE_OUTPUT),
            "core::fmt::write::h0123456789abcdef");
  expect_all({
      {"_ZN4core3fmt5write17h0101010101010101E", REFUSED},  // too few distinct digits for a hash
      {"_ZN4core3fmt5write17h0123456789abcdeFE", REFUSED},  // upper-case digit
      {"_ZN4core3fmt5write18h0123456789abcdef0E", REFUSED},
      {"_ZN4core3fmt5write17h0123456789abcdef", REFUSED},   // no final E
      {"_ZN17h0123456789abcdefE", REFUSED},                 // nothing before the hash
      {"_ZN4core3fmt0017h0123456789abcdefE", REFUSED},      // an empty segment
      {"_ZN4core3fmt5write17h0123456789abcdefE.llvm.1", REFUSED},
  });
}

TEST(RustLegacy, Escapes) {
  expect_all({
      {"_ZN3foo10_$LT$T$GT$17h0123456789abcdefE", "foo::<T>"},
      {"_ZN64_$LT$alloc..vec..Vec$LT$T$C$A$GT$$u20$as$u20$core..ops..Drop$GT$4drop17h0123456789abcdefE",
       "<alloc::vec::Vec<T,A> as core::ops::Drop>::drop"},
      {"_ZN3foo20$SP$$BP$$RF$$LP$$RP$17h0123456789abcdefE", "foo::@*&()"},
      {"_ZN3foo5a.b.c17h0123456789abcdefE", "foo::a.b.c"},
      {"_ZN3foo11$u7b$x$u7d$17h0123456789abcdefE", "foo::{x}"},
      // Not an escape: the rest of the segment prints as it stands.
      {"_ZN3foo8a$uf6$bc17h0123456789abcdefE", "foo::a$uf6$bc"},
      {"_ZN3foo6a$XY$b17h0123456789abcdefE", "foo::a$XY$b"},
  });
}

// ---------------------------------------------------------------------------------------------------------------
// v0 names

TEST(RustV0, Paths) {
  EXPECT_EQ(rust("_RNvC6_123foo3bar"), "123foo::bar");
  EXPECT_EQ(rust("_RNvC6_123foo3bar", DEMANGLE_VERBOSE_OUTPUT), "123foo[0]::bar");
  EXPECT_EQ(rust("_RNvCs1_1a1f", DEMANGLE_VERBOSE_OUTPUT), "a[3]::f");  // s1_ is 1 + (1 + 1)
  expect_all({
      {"_RNvC6_123foo3bar.llvm.1", REFUSED},  // the dot is no v0 character
      {"_RNvC1a1fCs1_1b", "a::f"},            // the instantiating crate does not print
      {"_RNvNvC1a1f1g", "a::f::g"},
      {"_RNCNvC1a1f0B2_", "a::f::{closure#0}"},
      {"_RNCNvC1a1fs_0", "a::f::{closure#1}"},
      {"_RNSNvC1a1f0", "a::f::{shim#0}"},
      {"_RNXNvC1a1f1x", "a::f::{X:x#0}"},
      {"_RNvXC1aNtC1a1SNtC1a1T1f", "<a::S as a::T>::f"},
      {"_RNvMC1aNtC1a1S1f", "<a::S>::f"},
      {"_RNvYNtC1a1SNtC1a1T1f", "<a::S as a::T>::f"},
      {"_RINvC1a1fhE", "a::f::<u8>"},
      {"_RNvINtC1a1ShE1f", "a::S::<u8>::f"},
      {"_RNvNtINtC1a1ShE1m1f", "a::S::<u8>::m::f"},
      {"_RNv1", REFUSED},
      {"_RNvC1a", REFUSED},
      {"_Rn", REFUSED},
      {"_RN1C1a1f", REFUSED},  // a namespace must be a letter
  });
}

TEST(RustV0, Types) {
  expect_all({
      {"_RINvC1a1fbcdefE", "a::f::<bool, char, f64, str, f32>"},
      {"_RINvC1a1fnoijE", "a::f::<i128, u128, isize, usize>"},
      {"_RINvC1a1fvzpE", "a::f::<..., !, _>"},
      {"_RINvC1a1fTlEE", "a::f::<(i32,)>"},
      {"_RINvC1a1fTEE", "a::f::<()>"},
      {"_RINvC1a1fThtEE", "a::f::<(u8, u16)>"},
      {"_RINvC1a1fAhj4_E", "a::f::<[u8; 4]>"},
      {"_RINvC1a1fShE", "a::f::<[u8]>"},
      {"_RINvC1a1fPhOtE", "a::f::<*const u8, *mut u16>"},
      {"_RINvC1a1fRhQtRL_hE", "a::f::<&u8, &mut u16, &u8>"},
      {"_RINvC1a1fFhEhE", "a::f::<fn(u8) -> u8>"},
      {"_RINvC1a1fFUKCEuE", "a::f::<unsafe extern \"C\" fn()>"},
      {"_RINvC1a1fFK5win64EuE", "a::f::<extern \"win64\" fn()>"},
      {"_RINvC1a1fFK8sys_v_64EuE", "a::f::<extern \"sys-v-64\" fn()>"},
      {"_RINvC1a1fFKu3bgaEuE", REFUSED},  // an ABI name in Punycode
      {"_RINvC1a1fDNtC1a1TEL_E", "a::f::<dyn a::T>"},
      {"_RINvC1a1fDNtC1a1TNtC1a1UEL_E", "a::f::<dyn a::T + a::U>"},
      {"_RINvC1a1fDNtC1a1Tp4ItemtEL_E", "a::f::<dyn a::T<Item = u16>>"},
      {"_RINvC1a1fDINtC1a1ThEp4ItemtEL_E", "a::f::<dyn a::T<u8, Item = u16>>"},
      {"_RINvC1a1fDNtC1a1TE_E", REFUSED},  // the lifetime is required
      {"_RINvC1a1fBE", REFUSED},
  });
}

TEST(RustV0, Lifetimes) {
  expect_all({
      {"_RINvC1a1fFG_RL0_hEuE", "a::f::<for<'a> fn(&'a u8)>"},
      {"_RINvC1a1fFG0_RL0_hRL1_tEuE", "a::f::<for<'a, 'b> fn(&'b u8, &'a u16)>"},
      {"_RINvC1a1fDG_NtC1a1TEL_E", "a::f::<dyn for<'a> a::T>"},
      {"_RINvC1a1fL_E", "a::f::<'_>"},
  });
}

TEST(RustV0, Constants) {
  expect_all({
      {"_RINvC1a1fKb1_E", "a::f::<true>"},
      {"_RINvC1a1fKb0_E", "a::f::<false>"},
      {"_RINvC1a1fKb2_E", REFUSED},
      {"_RINvC1a1fKc78_E", "a::f::<'x'>"},
      {"_RINvC1a1fKca_E", "a::f::<'\\n'>"},
      {"_RINvC1a1fKc9_E", "a::f::<'\\t'>"},
      {"_RINvC1a1fKcd_E", "a::f::<'\\r'>"},
      {"_RINvC1a1fKce9_E", "a::f::<'\\u{e9}'>"},
      {"_RINvC1a1fKc20_E", "a::f::<'\\u{20}'>"},
      {"_RINvC1a1fKc123456789_E", REFUSED},  // more than 8 digits
      {"_RINvC1a1fKxn2a_E", "a::f::<-42>"},
      {"_RINvC1a1fKpE", "a::f::<_>"},
      {"_RINvC1a1fKj0_E", "a::f::<0>"},
      {"_RINvC1a1fKj_E", REFUSED},  // no digit
      {"_RINvC1a1fKjg_E", REFUSED},
      {"_RINvC1a1fKyffffffffffffffff_E", "a::f::<18446744073709551615>"},
      {"_RINvC1a1fKy123456789abcdef01_E", "a::f::<0x123456789abcdef01>"},  // 17 digits print raw
      {"_RINvC1a1fKfE", REFUSED},
  });
  EXPECT_EQ(rust("_RINvC1a1fKc78_KxnaKpE", DEMANGLE_VERBOSE_OUTPUT), REFUSED);
  EXPECT_EQ(rust("_RINvC1a1fKc78_Kxna_KpE", DEMANGLE_VERBOSE_OUTPUT), "a[0]::f::<'x': char, -10: i64, _>");
}

TEST(RustV0, Punycode) {
  expect_all({
      {"_RNvC1au5a_bga", "a::a\xc3\xa9"},                                  // a + U+00E9
      {"_RNvC1au9gre_6ka8l", "a::gr\xc3\xbc\xc3\x9f" "e"},                // grüße
      {"_RNvC1au6ldr85b", "a::\xe5\x90\x8d\xe5\x89\x8d"},                 // 名前
      {"_RNvC1au4abc_", REFUSED},                                          // '_' as the last byte
      {"_RNvC1au3a_B", REFUSED},                                           // not a Punycode digit
  });
}

// ---------------------------------------------------------------------------------------------------------------
// Hostile names

// Paths, types and constants nested deeper than a fixed depth are refused before they exhaust the stack.
TEST(RustHostile, NestingDepthIsBounded) {
  EXPECT_EQ(rust("_R" + repeat("Nv", 100000) + "C1a" + repeat("1b", 100000)), REFUSED);
  EXPECT_EQ(rust("_RINvC1a1f" + repeat("S", 100000) + "hE"), REFUSED);
  EXPECT_EQ(rust("_RINvC1a1f" + repeat("T", 100000) + repeat("E", 100000) + "E"), REFUSED);
  std::string moderate = rust("_R" + repeat("Nv", 100) + "C1a" + repeat("1b", 100));
  EXPECT_EQ(moderate.size(), 1 + 3 * 100u);
}

// A back reference must point strictly before itself; one at or after its own position is refused, and one
// whose target leads back to it again stops at the depth limit.
TEST(RustHostile, BackReferencesPointBackwards) {
  expect_all({
      {"_RNvB_1a", REFUSED},                   // target 0 leads to itself again and again
      {"_RNvB1_1a", REFUSED},                  // its own position
      {"_RNvB9_1a", REFUSED},                  // forwards
      {"_RINvC1a1fRhBE_E", REFUSED},           // a type back reference to a later position
      {"_RINvC1a1fThB8_EE", "a::f::<(u8, u8)>"},  // a proper one: position 9 of the symbol is 'h'
  });
}

// A lifetime index above the number of lifetimes bound around it names nothing.
TEST(RustHostile, LifetimeIndexWithinBoundDepth) {
  expect_all({
      {"_RINvC1a1fRL0_hE", REFUSED},            // index 1, nothing bound
      {"_RINvC1a1fFG_RL1_hEuE", REFUSED},       // index 2, one bound
      {"_RINvC1a1fDNtC1a1TEL0_E", REFUSED},     // after the trait bounds no binder is open
      {"_RINvC1a1fFG_RL0_hEuE", "a::f::<for<'a> fn(&'a u8)>"},
  });
  EXPECT_EQ(rust("_RINvC1a1fFGZZ_EuE"), REFUSED);  // 3845 lifetimes bound: more than the name could use
}

// Punycode deltas that overflow, and code points that are no characters (above U+10FFFF, surrogates).
TEST(RustHostile, PunycodeOverflowAndInvalidCodePoints) {
  expect_all({
      {"_RNvC1au10_9999999999", REFUSED},
      {"_RNvC1au16_99999999999999a", REFUSED},
      {"_RNvC1au5en32g", REFUSED},   // U+110000
      {"_RNvC1au4ib9b", REFUSED},    // U+D800
      {"_RNvC1au5dn32g", "a::\xf4\x8f\xbf\xbf"},  // U+10FFFF is the last one
  });
}

// Each element refers to the previous one twice through back references: the text doubles with every level.
std::string doubling_tuples(int levels) {
  std::string symbol = "INvC1a1fTThhE";  // the outer tuple opens at 8, the first element "Thh" is at 9
  std::size_t previous = 9;
  for (int level = 0; level < levels; ++level) {
    std::string digits;  // a position p is written as the base-62 number p - 1
    for (std::size_t value = previous - 1;; value /= 62) {
      digits.insert(0, 1, "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"[value % 62]);
      if (value < 62) break;
    }
    previous = symbol.size();
    symbol += "TB" + digits + "_B" + digits + "_E";
  }
  return "_R" + symbol + "EE";
}

TEST(RustHostile, ExponentialBackReferencesAreBounded) {
  EXPECT_EQ(rust(doubling_tuples(2)), "a::f::<((u8, u8), ((u8, u8), (u8, u8)), (((u8, u8), (u8, u8)), ((u8, u8), (u8, u8))))>");
  EXPECT_EQ(rust(doubling_tuples(40)), REFUSED);
}

TEST(RustHostile, CallbackPiecesAreTerminated) {
  std::string long_name = "_RNvC1a" + std::to_string(600) + std::string(600, 'x');
  std::vector<std::size_t> lengths;
  auto collect = [](const char* text, std::size_t length, void* data) {
    if (text[length] != '\0') length = 9999;
    static_cast<std::vector<std::size_t>*>(data)->push_back(length);
  };
  EXPECT_EQ(demangle_rust_callback(long_name.c_str(), DEMANGLE_NO_OPTIONS, collect, &lengths), 1);
  for (std::size_t n : lengths) EXPECT_LE(n, 255u);
}

}  // namespace
