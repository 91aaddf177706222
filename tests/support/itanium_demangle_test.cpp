// The Itanium C++ demangler: the node store, the parser's forms, the printer's declarators and expressions,
// the entry points, and the limits that keep hostile names harmless.
#include "support/itanium-demangle.h"

#include "tests/support/demangle-test-util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using demangletest::name_case;
using demangletest::REFUSED;
using demangletest::take;

std::string itanium(const char* mangled, demangle_flags options = DEMANGLE_WITH_PARAMETERS) {
  return take(demangle_itanium(mangled, options));
}

void expect_all(const std::vector<name_case>& rows, demangle_flags options = DEMANGLE_WITH_PARAMETERS) {
  for (const name_case& row : rows) EXPECT_EQ(itanium(row.mangled, options), row.expected) << row.mangled;
}

// A parse state over a caller's text with its own node store and substitution table.
struct scratch {
  std::string text;
  std::vector<demangle_node> nodes;
  std::vector<demangle_node*> substitutions;
  itanium_parse_state state{};

  explicit scratch(std::string t, demangle_flags options = DEMANGLE_NO_OPTIONS) : text(std::move(t)) {
    nodes.resize(2 * text.size() + 1);
    substitutions.resize(text.size() + 1);
    itanium_parse_state_init(text.c_str(), options, text.size(), &state);
    state.nodes = nodes.data();
    state.substitutions = substitutions.data();
    state.unresolved_state = 1;
  }
};

// ---------------------------------------------------------------------------------------------------------------
// Node store

TEST(ItaniumNodes, MakeNodeChecksTheChildrenItsKindNeeds) {
  scratch s("abcd");
  demangle_node* a = itanium_make_name(&s.state, "a", 1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(itanium_make_node(&s.state, DN_QUALIFIED_NAME, a, nullptr), nullptr);
  EXPECT_EQ(s.state.nodes_used, 1);  // a refused node takes no slot
  demangle_node* array = itanium_make_node(&s.state, DN_ARRAY_TYPE, nullptr, a);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->kind, DN_ARRAY_TYPE);
  EXPECT_EQ(itanium_make_node(&s.state, DN_NAME, a, a), nullptr);                  // own constructor only
  EXPECT_EQ(itanium_make_node(&s.state, static_cast<demangle_node_kind>(82), a, a), nullptr);
  EXPECT_NE(itanium_make_node(&s.state, DN_FUNCTION_TYPE, nullptr, nullptr), nullptr);  // filled in later
}

TEST(ItaniumNodes, EmptyNameUsesItsSlot) {
  scratch s("abcd");
  EXPECT_EQ(itanium_make_name(&s.state, "x", 0), nullptr);
  demangle_node* next = itanium_make_name(&s.state, "x", 1);
  EXPECT_EQ(next, &s.nodes[1]);
}

TEST(ItaniumNodes, StoreHoldsTwiceTheTextLength) {
  scratch s("abc");  // room for 6 nodes
  for (int i = 0; i < 6; ++i) EXPECT_NE(itanium_make_name(&s.state, "n", 1), nullptr) << i;
  EXPECT_EQ(itanium_make_name(&s.state, "n", 1), nullptr);
  EXPECT_EQ(s.state.substitution_capacity, 3);
}

TEST(ItaniumNodes, SettersRefuseInvalidArguments) {
  demangle_node name{};
  ASSERT_EQ(dnode_set_name(&name, "A", 1), 1);
  demangle_node node{};
  node.kind = DN_VTABLE;
  EXPECT_EQ(dnode_set_ctor(&node, 6, &name), 0);
  EXPECT_EQ(dnode_set_ctor(&node, 0, &name), 0);
  EXPECT_EQ(node.kind, DN_VTABLE);
  EXPECT_EQ(dnode_set_ctor(&node, 2, &name), 1);
  EXPECT_EQ(node.kind, DN_CTOR);
  EXPECT_EQ(dnode_set_dtor(&node, 3, nullptr), 0);
  EXPECT_EQ(dnode_set_name(&node, nullptr, 1), 0);
  EXPECT_EQ(dnode_set_name(&node, "x", 0), 0);
  EXPECT_EQ(dnode_set_extended_operator(&node, -1, &name), 0);
  EXPECT_EQ(dnode_set_extended_operator(&node, 2, &name), 1);
}

// ---------------------------------------------------------------------------------------------------------------
// Parsing: encodings, names and special names

