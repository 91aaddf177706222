// The demanglers against LLVM's demangler (libLLVMDemangle, through its public entry points) over the symbol
// names of real compiler output: clang++ objects at -O0 and -O2 and rustc objects in both manglings, their
// names read by kov and demangled through kov's own entry, so that what kov hands out is what is compared.
#include "kov/kov.h"
#include "support/demangle.h"

#include <llvm/Demangle/Demangle.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string object_dir = DEMANGLE_OBJECT_DIR;
const std::string seed_dir = DEMANGLE_SEED_DIR;

bool file_exists(const std::string& path) { return std::ifstream(path).good(); }

// An object file opened by kov, with its symbol names.
class object_names {
 public:
  explicit object_names(const std::string& path) {
    file_ = kov_open_for_reading(path.c_str(), nullptr);
    if (file_ == nullptr || !kov_recognize_format(file_, KOV_FORMAT_OBJECT)) return;
    int64_t bound = kov_symbol_table_bound(file_);
    if (bound <= 0) return;
    std::vector<kov_symbol*> symbols(static_cast<std::size_t>(bound) / sizeof(kov_symbol*) + 1);
    int64_t count = kov_read_symbol_table(file_, symbols.data());
    for (int64_t i = 0; i < count; ++i)
      if (symbols[i]->name != nullptr && symbols[i]->name[0] != '\0') names_.push_back(symbols[i]->name);
  }
  ~object_names() {
    if (file_ != nullptr) kov_close_file(file_);
  }
  object_names(const object_names&) = delete;
  object_names& operator=(const object_names&) = delete;

  const std::vector<std::string>& names() const { return names_; }
  kov_file* file() const { return file_; }

 private:
  kov_file* file_ = nullptr;
  std::vector<std::string> names_;
};

// A demangler's heap answer, freed, or the name itself when it did not demangle it (as llvm-cxxfilt prints).
std::string answer_or_name(char* text, const std::string& name) {
  if (text == nullptr) return name;
  std::string s(text);
  std::free(text);
  return s;
}

std::string llvm_itanium(const std::string& name) {
  int status = 0;
  return answer_or_name(llvm::itaniumDemangle(name.c_str(), nullptr, nullptr, &status), name);
}

std::string llvm_rust(const std::string& name) {
  int status = 0;
  return answer_or_name(llvm::rustDemangle(name.c_str(), nullptr, nullptr, &status), name);
}

std::string ours(const std::string& name, demangle_flags options) {
  return answer_or_name(demangle_symbol(name.c_str(), options), name);
}

// kov's demangling entry for a symbol of the object.
std::string through_kov(const object_names& object, const std::string& name, int options) {
  return answer_or_name(kov_demangle_symbol(object.file(), name.c_str(), options), name);
}

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// The index after the parenthesis that closes the one at open.
std::size_t after_balanced(const std::string& s, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < s.size(); ++i) {
    if (s[i] == '(') ++depth;
    if (s[i] == ')' && --depth == 0) return i + 1;
  }
  return s.size();
}

// Lambdas and unnamed types as one token: this system prints {lambda(int)#1} and {unnamed type#1}, LLVM
// 'lambda'(int) and 'unnamed', with the parameters of generic lambdas named differently.
std::string closure_tokens(std::string s, bool llvm) {
  const std::string lambda = llvm ? "'lambda" : "{lambda(";
  for (std::size_t at = s.find(lambda); at != std::string::npos; at = s.find(lambda, at + 1)) {
    std::size_t open = llvm ? s.find("'(", at + 1) + 1 : at + 7;
    std::size_t end = after_balanced(s, open);
    if (!llvm) end = s.find('}', end) + 1;
    s.replace(at, end - at, "<closure>");
  }
  const std::string unnamed = llvm ? "'unnamed" : "{unnamed type#";
  for (std::size_t at = s.find(unnamed); at != std::string::npos; at = s.find(unnamed, at + 1))
    s.replace(at, s.find(llvm ? '\'' : '}', at + 1) + 1 - at, "<unnamed>");
  return s;
}