TEST(ItaniumParse, EncodingsAndNames) {
  expect_all({
      {"_Z1fv", "f()"},
      {"_Z1fvv", "f(void, void)"},  // only a lone void is the empty list
      {"_Z1fvX", REFUSED},          // the whole name must be read
      {"_ZN12_GLOBAL__N_11fEv", "(anonymous namespace)::f()"},
      {"_ZNSt6vectorIiEC1Ev", "std::vector<int>::vector()"},
      {"_ZNSsC1Ev", "std::basic_string<char, std::char_traits<char>, std::allocator<char> >::basic_string()"},
      {"_ZNSdD0Ev", "std::basic_iostream<char, std::char_traits<char> >::~basic_iostream()"},
      {"_ZN1AD3Ev", REFUSED},  // no destructor kind 3
      {"_ZN1A1fIiEEvT_", "void A::f<int>(int)"},
      {"_ZNK1AIiE1fIdEEvT_", "void A<int>::f<double>(double) const"},
      {"_ZN1A1BIiEC1Ev", "A::B<int>::B()"},
      {"_ZN1AC1ERKS_", "A::A(A const&)"},
      {"_ZN1A1fB5cxx11Ev", "A::f[abi:cxx11]()"},
      {"_ZSt4cout", "std::cout"},
      {"_Z1f1AS_", "f(A, A)"},
      {"_Z1f1AS0_", REFUSED},  // only one substitution exists
      {"_Z1fISZZZZZZZ_EEvv", REFUSED},
      {"_ZZ1fvEN1A1gEv", "f()::A::g()"},
      {"_ZZ1fvE1x_0", "f()::x"},
      {"_ZZ1fvEs", "f()::string literal"},
      {"_ZZ1fvEd_NKUlvE_clEv", "f()::{default arg#1}::{lambda()#1}::operator()() const"},
      {"_ZZN1A1fEvENK1B1gEv", "A::f()::B::g() const"},
      {"_ZZ4mainENKUliE_clEi", "main::{lambda(int)#1}::operator()(int) const"},
      {"_ZN1AUt_E", "A::{unnamed type#1}"},
      // An inheriting constructor is its own class's constructor, whatever the base class is called.
      {"_ZN1BCI21AEi", "B::B(int)"},
  });
  EXPECT_EQ(itanium("_Z1fv", DEMANGLE_NO_OPTIONS), "f");
  EXPECT_EQ(itanium("_Z1fvX", DEMANGLE_NO_OPTIONS), "f");
  EXPECT_EQ(itanium("_ZNK1A1fEv", DEMANGLE_NO_OPTIONS), "A::f");
}

TEST(ItaniumParse, CloneSuffixes) {
  expect_all({
      {"_Z1fv.cold", "f() [clone .cold]"},
      {"_Z1fv.constprop.0", "f() [clone .constprop.0]"},
      {"_Z1fv.123", "f() [clone .123]"},
      {"_Z1fv.isra.0.cold", "f() [clone .isra.0] [clone .cold]"},
      {"_Z1fv.Cold", REFUSED},
  });
  EXPECT_EQ(itanium("_Z1fv.cold", DEMANGLE_NO_OPTIONS), "f");
}

TEST(ItaniumParse, SpecialNames) {
  expect_all({
      {"_ZTV1A", "vtable for A"},
      {"_ZTT1A", "VTT for A"},
      {"_ZTI1A", "typeinfo for A"},
      {"_ZTS1A", "typeinfo name for A"},
      {"_ZTC1B8_1A", "construction vtable for A-in-B"},
      {"_ZTC1Bn8_1A", REFUSED},
      {"_ZThn8_N1B1fEv", "non-virtual thunk to B::f()"},
      {"_ZTv0_n24_N1B1fEv", "virtual thunk to B::f()"},
      {"_ZTch0_h16_N1B1fEv", "covariant return thunk to B::f()"},
      {"_ZGVZ4mainE1x", "guard variable for main::x"},
      {"_ZTH1x", "TLS init function for x"},
      {"_ZTW1x", "TLS wrapper function for x"},
      {"_ZGTt1fv", "transaction clone for f()"},
      {"_ZGTn1fv", "non-transaction clone for f()"},
      {"_ZGA1fv", "hidden alias for f()"},
      {"_ZTA1aILi1EE", "template parameter object for a<1>"},
      {"_ZGR1x", "reference temporary #0 for x"},
      {"_ZGR1x_", REFUSED},  // the '_' is no part of the number and stays unread
      {"_ZTX1A", REFUSED},
  });
  EXPECT_EQ(itanium("_ZGR1x_", DEMANGLE_NO_OPTIONS), "reference temporary #0 for x");
}

TEST(ItaniumParse, JavaResource) {
  EXPECT_EQ(itanium("_ZGr11_a$Sb$_c$$d", DEMANGLE_WITH_PARAMETERS), "java resource a/b.c$d");
  EXPECT_EQ(itanium("_ZGr1_a", DEMANGLE_WITH_PARAMETERS), REFUSED);
  EXPECT_EQ(itanium("_ZGr5_a$x", DEMANGLE_WITH_PARAMETERS), REFUSED);
}

TEST(ItaniumParse, OperatorsAndConversions) {
  expect_all({
      {"_ZN1AcviEv", "A::operator int()"},
      {"_ZN1AcvT_IiEEv", "A::operator int<int>()"},
      {"_ZN3FoocvPFivEEv", "Foo::operator int (*)()()"},
      {"_ZN1AplERKS_", "A::operator+(A const&)"},
      {"_ZN1AnwEm", "A::operator new(unsigned long)"},
      {"_ZN1AdaEPv", "A::operator delete[](void*)"},
      {"_ZN1AixEi", "A::operator[](int)"},
      {"_ZNK3FooclEv", "Foo::operator()() const"},
      {"_Zli2_xPKc", "operator\"\" _x(char const*)"},
      {"_ZltI1AEbRKT_S3_", "bool operator< <A>(A const&, A const&)"},
      {"_ZN1Av33fooEv", "A::operator foo()"},
      {"_ZN1AzzEv", REFUSED},
  });
}