// A closure's or unnamed type's constructors and destructor: this system names them after the class
// (::~{lambda()#1}()), LLVM 14 leaves the name empty (::~()).
std::string unnamed_members(std::string s) {
  for (const char* token : {"<closure>", "<unnamed>"}) {
    std::string t = token;
    replace_all(s, t + "::~" + t + "(", t + "::~(");
    replace_all(s, t + "::" + t + "(", t + "::(");
  }
  return s;
}

// The spellings that differ by design, each a rewrite of our text into LLVM's, with an example from real
// compiler output or the grammar; the examples are checked below.
struct spelling {
  const char* what;
  void (*rewrite)(std::string& ours);
  const char* example_mangled;
  const char* example_ours;
  const char* example_llvm;
};

// " [clone .a] [clone .b]" is LLVM's " (.a.b)".
void clone_suffixes(std::string& o) {
  if (o.find(" [clone ") == std::string::npos) return;
  replace_all(o, "] [clone ", "");
  replace_all(o, " [clone ", " (");
  if (!o.empty() && o.back() == ']') o.back() = ')';
}

// " __vector(4)" is LLVM's " vector[4]".
void vector_types(std::string& o) {
  for (std::size_t at = o.find(" __vector("); at != std::string::npos; at = o.find(" __vector(", at)) {
    std::size_t close = after_balanced(o, at + 9) - 1;
    o[close] = ']';
    o.replace(at, 10, " vector[");
  }
}

#define PLAIN_REWRITE(from, to) [](std::string& o) { replace_all(o, from, to); }

const spelling spellings[] = {
    {"clone suffixes: [clone .x] for each suffix, where LLVM prints all of them in one (.x)", clone_suffixes,
     "_Z1fv.isra.0.cold", "f() [clone .isra.0] [clone .cold]", "f() (.isra.0.cold)"},
    {"decltype in signatures", PLAIN_REWRITE("decltype (", "decltype("), "_Z1fIiEDTstT_ET_",
     "decltype (sizeof (int)) f<int>(int)", "decltype(sizeof (int)) f<int>(int)"},
    {"vector types", vector_types, "_Z12takes_vectorDv4_f", "takes_vector(float __vector(4))",
     "takes_vector(float vector[4])"},
    {"complex types", PLAIN_REWRITE(" _Complex", " complex"), "_Z1fCd", "f(double _Complex)", "f(double complex)"},
    {"imaginary types", PLAIN_REWRITE(" _Imaginary", " imaginary"), "_Z1fGd", "f(double _Imaginary)",
     "f(double imaginary)"},
    {"TLS initialisation", PLAIN_REWRITE("TLS init function for ", "thread-local initialization routine for "),
     "_ZTH15per_thread_nameB5cxx11", "TLS init function for per_thread_name[abi:cxx11]",
     "thread-local initialization routine for per_thread_name[abi:cxx11]"},
    {"TLS wrappers", PLAIN_REWRITE("TLS wrapper function for ", "thread-local wrapper routine for "),
     "_ZTW18per_thread_counter", "TLS wrapper function for per_thread_counter",
     "thread-local wrapper routine for per_thread_counter"},
    {"nullptr_t", PLAIN_REWRITE("decltype(nullptr)", "std::nullptr_t"), "_Z13takes_nullptrDn",
     "takes_nullptr(decltype(nullptr))", "takes_nullptr(std::nullptr_t)"},
    {"operator< templates", PLAIN_REWRITE("operator< <", "operator<<"), "_ZltI1AEbRKT_S3_",
     "bool operator< <A>(A const&, A const&)", "bool operator<<A>(A const&, A const&)"},
    {"transaction-safe function types", PLAIN_REWRITE(" transaction_safe", ""), "_Z1fPDxFvvE",
     "f(void (*)() transaction_safe)", "f(void (*)())"},
};

#undef PLAIN_REWRITE

// Differences that no rewrite captures, recognised by the mangled name or both texts.
struct difference_class {
  const char* what;
  bool (*applies)(const std::string& mangled, const std::string& ours, const std::string& llvm);
  const char* example_mangled;
  const char* example_ours;
  const char* example_llvm;
};

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The mangled name holds an expression: decltype, a function parameter, an unresolved name, an expression as a
// template argument, or sizeof... .
bool has_expression(const std::string& mangled) {
  for (const char* marker : {"DT", "Dt", "fp_", "fpT", "fp0", "fp1", "fp2", "sr", "IX", "EX", "_X", "sZ", "sP"})
    if (contains(mangled, marker)) return true;
  return false;
}

// DF <digits> _ somewhere in the name.
bool has_float_n(const std::string& mangled) {
  for (std::size_t at = mangled.find("DF"); at != std::string::npos; at = mangled.find("DF", at + 1)) {
    std::size_t end = at + 2;
    while (end < mangled.size() && mangled[end] >= '0' && mangled[end] <= '9') ++end;
    if (end > at + 2 && end < mangled.size() && mangled[end] == '_') return true;
  }
  return false;
}

std::size_t count_of(const std::string& s, const std::string& word) {
  std::size_t n = 0;
  for (std::size_t at = s.find(word); at != std::string::npos; at = s.find(word, at + 1)) ++n;
  return n;
}

const difference_class difference_classes[] = {
    {"expressions: spaced binary operators, {parm#N} parameters, parentheses and ::new",
     [](const std::string& m, const std::string&, const std::string&) { return has_expression(m); },
     "_Z5twiceIiEDTplfp_fp_ET_", "decltype ({parm#1}+{parm#1}) twice<int>(int)",
     "decltype((fp) + (fp)) twice<int>(int)"},
    {"local entities: the enclosing function prints without its return type",
     [](const std::string&, const std::string& o, const std::string& l) {
       return l.size() > o.size() && l.compare(l.size() - o.size(), o.size(), o) == 0 &&
              l[l.size() - o.size() - 1] == ' ';
     },
     "_ZZ18lambda_in_templateIcEiT_ENKUliE_clEi",
     "lambda_in_template<char>(char)::{lambda(int)#1}::operator()(int) const",
     "int lambda_in_template<char>(char)::'lambda'(int)::operator()(int) const"},
    {"LLVM 14 prints 'auto' for template parameters in names that hold a generic lambda",
     [](const std::string& m, const std::string& o, const std::string& l) {
       return m.find("Ul") != std::string::npos && count_of(l, "auto") > count_of(o, "auto");
     },
     "_ZSt7forwardIZNSt8__detail9__variant16_Variant_storageILb0EJiNSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEEEE8_M_resetEvEUlOT_E_ESB_RNSt16remove_referenceISA_E4typeE",
     "std::__detail::__variant::_Variant_storage<false, int, std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > >::_M_reset()::{lambda(auto:1&&)#1}&& "
     "std::forward<std::__detail::__variant::_Variant_storage<false, int, std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > >::_M_reset()::{lambda(auto:1&&)#1}>(std::remove_reference<"
     "std::__detail::__variant::_Variant_storage<false, int, std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > >::_M_reset()::{lambda(auto:1&&)#1}>::type&)",
     "auto&& std::forward<std::__detail::__variant::_Variant_storage<false, int, std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > >::_M_reset()::'lambda'(auto&&)>(std::remove_reference<"
     "auto>::type&)"},
    {"LLVM 14 numbers the substitutions after a template template parameter wrongly (the parameter is T0_)",
     [](const std::string& m, const std::string&, const std::string&) {
       return m.find("T_I") != std::string::npos || m.find("T0_I") != std::string::npos;
     },
     "_Z3boxI4WrapiET_IT0_ES2_", "Wrap<int> box<Wrap, int>(int)", "Wrap<int> box<Wrap, int>(Wrap<int>)"},
    {"reference temporaries: GR <name> _ does not parse (the '_' stays unread)",
     [](const std::string& m, const std::string& o, const std::string&) {
       return m.rfind("_ZGR", 0) == 0 && o == m;
     },
     "_ZGR1x_", "_ZGR1x_", "reference temporary for x"},
    {"global constructor and destructor keys, which LLVM does not read",
     [](const std::string& m, const std::string&, const std::string& l) {
       return m.rfind("_GLOBAL_", 0) == 0 && l == m;
     },
     "_GLOBAL__I__Z1fv", "global constructors keyed to f()", "_GLOBAL__I__Z1fv"},
    {"DF<n>_ (_Float16 and the like) reads as a fixed-point type",
     [](const std::string& m, const std::string&, const std::string&) { return has_float_n(m); },
     "_Z1fDF16_", "_Z1fDF16_", "f(_Float16)"},
    {"default arguments print their {default arg#N} scope",
     [](const std::string&, const std::string& o, const std::string&) {
       return o.find("{default arg#") != std::string::npos;
     },
     "_ZZ1fvEd_NKUlvE_clEv", "f()::{default arg#1}::{lambda()#1}::operator()() const",
     "f()::'lambda'()::operator()() const"},
    {"nested declarators: no blank between '*' and the '(' of an inner declarator",
     [](const std::string&, const std::string& o, const std::string& l) {
       std::string relaxed = l;
       replace_all(relaxed, "(* (", "(*(");
       return relaxed == o;
     },
     "_Z1fPFPFivEvE", "f(int (*(*)())())", "f(int (* (*)())())"},
};