// A class without a name of its own (an unnamed type, a closure) names its constructors and destructors after
// itself, not after the last source name read before it.
TEST(ItaniumParse, ConstructorsOfUnnamedTypesAndClosuresTakeTheirOwnName) {
  expect_all({
      {"_ZN1AUt_D1Ev", "A::{unnamed type#1}::~{unnamed type#1}()"},
      {"_ZN1AUt0_C2Ev", "A::{unnamed type#2}::{unnamed type#2}()"},
      {"_ZN1AUt_B3tagD1Ev", "A::{unnamed type#1}[abi:tag]::~{unnamed type#1}()"},
      {"_ZZ1fvENUlvE_D2Ev", "f()::{lambda()#1}::~{lambda()#1}()"},
      {"_ZZ1fvENUl1BE_C2EOS0_", "f()::{lambda(B)#1}::{lambda(B)#1}({lambda(B)#1}&&)"},
      {"_ZN1A1BUt_1CC1Ev", "A::B::{unnamed type#1}::C::C()"},  // a named class inside keeps its own name
  });
}

// A conversion operator template whose target is a template of the operator's own parameters.
TEST(ItaniumParse, TemplatedConversionToATemplateType) {
  expect_all({
      {"_ZN1AcvNS_IT_EEIiEEv", "A::operator A<int><int>()"},
      {"_ZNK7testing8internal10ValueArrayIJbbEEcvNS0_14ParamGeneratorIT_EEIbEEv",
       "testing::internal::ValueArray<bool, bool>::operator testing::internal::ParamGenerator<bool><bool>() const"},
      {"_ZN1AcvT_IiEEv", "A::operator int<int>()"},  // the arguments belong to the operator, not to T
  });
}

// The parameters of a generic lambda are its own auto parameters, packs among them.
TEST(ItaniumParse, GenericLambdaWithAParameterPack) {
  expect_all({
      {"_ZN1XIZ1fvEUlDpT_E_E1gEv", "X<f()::{lambda(auto:1...)#1}>::g()"},
      {"_ZN1XIZ1fvEUlDpRT_E_E1gEv", "X<f()::{lambda(auto:1&...)#1}>::g()"},
      {"_ZN1XIZ1fvEUliDpOT_E_E1gEv", "X<f()::{lambda(int, auto:1&&...)#1}>::g()"},
  });
}

// A template parameter that a substitution repeats stands in the scopes of nested templates: clang++ mangles
// the closure of a generic lambda in h, handed to g, which hands a closure of its own to f, with one T_ for the
// lambda's own auto:1, g's parameter and f's parameter. It prints in each of these scopes.
TEST(ItaniumParse, TemplateParameterSharedByNestedTemplatesPrintsInEachScope) {
  expect_all({
      {"_Z1fIZ1gIZ1hvEUlOT_E_EvS2_EUlvE_EvS1_",
       "void f<void g<h()::{lambda(auto:1&&)#1}>(h()::{lambda(auto:1&&)#1}&&)::{lambda()#1}>"
       "(void g<h()::{lambda(auto:1&&)#1}>(h()::{lambda(auto:1&&)#1}&&)::{lambda()#1})"},
      {"_ZZ1fIZ1gIZ1hvEUlOT_E_EvS2_EUlvE_EvS1_ENUlvE_D2Ev",  // a closure's destructor in f
       "f<void g<h()::{lambda(auto:1&&)#1}>(h()::{lambda(auto:1&&)#1}&&)::{lambda()#1}>"
       "(void g<h()::{lambda(auto:1&&)#1}>(h()::{lambda(auto:1&&)#1}&&)::{lambda()#1})::{lambda()#1}::~{lambda()#1}()"},
  });
}

// The function a local entity belongs to prints without its return type only where the local entity is what
// the name names. A closure or local class named in template arguments or in a function's types is a type
// there, printed with the whole signature of its function, return type included.
TEST(ItaniumParse, LocalEntitiesNamedAsTypesKeepTheirFunctionsReturnType) {
  expect_all({
      {"_ZN1XIZ1fIiEvvEUlvE_E1gEv", "X<void f<int>()::{lambda()#1}>::g()"},
      {"_Z1fIZ1gIiEvvEUlvE_EvT_", "void f<void g<int>()::{lambda()#1}>(void g<int>()::{lambda()#1})"},
      {"_ZZ1fIZ1gIiEvvEUlvE_EvT_ENUlvE_D2Ev",
       "f<void g<int>()::{lambda()#1}>(void g<int>()::{lambda()#1})::{lambda()#1}::~{lambda()#1}()"},
      {"_Z1gZ1fIiEvvE1S", "g(void f<int>()::S)"},
      {"_Z1gIXadL_ZZ1fIiEvvE1xEEEvv", "void g<&(void f<int>()::x)>()"},
      {"_ZN1XIZZ1fIiEvvENKUlT_E_clIiEEDaS1_EUlvE_E1gEv",  // a generic lambda's operator() keeps its auto
       "X<auto void f<int>()::{lambda(auto:1)#1}::operator()<int>(int) const::{lambda()#1}>::g()"},
      // The name's own scopes and the operands of special names print without it.
      {"_ZZ1fIiEvvENKUlvE_clEv", "f<int>()::{lambda()#1}::operator()() const"},
      {"_ZZZ1fIiEvvENKUlvE_clEvE1x", "f<int>()::{lambda()#1}::operator()() const::x"},
      {"_ZGVZ1fIiEvvE1x", "guard variable for f<int>()::x"},
      {"_ZTVZ1fIiEvvE1S", "vtable for f<int>()::S"},
  });
}

// Real names of deep templates, with their texts, from tests/support/demangle/deep-templates.txt: comment
// lines, then each name followed by its text.
TEST(ItaniumParse, DeepTemplatesOfRealLibraries) {
  std::ifstream in(std::string(DEMANGLE_FIXTURE_DIR) + "/deep-templates.txt");
  ASSERT_TRUE(in.good());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  ASSERT_EQ(lines.size(), 6u);
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2) EXPECT_EQ(itanium(lines[i].c_str()), lines[i + 1]) << lines[i];
}

// ---------------------------------------------------------------------------------------------------------------
// Parsing and printing types

TEST(ItaniumTypes, BuiltinsQualifiersAndVendorTypes) {
  expect_all({
      {"_Z1fPKc", "f(char const*)"},
      {"_Z1fPVKi", "f(int const volatile*)"},
      {"_Z1fPrKi", "f(int const restrict*)"},
      {"_Z1fCd", "f(double _Complex)"},
      {"_Z1fGd", "f(double _Imaginary)"},
      {"_Z1fU3fooi", "f(int foo)"},
      {"_Z1fu3fooi", "f(foo, int)"},
      {"_Z1fDFi16_s", "f(_Fract, short)"},
      {"_Z1fDa", "f(auto)"},
      {"_Z1fDc", "f(decltype(auto))"},
      {"_Z1fDn", "f(decltype(nullptr))"},
      {"_Z1fDsDiDu", "f(char16_t, char32_t, char8_t)"},
      {"_Z1fDhDfDdDe", "f(half, decimal32, decimal64, decimal128)"},
      {"_Z1fnogzw", "f(__int128, unsigned __int128, __float128, ..., wchar_t)"},
      {"_Z1fSaIcE", "f(std::allocator<char>)"},
      {"_Z1fSsSiSoSd", "f(std::string, std::istream, std::ostream, std::iostream)"},
      {"_Z1fk", REFUSED},
      {"_Z1fDq", REFUSED},
  });
  EXPECT_EQ(itanium("_Z1fSs", DEMANGLE_WITH_PARAMETERS | DEMANGLE_VERBOSE_OUTPUT),
            "f(std::basic_string<char, std::char_traits<char>, std::allocator<char> >)");
}

TEST(ItaniumTypes, Declarators) {
  expect_all({
      {"_Z1fRA10_i", "f(int (&) [10])"},
      {"_Z1fPA3_i", "f(int (*) [3])"},
      {"_Z1fRKA3_i", "f(int const (&) [3])"},
      {"_Z1fA2_A3_i", "f(int [2][3])"},
      {"_Z1fPFviE", "f(void (*)(int))"},
      {"_Z1fPFPFivEvE", "f(int (*(*)())())"},
      {"_Z1fKPFvvE", "f(void (* const)())"},
      {"_Z1fRFvvE", "f(void (&)())"},
      {"_Z1fOFvvE", "f(void (&&)())"},
      {"_Z1fM1AFivE", "f(int (A::*)())"},
      {"_Z1fM1AKFivE", "f(int (A::*)() const)"},
      {"_Z1fM1AFvvRE", "f(void (A::*)() &)"},
      {"_Z1fM1AKFvvOE", "f(void (A::*)() const &&)"},
      {"_Z1fM1Ai", "f(int A::*)"},
      {"_Z1fPDoFvvE", "f(void (*)() noexcept)"},
      {"_Z1fPDOLb1EEFvvE", "f(void (*)() noexcept(true))"},
      {"_Z1fPDwiEFvvE", "f(void (*)() throw(int))"},
      {"_Z1fPDxFvvE", "f(void (*)() transaction_safe)"},
      {"_Z1fDv4_f", "f(float __vector(4))"},
      {"_Z1fDv_Li4E_f", "f(float __vector(4))"},
      {"_ZNK1A1fEv", "A::f() const"},
      {"_ZNR1A1fEv", "A::f() &"},
      {"_ZNO1A1fEv", "A::f() &&"},
  });
}

TEST(ItaniumTypes, ReferencesCollapseThroughTemplateArguments) {
  expect_all({
      {"_Z1fIRiEvOT_", "void f<int&>(int&)"},
      {"_Z1fIOiEvOT_", "void f<int&&>(int&&)"},
      {"_Z1fIRiEvRT_", "void f<int&>(int&)"},
      {"_Z1fIOiEvRT_", "void f<int&&>(int&)"},
  });
}

TEST(ItaniumTypes, TemplatesAndPacks) {
  expect_all({
      {"_Z1fI1AI1BIiEEEvv", "void f<A<B<int> > >()"},  // never ">>"
      {"_Z1fIiJEEvv", "void f<int>()"},                 // an empty trailing pack leaves no ", "
      {"_Z1fIJidEEvDpT_", "void f<int, double>(int, double)"},
      {"_Z1fIJEEvDpT_", "void f<>()"},
      {"_Z1fIiEvPFT_vE", "void f<int>(int (*)())"},
      {"_ZN1AIiE1BIdE1fEv", "A<int>::B<double>::f()"},
      {"_Z1fILZ1gvEEvv", "void f<g()>()"},
      {"_Z1fIL_Z1gvEEvv", "void f<g()>()"},
      {"_Z1fIT_EvT_", REFUSED},  // a template argument that is itself: printed inside itself twice
      {"_Z1fIiEvT0_", REFUSED},  // no second argument
  });
}