// Our text with the spellings rewritten to LLVM's and closures as tokens; LLVM's with closures as tokens.
std::pair<std::string, std::string> canonical(std::string o, std::string l) {
  for (const spelling& s : spellings) s.rewrite(o);
  return {unnamed_members(closure_tokens(o, false)), closure_tokens(l, true)};
}

// Compares every name and returns those whose difference no class explains; counts the classes used.
std::vector<std::string> unexplained(const std::vector<std::string>& names, const object_names* object,
                                     std::map<std::string, int>& classes, int& exact) {
  std::vector<std::string> failures;
  for (const std::string& name : names) {
    std::string o = object != nullptr ? through_kov(*object, name, DEMANGLE_WITH_PARAMETERS)
                                      : ours(name, DEMANGLE_WITH_PARAMETERS);
    std::string l = llvm_itanium(name);
    if (o == l) {
      ++exact;
      continue;
    }
    auto [co, cl] = canonical(o, l);
    if (co == cl) {
      ++classes["spellings and closures"];
      continue;
    }
    const difference_class* found = nullptr;
    for (const difference_class& c : difference_classes) {
      if (c.applies(name, co, cl) || c.applies(name, o, l)) {
        found = &c;
        break;
      }
    }
    if (found != nullptr) {
      ++classes[found->what];
    } else {
      failures.push_back(name + "\n    ours: " + o + "\n    llvm: " + l);
    }
  }
  return failures;
}

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// ---------------------------------------------------------------------------------------------------------------
// Itanium C++

TEST(DemangleCompare, KnownDifferencesHoldTheirExamples) {
  for (const spelling& s : spellings) {
    std::string o = ours(s.example_mangled, DEMANGLE_WITH_PARAMETERS);
    std::string l = llvm_itanium(s.example_mangled);
    EXPECT_EQ(o, s.example_ours) << s.what;
    EXPECT_EQ(l, s.example_llvm) << s.what;
    s.rewrite(o);
    EXPECT_EQ(o, l) << s.what;
  }
  for (const difference_class& c : difference_classes) {
    std::string o = ours(c.example_mangled, DEMANGLE_WITH_PARAMETERS);
    std::string l = llvm_itanium(c.example_mangled);
    EXPECT_EQ(o, c.example_ours) << c.what;
    EXPECT_EQ(l, c.example_llvm) << c.what;
    auto [co, cl] = canonical(o, l);
    EXPECT_NE(co, cl) << c.what << ": the rewrites already explain it";
    EXPECT_TRUE(c.applies(c.example_mangled, co, cl) || c.applies(c.example_mangled, o, l)) << c.what;
  }
  // Lambdas and unnamed types differ in spelling only, their constructors and destructors included.
  for (const char* name : {"_ZZ4mainENKUliE_clEi", "_ZZ1fvENUlvE_D2Ev", "_ZZ1fvENUl1BE_C2EOS0_", "_ZN1AUt_D1Ev"}) {
    auto [o, l] = canonical(ours(name, DEMANGLE_WITH_PARAMETERS), llvm_itanium(name));
    EXPECT_EQ(o, l) << name;
  }
}