TEST(ItaniumTypes, EmptyPacksLeaveNoSeparator) {
  expect_all({
      {"_Z1fIJEiEvv", "void f<int>()"},
      {"_Z1fIiJEiEvv", "void f<int, int>()"},
      {"_Z1fIJEJEEvv", "void f<>()"},
      {"_Z1fIJEJEiEvv", "void f<int>()"},
      {"_Z1fIJEEvDpT_i", "void f<>(int)"},
  });
}

TEST(ItaniumTypes, Literals) {
  expect_all({
      {"_Z1fILi0EEvv", "void f<0>()"},
      {"_Z1fILiEEvv", REFUSED},
      {"_Z1fILDnEEvv", "void f<decltype(nullptr)>()"},
      {"_Z1fILm5EEvv", "void f<5ul>()"},
      {"_Z1fILin5EEvv", "void f<-5>()"},
      {"_Z1fILj5ELl5ELx5ELy5EEvv", "void f<5u, 5l, 5ll, 5ull>()"},
      {"_Z1fILb0ELb1ELb2EEvv", "void f<false, true, (bool)2>()"},
      {"_Z1fILd3ff0000000000000EEvv", "void f<(double)[3ff0000000000000]>()"},
      {"_Z1fILc97EEvv", "void f<(char)97>()"},
      {"_Z1fIXgtLi1ELi2EEEvv", "void f<((1)>(2))>()"},  // the '>' must not close the argument list
  });
}

TEST(ItaniumTypes, Expressions) {
  expect_all({
      {"_Z1fIiEDTcl1gfp_EET_", "decltype (g({parm#1})) f<int>(int)"},
      {"_Z1fIiEDTdtfp_1xET_", "decltype ({parm#1}.x) f<int>(int)"},
      {"_Z1fIiEDTptfp_1xET_", "decltype ({parm#1}->x) f<int>(int)"},
      {"_Z1fIiEDTppfp_ET_", "decltype ({parm#1}++) f<int>(int)"},
      {"_Z1fIiEDTpp_fp_ET_", "decltype (++{parm#1}) f<int>(int)"},
      {"_Z1fIiEDTixfp_Li0EET_", "decltype ({parm#1}[0]) f<int>(int)"},
      {"_Z1fIiEDTqufp_Li1ELi2EET_", "decltype ({parm#1}?(1) : (2)) f<int>(int)"},
      {"_Z1fIiEDTnw_T_EET_", "decltype (new int) f<int>(int)"},
      {"_Z1fIiEDTnw_T_piLi1EEET_", "decltype (new int(1)) f<int>(int)"},
      {"_Z1fIiEDTnwfp__T_EET_", "decltype (new ({parm#1}) int) f<int>(int)"},
      {"_Z1fIiEDTgsnw_T_EET_", "decltype (::new int) f<int>(int)"},
      {"_Z1fIiEDTcvT_fp_ET_", "decltype ((int){parm#1}) f<int>(int)"},
      {"_Z1fIiEDTcvT__fp_EET_", "decltype ((int)({parm#1})) f<int>(int)"},
      {"_Z1fIiEDTscT_fp_ET_", "decltype (static_cast<int>({parm#1})) f<int>(int)"},
      {"_Z1fIiEDTstT_ET_", "decltype (sizeof (int)) f<int>(int)"},
      {"_Z1fIiEDTszfp_ET_", "decltype (sizeof {parm#1}) f<int>(int)"},
      {"_Z1fIiEDTtlT_Li1EEET_", "decltype (int{1}) f<int>(int)"},
      {"_Z1fIiEDTilLi1ELi2EEET_", "decltype ({1, 2}) f<int>(int)"},
      {"_Z1fIiEDTsrT_1xET_", "decltype (int::x) f<int>(int)"},
      {"_Z1fIiEDTsr1A1xET_", "decltype (A::x) f<int>(int)"},  // prefix reading, then the retry
      {"_Z1fIiEDTadsrT_1xET_", "decltype (&int::x) f<int>(int)"},
      {"_Z1fIiEDTtwfp_ET_", "decltype (throw {parm#1}) f<int>(int)"},
      {"_Z1fIiEDTtrET_", "decltype (throw) f<int>(int)"},
      {"_Z1fIiEDTdi1xLi1EET_", "decltype (.x=(1)) f<int>(int)"},
      {"_Z1fIXadL_Z1gvEEEvv", "void f<&(g())>()"},
      {"_Z1gIJiiEEDTsZT_Ev", "decltype (2) g<int, int>()"},
      {"_Z1hIJiiEEDTflplT_Ev", "decltype ((...+(int, int))) h<int, int>()"},
      {"_Z1hIJiiEEDTfrplT_Ev", "decltype (((int, int)+...)) h<int, int>()"},
      {"_Z1hIJiiEEDTfLplLi0ET_Ev", "decltype (((0)+...+(int, int))) h<int, int>()"},
      {"_Z1fIiEDTplfp_fp2147483646_ET_", REFUSED},  // parameter number n + 2 beyond the int range
  });
}

// A type inside an expression is a declarator of its own: the name and the modifiers of the enclosing one stay
// outside it.
TEST(ItaniumTypes, TypesInsideExpressionsKeepOutOfTheEnclosingDeclarator) {
  expect_all({
      {"_Z1fIiEDTstA4_T_Ev", "decltype (sizeof (int [4])) f<int>()"},
      {"_Z1fIiEDTstFT_vEEv", "decltype (sizeof (int ())) f<int>()"},
      {"_Z1fIiEDTstPFT_vEEv", "decltype (sizeof (int (*)())) f<int>()"},
      {"_Z1fIiEDTszstA4_T_Ev", "decltype (sizeof (sizeof (int [4]))) f<int>()"},
      {"_Z1fIiEvPDTstA4_T_E", "void f<int>(decltype (sizeof (int [4]))*)"},
      {"_Z1fIiEvDv_stA4_T__f", "void f<int>(float __vector(sizeof (int [4])))"},
      {"_Z1fIiEvRAstA4_T__i", "void f<int>(int (&) [sizeof (int [4])])"},
  });
}

// new with "pi" or a braced list has an initializer, which must parse like any other operand.
TEST(ItaniumTypes, NewWithAnInitializerThatDoesNotParseIsRefused) {
  expect_all({
      {"_Z1fIiEDTnw_ipiLEv", REFUSED},
      {"_Z1fIiEDTna_ipiLEv", REFUSED},
      {"_Z1fIiEDTnw_iilLEEv", REFUSED},
      {"_Z1fIiEDTnw_ipiLi1EEEv", "decltype (new int(1)) f<int>()"},
      {"_Z1fIiEDTnw_ipiEEv", "decltype (new int()) f<int>()"},
  });
}

TEST(ItaniumTypes, ArrayNewPrintsAsArrayNew) {
  expect_all({
      {"_Z1fIiEDTna_T_EEv", "decltype (new[] int) f<int>()"},
      {"_Z1fIiEDTgsna_T_EEv", "decltype (::new[] int) f<int>()"},
      {"_Z1fIiEDTna_T_piLi4EEEv", "decltype (new[] int(4)) f<int>()"},
  });
}

// at is alignof of a type: its operand is a type, a candidate for substitution like any other; az takes an
// expression.
TEST(ItaniumTypes, AlignofOfATypeReadsAType) {
  expect_all({
      {"_Z1fIiEvDTatT_ES0_", "void f<int>(decltype (alignof (int)), int)"},
      {"_Z1fIiEvDTatPT_E", "void f<int>(decltype (alignof (int*)))"},
      {"_Z1fIiEDTatA4_T_Ev", "decltype (alignof (int [4])) f<int>()"},
      {"_Z1fIiEDTazfp_ET_", "decltype (alignof {parm#1}) f<int>(int)"},
  });
}

// sizeof... of a template parameter pack is its length; of a function parameter pack it stays an expression.
TEST(ItaniumTypes, SizeofPackOfAFunctionParameterPack) {
  expect_all({
      {"_Z1fIJiiEEDTsZfp_EDpT_", "decltype (sizeof...({parm#1})) f<int, int>(int, int)"},
      {"_Z1gIJiiEEDTsZT_Ev", "decltype (2) g<int, int>()"},
      {"_Z1gIJEEDTsZT_Ev", "decltype (0) g<>()"},
  });
}

// ---------------------------------------------------------------------------------------------------------------
// Entry points

TEST(ItaniumEntry, FormsOfInput) {
  EXPECT_EQ(itanium("_GLOBAL__I__Z1fv"), "global constructors keyed to f()");
  EXPECT_EQ(itanium("_GLOBAL__I__Z1fv", DEMANGLE_NO_OPTIONS), "global constructors keyed to f()");
  EXPECT_EQ(itanium("_GLOBAL__D_foo"), "global destructors keyed to foo");
  EXPECT_EQ(itanium("_GLOBAL__I_"), REFUSED);
  EXPECT_EQ(itanium("_GLOBAL__sub_I_a.cpp"), REFUSED);
  EXPECT_EQ(itanium("i"), REFUSED);
  EXPECT_EQ(itanium("i", DEMANGLE_ACCEPT_TYPES), "int");
  EXPECT_EQ(itanium("Pc", DEMANGLE_ACCEPT_TYPES), "char*");
}

TEST(ItaniumEntry, LengthLimit) {
  // "_Z" + "1018" + 1018 letters is 1024 bytes.
  std::string longest = "_Z1018" + demangletest::letters(1018);
  std::string over = "_Z1019" + demangletest::letters(1019);
  ASSERT_EQ(longest.size(), 1024u);
  EXPECT_EQ(itanium(longest.c_str()), demangletest::letters(1018));
  EXPECT_EQ(itanium(over.c_str()), REFUSED);
  EXPECT_EQ(itanium(over.c_str(), DEMANGLE_WITH_PARAMETERS | DEMANGLE_UNLIMITED_LENGTH),
            demangletest::letters(1019));
}

TEST(ItaniumEntry, JavaForms) {
  EXPECT_EQ(take(demangle_java("_Z1fIiEvT_")), "f<int>(int)void");  // return type after the parameters
  EXPECT_EQ(take(demangle_java("_Z1fPi")), "f(int)");                // no pointer stars
  EXPECT_EQ(take(demangle_java("_Z1fP6JArrayIiE")), "f(int[])");
  EXPECT_EQ(take(demangle_java("_ZN4java4lang6Object8toStringEv")), "java.lang.Object.toString()");
  EXPECT_EQ(take(demangle_java("_Z1fb")), "f(boolean)");
  EXPECT_EQ(take(demangle_java("_ZN1a8b__U41_cEv")), "a.bAc()");  // __U41_ is 'A'
}