// Names that once printed wrongly or were refused, where LLVM's text is the right one: equal after the
// spelling rewrites alone (no difference class may excuse them). A refused name is the name itself on both sides.
TEST(DemangleCompare, OnceWrongNamesAgreeWithLlvm) {
  const char* const names[] = {
      "_Z1fIJEiEvv",                 // an empty pack before other arguments
      "_Z1fIiJEiEvv",
      "_Z1fIJEEvDpT_i",
      "_Z1fIiEDTstA4_T_Ev",          // array and function types inside an expression
      "_Z1fIiEDTstFT_vEEv",
      "_Z1fIiEDTstPFT_vEEv",
      "_Z1fIiEvPDTstA4_T_E",
      "_Z1fIiEvDTatT_ES0_",          // alignof of a type
      "_Z1fIiEvDTatPT_E",
      "_Z1fIiEDTatA4_T_Ev",
      "_Z1fIiEDTna_T_EEv",           // array new
      "_Z1fIiEDTna_T_piLi4EEEv",
      "_Z1fIiEDTnw_ipiLEv",          // an initializer that does not parse
      "_Z1fIiEDTna_ipiLEv",
      "_ZN1AcvNS_IT_EEIiEEv",        // a templated conversion to a template
      "_ZNK7testing8internal10ValueArrayIJbbEEcvNS0_14ParamGeneratorIT_EEIbEEv",
      "_ZN1XIZ1fvEUlDpT_E_E1gEv",    // a generic lambda with a parameter pack
      "_ZN1XIZ1fvEUlDpRT_E_E1gEv",
      "_ZN1XIZ1fIiEvvEUlvE_E1gEv",   // a closure type as a template argument keeps its function's return type
      "_Z1fIZ1gIiEvvEUlvE_EvT_",
      "_Z1gZ1fIiEvvE1S",
  };
  for (const char* name : names) {
    auto [o, l] = canonical(ours(name, DEMANGLE_WITH_PARAMETERS), llvm_itanium(name));
    EXPECT_EQ(o, l) << name;
  }
}

class ClangObjects : public ::testing::TestWithParam<const char*> {};

TEST_P(ClangObjects, AgreeWithLlvm) {
  std::string path = object_dir + "/names" + GetParam() + ".o";
  if (!file_exists(path)) GTEST_SKIP() << "no clang++ object " << path;
  object_names object(path);
  std::vector<std::string> mangled;
  for (const std::string& name : object.names())
    if (name.rfind("_Z", 0) == 0) mangled.push_back(name);
  ASSERT_GT(mangled.size(), 50u);
  std::map<std::string, int> classes;
  int exact = 0;
  std::vector<std::string> failures = unexplained(mangled, &object, classes, exact);
  for (const std::string& f : failures) ADD_FAILURE() << f;
  // Most names agree letter for letter; the known classes explain the rest.
  EXPECT_GT(exact, static_cast<int>(mangled.size() * 8 / 10));
  RecordProperty("names", static_cast<int>(mangled.size()));
  RecordProperty("exact", exact);
  for (const auto& [what, count] : classes) RecordProperty(what, count);
}

INSTANTIATE_TEST_SUITE_P(Levels, ClangObjects, ::testing::Values("-O0", "-O2"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param).substr(1);
                         });

// The seed list holds the names of the same source as committed; it keeps the comparison when no compiler
// is at hand.
TEST(DemangleCompare, ItaniumSeedNamesAgreeWithLlvm) {
  std::vector<std::string> names = lines_of(seed_dir + "/itanium.txt");
  ASSERT_GT(names.size(), 500u);
  std::map<std::string, int> classes;
  int exact = 0;
  for (const std::string& f : unexplained(names, nullptr, classes, exact)) ADD_FAILURE() << f;
  RecordProperty("names", static_cast<int>(names.size()));
  RecordProperty("exact", exact);
}

// kov's entry keeps a symbol version and leading dots of a name and demangles the rest.
TEST(DemangleCompare, KovEntryDemanglesThroughTheDispatcher) {
  std::string path = object_dir + "/names-O0.o";
  if (!file_exists(path)) GTEST_SKIP() << "no clang++ object " << path;
  object_names object(path);
  EXPECT_EQ(through_kov(object, "_ZNK6shapes5PointplERKS0_", DEMANGLE_WITH_PARAMETERS),
            "shapes::Point::operator+(shapes::Point const&) const");
  EXPECT_EQ(through_kov(object, "_Z1fv@@VERSION_1", DEMANGLE_WITH_PARAMETERS), "f()@@VERSION_1");
  EXPECT_EQ(through_kov(object, "._Z1fv", DEMANGLE_WITH_PARAMETERS), ".f()");
  EXPECT_EQ(through_kov(object, "_RNvC6_123foo3bar", DEMANGLE_WITH_PARAMETERS), "123foo::bar");
  EXPECT_EQ(through_kov(object, "main", DEMANGLE_WITH_PARAMETERS), "main");
  ASSERT_EQ(demangle_style_set(DEMANGLE_STYLE_NONE), DEMANGLE_STYLE_NONE);
  EXPECT_EQ(through_kov(object, "_Z1fv", DEMANGLE_WITH_PARAMETERS), "_Z1fv");
  demangle_style_set(DEMANGLE_STYLE_AUTO);
}

// ---------------------------------------------------------------------------------------------------------------
// Rust

// v0 characters outside '!' to '}' print as \u{...}, where LLVM prints the character itself.
bool char_constant_difference(const std::string& o, const std::string& l) {
  return contains(o, "'\\u{") && !contains(l, "'\\u{");
}

std::vector<std::string> rust_names(const std::string& object, const std::string& prefix) {
  std::vector<std::string> names;
  if (file_exists(object)) {
    object_names o(object);
    for (const std::string& name : o.names())
      if (name.rfind(prefix, 0) == 0) names.push_back(name);
    return names;
  }
  for (const std::string& name : lines_of(seed_dir + "/rust.txt"))
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  return names;
}

TEST(DemangleCompare, RustV0AgreesWithLlvm) {
  std::vector<std::string> names = rust_names(object_dir + "/names-v0.o", "_R");
  ASSERT_GT(names.size(), 30u);
  for (const std::string& name : names) {
    std::string o = ours(name, DEMANGLE_WITH_PARAMETERS);
    std::string l = llvm_rust(name);
    EXPECT_NE(o, name) << "not demangled: " << name;
    if (o != l) {
      EXPECT_TRUE(char_constant_difference(o, l)) << name << "\n    ours: " << o << "\n    llvm: " << l;
    }
  }
}

// LLVM reads legacy names as C++ names and keeps the hash, as the verbose style does; it leaves the escapes
// ($LT$, ..) as they stand, so only names without them compare.
TEST(DemangleCompare, RustLegacyVerboseAgreesWithLlvm) {
  std::vector<std::string> names = rust_names(object_dir + "/names-legacy.o", "_ZN");
  ASSERT_GT(names.size(), 10u);
  int compared = 0;
  for (const std::string& name : names) {
    std::string plain = ours(name, DEMANGLE_WITH_PARAMETERS | DEMANGLE_STYLE_AUTO);
    std::string verbose = ours(name, DEMANGLE_WITH_PARAMETERS | DEMANGLE_VERBOSE_OUTPUT);
    EXPECT_EQ(verbose.compare(0, plain.size(), plain), 0) << name;
    EXPECT_EQ(verbose.size(), plain.size() + 19) << name;  // "::h" and 16 digits
    if (name.find('$') != std::string::npos || name.find('.') != std::string::npos) continue;
    EXPECT_EQ(verbose, llvm_itanium(name)) << name;
    ++compared;
  }
  EXPECT_GT(compared, 3);
}

// ---------------------------------------------------------------------------------------------------------------
// D: LLVM 14 reads only a few D names; where it answers, the texts agree.

TEST(DemangleCompare, DAgreesWithLlvmWhereLlvmAnswers) {
  int compared = 0;
  for (const std::string& name : lines_of(seed_dir + "/d.txt")) {
    char* l = llvm::dlangDemangle(name.c_str());
    if (l == nullptr) continue;
    EXPECT_EQ(ours(name, DEMANGLE_STYLE_D), l) << name;
    std::free(l);
    ++compared;
  }
  EXPECT_GE(compared, 5);
}

}  // namespace