TEST(ItaniumEntry, ReturnTypeOptions) {
  EXPECT_EQ(itanium("_Z1fIiEvT_", DEMANGLE_WITH_PARAMETERS | DEMANGLE_OMIT_RETURN_TYPE), "f<int>(int)");
  EXPECT_EQ(itanium("_Z1fIiEvT_", DEMANGLE_WITH_PARAMETERS | DEMANGLE_RETURN_TYPE_AFTER), "f<int>(int)void");
}

struct pieces {
  std::vector<std::size_t> lengths;
  std::string text;
  bool terminated = true;
};

void collect(const char* text, std::size_t length, void* data) {
  auto* p = static_cast<pieces*>(data);
  p->lengths.push_back(length);
  p->text.append(text, length);
  if (text[length] != '\0') p->terminated = false;
}

TEST(ItaniumEntry, CallbackReceivesPiecesOfAtMost255Bytes) {
  // The buffer is handed on when a 256th byte would not fit; the final piece follows, also when it is empty.
  const std::pair<std::size_t, std::vector<std::size_t>> rows[] = {
      {1, {1}}, {255, {255}}, {256, {255, 1}}, {510, {255, 255}}, {600, {255, 255, 90}},
  };
  for (const auto& [n, expected] : rows) {
    std::string name = "_Z" + std::to_string(n) + demangletest::letters(n);
    pieces p;
    ASSERT_TRUE(demangle_itanium_callback(name.c_str(), DEMANGLE_NO_OPTIONS, collect, &p));
    EXPECT_EQ(p.text, demangletest::letters(n));
    EXPECT_TRUE(p.terminated);
    EXPECT_EQ(p.lengths, expected) << n;
  }
  pieces empty_pack;  // a list whose last element prints nothing takes its ", " back
  ASSERT_TRUE(demangle_itanium_callback("_Z1fIiJEEvv", DEMANGLE_WITH_PARAMETERS, collect, &empty_pack));
  EXPECT_EQ(empty_pack.text, "void f<int>()");
  pieces none;
  EXPECT_FALSE(demangle_itanium_callback("_Z1fvX", DEMANGLE_WITH_PARAMETERS, collect, &none));
  EXPECT_TRUE(none.lengths.empty());  // no callback for a name that did not parse
}

TEST(ItaniumEntry, PrintToString) {
  scratch s("_Z1fPKc", DEMANGLE_WITH_PARAMETERS);
  demangle_node* tree = itanium_parse_mangled_name(&s.state, true);
  ASSERT_NE(tree, nullptr);
  std::size_t capacity = 99;
  EXPECT_EQ(take(itanium_print_to_string(DEMANGLE_WITH_PARAMETERS, tree, 5, &capacity)), "f(char const*)");
  EXPECT_EQ(capacity, 16u);  // 8 from the estimate of 5, doubled once
  EXPECT_EQ(itanium_print_to_string(DEMANGLE_WITH_PARAMETERS, tree, SIZE_MAX, &capacity), nullptr);
  EXPECT_EQ(capacity, 1u);  // no buffer that large
  EXPECT_EQ(itanium_print_to_string(DEMANGLE_WITH_PARAMETERS, nullptr, 0, &capacity), nullptr);
  EXPECT_EQ(capacity, 0u);  // a print failure
}

TEST(ItaniumEntry, ConstructorAndDestructorKinds) {
  EXPECT_EQ(itanium_ctor_kind("_ZN1AC2Ev"), 2);
  EXPECT_EQ(itanium_dtor_kind("_ZN1AC2Ev"), 0);
  EXPECT_EQ(itanium_dtor_kind("_ZN1AD0Ev"), 1);
  EXPECT_EQ(itanium_dtor_kind("_ZN1AD5Ev"), 5);
  EXPECT_EQ(itanium_ctor_kind("_ZN1AIiEC1IdEET_"), 1);  // through the template
  EXPECT_EQ(itanium_ctor_kind("_ZZ1fvEN1AC1Ev"), 1);    // through the local name
  EXPECT_EQ(itanium_ctor_kind("_ZN1A1fEv"), 0);
  int ctor = 7;
  int dtor = 7;
  EXPECT_FALSE(itanium_ctor_dtor_kind("_Z1fv", &ctor, &dtor));
  EXPECT_EQ(ctor, 0);
  EXPECT_EQ(dtor, 0);
  EXPECT_TRUE(itanium_ctor_dtor_kind("_ZN1AD2Ev", &ctor, &dtor));
  EXPECT_EQ(dtor, 3);
}

// ---------------------------------------------------------------------------------------------------------------
// Hostile names

std::string repeat(const std::string& piece, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += piece;
  return s;
}

// A number that does not fit the int range fails the parse: it must not read as -1 (which T<n>_ would turn
// into T_, the first parameter), nor wrap around.
TEST(ItaniumHostile, OverflowingNumbersFail) {
  expect_all({
      {"_Z1fIiEvT2147483648_", REFUSED},
      {"_Z1fIiEvT2147483647_", REFUSED},  // index n + 1 beyond the range
      {"_Z1fIiEvT4294967295_", REFUSED},
      {"_Z1fIiEvT99999999999999999999_", REFUSED},
      {"_Z4294967297a", REFUSED},
      {"_Z2147483648a", REFUSED},
      {"_ZN1AUt2147483647_E", REFUSED},
      {"_Z1fIiEvT0_", REFUSED},
      {"_ZTv0_n99999999999_N1B1fEv", REFUSED},
  });
}

// Trees that reach a node through itself in one and the same scope are refused, here a member pointer whose
// class is a member pointer to an array, which its own modifiers print again and again.
TEST(ItaniumHostile, NodesReachedThroughThemselvesAreRefused) {
  EXPECT_EQ(itanium("_Z1yMMA_acc"), REFUSED);
}

// Deeply nested names: a recursion cap applies where no length limit bounds the nesting.
TEST(ItaniumHostile, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  const demangle_flags unlimited = DEMANGLE_WITH_PARAMETERS | DEMANGLE_UNLIMITED_LENGTH;
  const std::size_t n = 50000;
  const std::string deep[] = {
      "_Z1f" + repeat("PF", n) + "v" + repeat("vE", n),          // function types
      "_Z1fI" + repeat("I", n) + repeat("E", n) + "Evv",         // argument packs
      "_Z" + repeat("Z", n) + "1fv" + repeat("E1x", n),          // local names
      "_Z1fIX" + repeat("ng", n) + "Li0EEEvv",                   // expressions
      "_Z1f" + repeat("A1_", n) + "i",                           // arrays
  };
  for (const std::string& name : deep) {
    EXPECT_EQ(itanium(name.c_str(), unlimited), REFUSED) << name.substr(0, 12);
    EXPECT_EQ(itanium_ctor_kind(name.c_str()), 0);
  }
  // Moderate nesting still demangles.
  EXPECT_EQ(itanium(("_Z1fIX" + repeat("ng", 100) + "Li0EEEvv").c_str(), unlimited).substr(0, 12), "void f<-(-(-");
}

// 2100 function types nested in one another exceed the limit of 2048 open ones, unless the length limit is
// lifted (only then can such a name be given at all).
TEST(ItaniumHostile, FunctionTypeNesting) {
  std::string type = repeat("PF", 2100) + "v" + repeat("vE", 2100);
  scratch limited(type, DEMANGLE_NO_OPTIONS);
  EXPECT_EQ(itanium_parse_type(&limited.state), nullptr);
  scratch unlimited(type, DEMANGLE_UNLIMITED_LENGTH);
  EXPECT_NE(itanium_parse_type(&unlimited.state), nullptr);
  scratch shallow(repeat("PF", 2000) + "v" + repeat("vE", 2000), DEMANGLE_NO_OPTIONS);
  EXPECT_NE(itanium_parse_type(&shallow.state), nullptr);
}

// The node store and substitution table of a long name live on the heap: 100 000 bytes need 200 000 nodes.
TEST(ItaniumHostile, LongNamesUseHeapStorage) {
  std::string name = "_Z100000" + demangletest::letters(100000, 'q');
  EXPECT_EQ(itanium(name.c_str(), DEMANGLE_WITH_PARAMETERS | DEMANGLE_UNLIMITED_LENGTH),
            demangletest::letters(100000, 'q'));
}

// The printer's saved scopes and copied template frames (templates x references to template parameters) are
// heap arrays too; here 300 templates and 300 references.
TEST(ItaniumHostile, ManyTemplatesAndScopes) {
  std::string args;
  std::string expected_args;
  for (int i = 0; i < 300; ++i) {
    std::string id = "t" + std::to_string(i);
    args += std::to_string(id.size()) + id + "IiE";
    expected_args += (i > 0 ? ", " : "") + id + "<int>";
  }
  std::string name = "_Z1fI" + args + "EvT_" + repeat("RT_", 300);
  std::string expected = "void f<" + expected_args + " >(t0<int>";
  for (int i = 0; i < 300; ++i) expected += ", t0<int>&";
  expected += ")";
  EXPECT_EQ(itanium(name.c_str(), DEMANGLE_WITH_PARAMETERS | DEMANGLE_UNLIMITED_LENGTH), expected);
}

// Substitutions that refer to one another describe exponentially long text in a few hundred bytes: the output
// is bounded instead of growing without end.
TEST(ItaniumHostile, ExponentialSubstitutionsAreBounded) {
  // Substitution 0 is f, 1 is A and 2 A<int>; level i adds B (3 + 2i) and B<previous, previous> (4 + 2i).
  auto back_reference = [](int index) {
    std::string digits;
    for (int seq = index - 1; seq > 0 || digits.empty(); seq /= 36) digits.insert(0, 1, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[seq % 36]);
    return "S" + digits + "_";
  };
  std::string name = "_Z1fI1AIiE";
  std::string previous = back_reference(2);
  for (int i = 0; i < 60; ++i) {
    name += "1BI" + previous + previous + "E";
    previous = back_reference(4 + 2 * i);
  }
  name += "Evv";
  ASSERT_LT(name.size(), 1024u);
  EXPECT_EQ(itanium(name.c_str()), REFUSED);
  // Five levels print in full.
  std::string small = "_Z1fI1AIiE";
  previous = back_reference(2);
  for (int i = 0; i < 5; ++i) {
    small += "1BI" + previous + previous + "E";
    previous = back_reference(4 + 2 * i);
  }
  small += "Evv";
  std::string text = itanium(small.c_str());
  std::size_t copies = 0;
  for (std::size_t at = text.find("A<int>"); at != std::string::npos; at = text.find("A<int>", at + 1)) ++copies;
  EXPECT_EQ(copies, 1u + 2 + 4 + 8 + 16 + 32);  // each level holds the one before twice
}

}  // namespace
