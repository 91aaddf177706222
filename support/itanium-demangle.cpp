// The Itanium C++ ABI demangler: a recursive-descent parser into a node tree, a printer that walks the tree,
// the entry points that tie them together and the constructor/destructor queries.
#include "support/itanium-demangle.h"

#include "support/strings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>

namespace {

// ---------------------------------------------------------------------------------------------------------------
// Tables

// Indexed by the code letter minus 'a' for the first 26, then the D codes.
constexpr builtin_type_entry builtin_types[34] = {
    {"signed char", "signed char", PRINT_DEFAULT},                       // a
    {"bool", "boolean", PRINT_BOOL},                                     // b
    {"char", "byte", PRINT_DEFAULT},                                     // c
    {"double", "double", PRINT_FLOATING},                                // d
    {"long double", "long double", PRINT_FLOATING},                      // e
    {"float", "float", PRINT_FLOATING},                                  // f
    {"__float128", "__float128", PRINT_FLOATING},                        // g
    {"unsigned char", "unsigned char", PRINT_DEFAULT},                   // h
    {"int", "int", PRINT_INT},                                           // i
    {"unsigned int", "unsigned", PRINT_UNSIGNED},                        // j
    {nullptr, nullptr, PRINT_DEFAULT},                                   // k
    {"long", "long", PRINT_LONG},                                        // l
    {"unsigned long", "unsigned long", PRINT_UNSIGNED_LONG},             // m
    {"__int128", "__int128", PRINT_DEFAULT},                             // n
    {"unsigned __int128", "unsigned __int128", PRINT_DEFAULT},           // o
    {nullptr, nullptr, PRINT_DEFAULT},                                   // p
    {nullptr, nullptr, PRINT_DEFAULT},                                   // q
    {nullptr, nullptr, PRINT_DEFAULT},                                   // r
    {"short", "short", PRINT_DEFAULT},                                   // s
    {"unsigned short", "unsigned short", PRINT_DEFAULT},                 // t
    {nullptr, nullptr, PRINT_DEFAULT},                                   // u
    {"void", "void", PRINT_VOID},                                        // v
    {"wchar_t", "char", PRINT_DEFAULT},                                  // w
    {"long long", "long", PRINT_LONG_LONG},                              // x
    {"unsigned long long", "unsigned long long", PRINT_UNSIGNED_LONG_LONG},  // y
    {"...", "...", PRINT_DEFAULT},                                       // z
    {"decimal32", "decimal32", PRINT_DEFAULT},                           // Df
    {"decimal64", "decimal64", PRINT_DEFAULT},                           // Dd
    {"decimal128", "decimal128", PRINT_DEFAULT},                         // De
    {"half", "half", PRINT_FLOATING},                                    // Dh
    {"char8_t", "char8_t", PRINT_DEFAULT},                               // Du
    {"char16_t", "char16_t", PRINT_DEFAULT},                             // Ds
    {"char32_t", "char32_t", PRINT_DEFAULT},                             // Di
    {"decltype(nullptr)", "decltype(nullptr)", PRINT_DEFAULT},           // Dn
};

// The builtin entry of a D code (Dd De Df Dh Di Dn Ds Du), or -1.
constexpr int d_builtin_index(char c) {
  // The results index builtin_types past its 26 letter rows, so the order of the last eight rows
  // and these numbers must change together. 'n' gives 33, the decltype(nullptr) row that
  // parse_expr_primary also recognises by its address.
  switch (c) {
    case 'f': return 26;
    case 'd': return 27;
    case 'e': return 28;
    case 'h': return 29;
    case 'u': return 30;
    case 's': return 31;
    case 'i': return 32;
    case 'n': return 33;
    default: return -1;
  }
}

// The name's length is worked out at compile time, so the printer copies the text by length. A
// trailing blank counts: "sizeof " has length 7, and print_operator drops that blank again when it
// prints the operator as a function name.
constexpr operator_entry op(const char* code, const char* name, std::int32_t operands) {
  return {{code[0], code[1], '\0'}, name, static_cast<std::int32_t>(std::char_traits<char>::length(name)), operands};
}

// Sorted by code in byte order (upper case before lower case) for the binary search.
constexpr operator_entry operator_table[] = {
    op("aN", "&=", 2),         op("aS", "=", 2),          op("aa", "&&", 2),       op("ad", "&", 1),
    op("an", "&", 2),          op("at", "alignof ", 1),   op("aw", "co_await ", 1), op("az", "alignof ", 1),
    op("cc", "const_cast", 2), op("cl", "()", 2),         op("cm", ",", 2),        op("co", "~", 1),
    op("dV", "/=", 2),         op("dX", "[...]=", 3),     op("da", "delete[] ", 1), op("dc", "dynamic_cast", 2),
    op("de", "*", 1),          op("di", "=", 2),          op("dl", "delete ", 1),  op("ds", ".*", 2),
    op("dt", ".", 2),          op("dv", "/", 2),          op("dx", "]=", 2),       op("eO", "^=", 2),
    op("eo", "^", 2),          op("eq", "==", 2),         op("fL", "...", 3),      op("fR", "...", 3),
    op("fl", "...", 2),        op("fr", "...", 2),        op("ge", ">=", 2),       op("gs", "::", 1),
    op("gt", ">", 2),          op("ix", "[]", 2),         op("lS", "<<=", 2),      op("le", "<=", 2),
    op("li", "operator\"\" ", 1), op("ls", "<<", 2),      op("lt", "<", 2),        op("mI", "-=", 2),
    op("mL", "*=", 2),         op("mi", "-", 2),          op("ml", "*", 2),        op("mm", "--", 1),
    op("na", "new[]", 3),      op("ne", "!=", 2),         op("ng", "-", 1),        op("nt", "!", 1),
    op("nw", "new", 3),        op("oR", "|=", 2),         op("oo", "||", 2),       op("or", "|", 2),
    op("pL", "+=", 2),         op("pl", "+", 2),          op("pm", "->*", 2),      op("pp", "++", 1),
    op("ps", "+", 1),          op("pt", "->", 2),         op("qu", "?", 3),        op("rM", "%=", 2),
    op("rS", ">>=", 2),        op("rc", "reinterpret_cast", 2), op("rm", "%", 2),  op("rs", ">>", 2),
    op("sP", "sizeof...", 1),  op("sZ", "sizeof...", 1),  op("sc", "static_cast", 2), op("ss", "<=>", 2),
    op("st", "sizeof ", 1),    op("sz", "sizeof ", 1),    op("tr", "throw", 0),    op("tw", "throw ", 1),
};
// A row added or removed by accident stops the build here; a deliberate change has to update the
// count.
static_assert(std::size(operator_table) == 72);
// Strictly rising codes rule out both disorder and duplicates. find_operator halves the table on
// this order, so one misplaced row would make other, valid codes impossible to find.
static_assert([] {
  for (std::size_t i = 1; i < std::size(operator_table); ++i)
    if (std::string_view(operator_table[i - 1].code) >= std::string_view(operator_table[i].code)) return false;
  return true;
}());

// One row per standard abbreviation. The short text is used in ordinary names; the full text is
// used in verbose output and when a constructor or destructor of the class follows.
struct std_abbreviation {
  char letter;
  const char* short_expansion;
  const char* full_expansion;
  const char* last_name;  // the name a constructor or destructor of the class takes, or null
};

// The typedef-like rows have a last name that differs from their short text: a constructor after
// 's' prints as basic_string, not string. The 't' row is a namespace, so its null last name leaves
// the parse state's last name as it was.
constexpr std_abbreviation std_abbreviations[] = {
    {'t', "std", "std", nullptr},
    {'a', "std::allocator", "std::allocator", "allocator"},
    {'b', "std::basic_string", "std::basic_string", "basic_string"},
    {'s', "std::string", "std::basic_string<char, std::char_traits<char>, std::allocator<char> >", "basic_string"},
    {'i', "std::istream", "std::basic_istream<char, std::char_traits<char> >", "basic_istream"},
    {'o', "std::ostream", "std::basic_ostream<char, std::char_traits<char> >", "basic_ostream"},
    {'d', "std::iostream", "std::basic_iostream<char, std::char_traits<char> >", "basic_iostream"},
};

// Which children itanium_make_node requires of each kind.
enum class child_rule : unsigned char { both, left, right, none, refused };

// The printer reads the children of these kinds without testing them for null, which holds because
// itanium_make_node applies this table first. "none" covers nodes that start empty and are filled
// later, such as a qualifier whose left child arrives after its operand is parsed. "right" leaves
// the left child optional: an array without a dimension, or a braced list without a type. Kinds
// that fall to "refused" carry another payload than two children and are built through new_node or
// the dnode_set functions.
constexpr child_rule rule_of(std::uint32_t kind) {
  switch (kind) {
    case DN_QUALIFIED_NAME: case DN_LOCAL_NAME: case DN_TYPED_NAME: case DN_TEMPLATE: case DN_CONSTRUCTION_VTABLE:
    case DN_VENDOR_QUALIFIER: case DN_MEMBER_POINTER: case DN_VECTOR_TYPE: case DN_UNARY: case DN_BINARY:
    case DN_BINARY_OPERANDS: case DN_TERNARY: case DN_TERNARY_FIRST: case DN_LITERAL: case DN_NEGATIVE_LITERAL:
    case DN_VENDOR_EXPRESSION: case DN_COMPOUND_NAME: case DN_ABI_TAG: case DN_CLONE:
      return child_rule::both;
    case DN_VTABLE: case DN_VTT: case DN_TYPEINFO: case DN_TYPEINFO_NAME: case DN_TYPEINFO_FN: case DN_THUNK:
    case DN_VIRTUAL_THUNK: case DN_COVARIANT_THUNK: case DN_JAVA_CLASS: case DN_GUARD: case DN_TLS_INIT:
    case DN_TLS_WRAPPER: case DN_REFERENCE_TEMPORARY: case DN_HIDDEN_ALIAS: case DN_POINTER: case DN_REFERENCE:
    case DN_RVALUE_REFERENCE: case DN_COMPLEX: case DN_IMAGINARY: case DN_VENDOR_TYPE: case DN_TEMPLATE_PARAM_OBJECT:
    case DN_CAST: case DN_CONVERSION: case DN_NULLARY: case DN_TERNARY_REST: case DN_JAVA_RESOURCE: case DN_DECLTYPE:
    case DN_GLOBAL_CONSTRUCTORS: case DN_GLOBAL_DESTRUCTORS: case DN_TRANSACTION_CLONE:
    case DN_NON_TRANSACTION_CLONE: case DN_PACK_EXPANSION:
      return child_rule::left;
    case DN_ARRAY_TYPE: case DN_INITIALIZER_LIST:
      return child_rule::right;
    case DN_RESTRICT: case DN_VOLATILE: case DN_CONST: case DN_RESTRICT_THIS: case DN_VOLATILE_THIS:
    case DN_CONST_THIS: case DN_REFERENCE_THIS: case DN_RVALUE_REFERENCE_THIS: case DN_FUNCTION_TYPE:
    case DN_ARGUMENT_LIST: case DN_TEMPLATE_ARGUMENT_LIST: case DN_TRANSACTION_SAFE: case DN_NOEXCEPT:
    case DN_THROW_SPEC:
      return child_rule::none;
    default:
      return child_rule::refused;
  }
}

// Names longer than this are refused unless DEMANGLE_UNLIMITED_LENGTH lifts the limit.
constexpr std::size_t ITANIUM_LENGTH_LIMIT = 1024;
// Function types nested deeper than this are refused under the length limit.
constexpr std::int32_t FUNCTION_DEPTH_LIMIT = 2048;
// Nesting of the parse routines. A name within the length limit never comes near it (a nested function type
// counts two levels, so 2048 of them still parse); without the limit, and in the constructor/destructor queries,
// it keeps a hostile name from exhausting the stack.
constexpr std::int32_t PARSE_DEPTH_LIMIT = 5000;
// Backtracking reuses node slots; this bounds the nodes one parse may take in all.
constexpr std::int64_t NODE_BUDGET_FACTOR = 8;
// The printer's nesting limit, and the limits that keep a tree whose substitutions refer to one another many
// times over (a few hundred bytes can describe an exponentially long text) from printing for ever.
constexpr std::int32_t PRINT_DEPTH_LIMIT = 1024;
// 2^20, or 1048576 steps. print_node and find_argument_pack both draw on this one count, since the
// pack search can also walk shared subtrees repeatedly.
constexpr std::uint64_t PRINT_STEP_LIMIT = std::uint64_t{1} << 20;
// Counted in characters by print_char, separately from the steps: a few steps can each print a
// long name.
constexpr std::uint64_t PRINT_OUTPUT_LIMIT = std::uint64_t{1} << 20;
// Upper bound of the copied template frames the printer may set aside.
constexpr std::uint64_t TEMPLATE_FRAME_LIMIT = std::uint64_t{1} << 22;

// These nodes sit above a function's name or type, linked through their left child, and print
// after the parameter list. Adding a kind here also changes what strip_function_qualifiers removes
// and what print_modifier_list postpones to its suffix pass.
constexpr bool is_function_qualifier(demangle_node_kind kind) {
  switch (kind) {
    case DN_RESTRICT_THIS: case DN_VOLATILE_THIS: case DN_CONST_THIS: case DN_REFERENCE_THIS:
    case DN_RVALUE_REFERENCE_THIS: case DN_TRANSACTION_SAFE: case DN_NOEXCEPT: case DN_THROW_SPEC:
      return true;
    default:
      return false;
  }
}

// The plain forms only, which qualify an object type and print straight after it. The *_THIS forms
// belong to is_function_qualifier.
constexpr bool is_cv_qualifier(demangle_node_kind kind) {
  return kind == DN_RESTRICT || kind == DN_VOLATILE || kind == DN_CONST;
}

// The payload is a union, so left and right have a meaning only for kinds that hold a pair.
// Numbered, counted, name and number nodes have to be read through their own members.
inline demangle_node* left(const demangle_node* n) { return n->u.pair.left; }
inline demangle_node* right(const demangle_node* n) { return n->u.pair.right; }

// Null and nodes of other kinds answer false, so callers may pass an operand-dependent node, such
// as the DN_CAST that print_unary can receive as its operator.
bool is_operator(const demangle_node* n, const char* code) {
  return n != nullptr && n->kind == DN_OPERATOR && std::strcmp(n->u.op->code, code) == 0;
}

// The node under any function qualifiers on its outside.
demangle_node* strip_function_qualifiers(demangle_node* n) {
  while (n != nullptr && is_function_qualifier(n->kind)) n = left(n);
  // The result is null when a qualifier's left child was not filled, so callers either test it or
  // hand it to print_node, which turns null into a print error.
  return n;
}

// ---------------------------------------------------------------------------------------------------------------
// Parse state: reading, nodes and substitutions

using parse_state = itanium_parse_state;

// The end of the input reads as '\0', which matches none of the grammar's letters. Loops that test
// for a particular character therefore stop at the end without a separate bounds check.
char peek(const parse_state& s) { return s.position < s.end ? *s.position : '\0'; }
char peek_next(const parse_state& s) { return s.end - s.position > 1 ? s.position[1] : '\0'; }
// The remaining distance is compared first, so the pointer is not moved past the end even when n
// is larger than what is left.
void advance(parse_state& s, std::ptrdiff_t n) { s.position = s.end - s.position < n ? s.end : s.position + n; }
// At the end this answers '\0' and stays in place; a routine that reads a two-letter code from a
// truncated name fails in its lookup instead of reading on.
char next_char(parse_state& s) {
  char c = peek(s);
  advance(s, 1);
  return c;
}
// '\0' is refused as a wanted character because peek also answers '\0' at the end: matching it
// would report progress where none is possible.
bool consume(parse_state& s, char c) {
  if (c == '\0' || peek(s) != c) return false;
  advance(s, 1);
  return true;
}
bool at_end(const parse_state& s) { return s.position >= s.end; }

// Counts one level of parse nesting for the life of a routine.
class nesting {
 public:
  // The level is counted before too_deep is asked, so a routine's own level is included.
  // parse_encoding, parse_name, parse_type, parse_template_arg and parse_expression each hold one;
  // the other parse routines recurse only by passing through one of these five.
  explicit nesting(parse_state& s) : s_(s) { ++s_.recursion; }
  // The destructor undoes the count on each return path, including the many early failures, which
  // leaves the counter correct for the caller's next attempt.
  ~nesting() { --s_.recursion; }
  nesting(const nesting&) = delete;
  nesting& operator=(const nesting&) = delete;
  bool too_deep() const { return s_.recursion > PARSE_DEPTH_LIMIT; }

 private:
  parse_state& s_;
};

// Gives a variable a value for the life of a scope and restores it afterwards.
template <class T>
class scoped_value {
 public:
  // Saves without changing: for a scope whose inner calls may overwrite the variable, as template
  // arguments do with last_name.
  explicit scoped_value(T& place) : place_(place), saved_(place) {}
  // The old value is saved before the new one is stored. The new value arrives by copy, so an
  // argument such as s.argument_depth + 1 is computed from the value before the change.
  scoped_value(T& place, T value) : place_(place), saved_(place) { place_ = value; }
  ~scoped_value() { place_ = saved_; }
  scoped_value(const scoped_value&) = delete;
  scoped_value& operator=(const scoped_value&) = delete;

 private:
  // A reference to the caller's variable, which must outlive this object; in this file that is a
  // member of the parse or print state.
  T& place_;
  T saved_;
};

// Hands out the next slot of a fixed array and answers null when the array or the budget is used
// up. nodes_made keeps counting slots that backtracking gave back, while nodes_used drops. For a
// name of 100 characters there are 200 slots, and 8 * 200 + 64 = 1664 nodes may be taken in all.
demangle_node* take_node(parse_state& s) {
  if (s.nodes_used >= s.node_capacity) return nullptr;
  if (++s.nodes_made > NODE_BUDGET_FACTOR * s.node_capacity + 64) return nullptr;
  demangle_node* n = &s.nodes[s.nodes_used++];
  // The storage comes from malloc without being cleared, and a slot may have been used before a
  // backtrack, so guards and children are reset here. The kind stays undefined until the caller
  // sets it.
  n->print_guard = 0;
  n->count_guard = 0;
  n->u.pair.left = nullptr;
  n->u.pair.right = nullptr;
  return n;
}

// A failed child parse arrives here as null and fails the node wherever its kind requires that
// child. This is how nested calls such as make_node(..., parse_type(s), nullptr) pass a failure
// upward without a test of their own.
demangle_node* make_node(parse_state& s, demangle_node_kind kind, demangle_node* l, demangle_node* r) {
  return itanium_make_node(&s, kind, l, r);
}

// The node keeps a pointer to the text and not a copy. Text taken from the mangled name therefore
// has to stay alive until the tree has been printed. An empty text is refused.
demangle_node* make_name(parse_state& s, const char* text, std::size_t length) {
  return itanium_make_name(&s, text, static_cast<std::int32_t>(length));
}
// For constant text; a string literal outlives the tree.
demangle_node* make_name(parse_state& s, const char* text) { return make_name(s, text, std::strlen(text)); }

// The next free node with its kind, for the kinds whose payload is not a pair of children.
demangle_node* new_node(parse_state& s, demangle_node_kind kind) {
  // Skips rule_of, which refuses these kinds. The caller must fill the payload that fits the kind,
  // because only the pair member has been cleared.
  demangle_node* n = take_node(s);
  if (n != nullptr) n->kind = kind;
  return n;
}

// Serves plain numbers, template and function parameters and unnamed types. The number is stored
// as parsed; where the text counts from 1, the printer adds the 1.
demangle_node* make_number_node(parse_state& s, demangle_node_kind kind, std::int64_t number) {
  demangle_node* n = new_node(s, kind);
  if (n != nullptr) n->u.number = number;
  return n;
}

// The entry's address is kept, pointing into builtin_types. Comparing addresses is therefore
// enough to recognise a particular type, as done for int in fixed-point types and for the nullptr
// type in literals.
demangle_node* make_builtin(parse_state& s, const builtin_type_entry* entry) {
  demangle_node* n = new_node(s, DN_BUILTIN_TYPE);
  if (n != nullptr) n->u.builtin = entry;
  return n;
}

demangle_node* make_operator(parse_state& s, const operator_entry* entry) {
  demangle_node* n = new_node(s, DN_OPERATOR);
  if (n != nullptr) n->u.op = entry;
  return n;
}

// The child is not tested here; parse_lambda and parse_local_name make sure it is present before
// they call.
demangle_node* make_numbered(parse_state& s, demangle_node_kind kind, demangle_node* child, std::int32_t number) {
  demangle_node* n = new_node(s, kind);
  if (n != nullptr) n->u.numbered = {child, number};
  return n;
}

// The separate kind matters to parse_type, which returns a bare abbreviation without entering it
// in the substitution table. The text comes from std_abbreviations and so outlives the tree.
demangle_node* make_std_abbreviation(parse_state& s, const char* text) {
  demangle_node* n = new_node(s, DN_STD_ABBREVIATION);
  if (n != nullptr) n->u.name = {text, static_cast<std::int32_t>(std::strlen(text))};
  return n;
}

demangle_node* make_character(parse_state& s, char c) {
  demangle_node* n = new_node(s, DN_CHARACTER);
  if (n != nullptr) n->u.character = c;
  return n;
}

// The length type is tested here because this node bypasses the child rules and
// print_fixed_point_type reads it without a check.
demangle_node* make_fixed_point(parse_state& s, demangle_node* length, bool accumulate, bool saturating) {
  if (length == nullptr) return nullptr;
  demangle_node* n = new_node(s, DN_FIXED_POINT_TYPE);
  if (n != nullptr) n->u.fixed = {length, accumulate, saturating};
  return n;
}

// The position in this table is what a back reference names: the first entry is S_, the second
// S0_. Adding a node too early, too late or twice would shift the meaning of every later
// reference. A null node is refused, so a failed parse is not recorded.
bool add_substitution(parse_state& s, demangle_node* n) {
  if (n == nullptr || s.substitutions_used >= s.substitution_capacity) return false;
  s.substitutions[s.substitutions_used++] = n;
  return true;
}

// [n] <digits>: an optional 'n' makes the number negative, no digit reads as 0. A number beyond the range of a
// signed 32-bit value fails instead of reading as something else.
bool read_number(parse_state& s, std::int32_t& value) {
  // "n12" reads as -12 and "_" leaves 0 with nothing consumed. Success therefore does not show
  // that a digit was present.
  bool negative = consume(s, 'n');
  std::int64_t v = 0;
  while (char_is_digit(peek(s))) {
    v = v * 10 + (next_char(s) - '0');
    // Checked after each digit, so v is at most INT32_MAX before the next multiplication and the
    // 64-bit product cannot overflow. "2147483648" fails here.
    if (v > INT32_MAX) return false;
  }
  value = static_cast<std::int32_t>(negative ? -v : v);
  return true;
}

// A number that may not be negative.
bool read_unsigned_number(parse_state& s, std::int32_t& value) {
  // The sign is looked for before anything is read, so a refusal leaves the position unchanged.
  return peek(s) != 'n' && read_number(s, value);
}

// '_' is 0; <number> '_' is number + 1.
bool read_compact_number(parse_state& s, std::int32_t& value) {
  // "_" gives 0, "0_" gives 1 and "4_" gives 5.
  if (consume(s, '_')) {
    value = 0;
    return true;
  }
  std::int32_t n = 0;
  // INT32_MAX is refused because the following n + 1 would overflow.
  if (!read_unsigned_number(s, n) || n == INT32_MAX || !consume(s, '_')) return false;
  value = n + 1;
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Parser: encodings, names and special names

demangle_node* parse_mangled_name(parse_state& s, bool top_level);
demangle_node* parse_encoding(parse_state& s, bool top_level);
demangle_node* parse_name(parse_state& s);
demangle_node* parse_prefix(parse_state& s, bool add_substitutions);
demangle_node* parse_unqualified_name(parse_state& s);
demangle_node* parse_source_name(parse_state& s);
demangle_node* parse_operator_name(parse_state& s);
demangle_node* parse_special_name(parse_state& s);
demangle_node* parse_substitution(parse_state& s, bool prefix);
bool parse_call_offset(parse_state& s, char letter);
bool parse_discriminator(parse_state& s);
demangle_node* parse_type(parse_state& s);
demangle_node** parse_qualifiers(parse_state& s, demangle_node** slot, bool member);
demangle_node* parse_function_type(parse_state& s);
demangle_node* parse_bare_function_type(parse_state& s, bool has_return_type);
demangle_node* parse_parameter_list(parse_state& s);
demangle_node* parse_template_param(parse_state& s);
demangle_node* parse_template_args(parse_state& s);
demangle_node* parse_template_arg(parse_state& s);
demangle_node* parse_expression(parse_state& s);
demangle_node* parse_expression_list(parse_state& s, char terminator);
demangle_node* parse_expr_primary(parse_state& s);

// The name followed by its template arguments when an I follows, else the name itself.
demangle_node* with_template_args(parse_state& s, demangle_node* name) {
  // A null name passes straight through as a failure. The name is not entered as a substitution
  // here: callers for which the bare template name is a new candidate add it before calling, since
  // it must come before any candidates inside the arguments.
  if (name == nullptr || !consume(s, 'I')) return name;
  return make_node(s, DN_TEMPLATE, name, parse_template_args(s));
}

// A clone suffix starts with '.' and a lower-case letter, '_' or a digit.
bool starts_clone_suffix(char c) { return char_is_lower(c) || c == '_' || char_is_digit(c); }

// .name (lower-case letters and '_') then any number of .digits, as one suffix.
demangle_node* parse_clone_suffix(parse_state& s, demangle_node* encoding) {
  // The start includes the '.', which is printed as well: ".constprop.0" becomes " [clone
  // .constprop.0]". With ".isra.0.cold" this call stops before ".cold", and the loop in
  // parse_mangled_name wraps the result in a second clone node.
  const char* start = s.position;
  if (char_is_lower(peek_next(s)) || peek_next(s) == '_') {
    // Steps over the '.' and the first character, which the condition has just examined; the loop
    // then takes the rest of the word.
    advance(s, 2);
    while (char_is_lower(peek(s)) || peek(s) == '_') advance(s, 1);
  }
  while (peek(s) == '.' && char_is_digit(peek_next(s))) {
    advance(s, 2);
    while (char_is_digit(peek(s))) advance(s, 1);
  }
  return make_node(s, DN_CLONE, encoding, make_name(s, start, s.position - start));
}

demangle_node* parse_mangled_name(parse_state& s, bool top_level) {
  // At the top the leading '_' is required. Inside a literal it is optional, so both "_Z" and a
  // bare "Z" introduce an external name there.
  if (!consume(s, '_') && top_level) return nullptr;
  if (!consume(s, 'Z')) return nullptr;
  char c = peek(s);
  // G and T start special names such as vtables, thunks and guard variables; an ordinary encoding
  // does not begin with either letter.
  demangle_node* p = c == 'G' || c == 'T' ? parse_special_name(s) : parse_encoding(s, top_level);
  // Without DEMANGLE_WITH_PARAMETERS the suffix stays unread, and itanium_demangle_core then does
  // not insist that the whole input was consumed.
  if (p != nullptr && top_level && (s.options & DEMANGLE_WITH_PARAMETERS) != 0) {
    while (p != nullptr && peek(s) == '.' && starts_clone_suffix(peek_next(s))) p = parse_clone_suffix(s, p);
  }
  return p;
}

// The function a local entity belongs to prints without its return type where the local entity is what the
// name itself names (the entity demangled, or the operand of a special name), so that the return type is not
// taken for the entity's own. A local entity named inside a template argument or a function's types is a type
// there, and its enclosing function prints whole: a function template's return type is part of its signature.
bool names_the_entity(const parse_state& s) { return s.argument_depth == 0; }

// Follows the right child, which holds the last component of a qualified or local name. For A::A
// the walk goes from the qualified name to its constructor node and answers true.
bool is_ctor_dtor_or_conversion(const demangle_node* n) {
  while (n != nullptr) {
    switch (n->kind) {
      case DN_QUALIFIED_NAME: case DN_LOCAL_NAME: n = right(n); break;
      case DN_CTOR: case DN_DTOR: case DN_CONVERSION: return true;
      default: return false;
    }
  }
  return false;
}

// Template functions other than constructors, destructors and conversions mangle their return type.
bool has_return_type(const demangle_node* n) {
  // In _Z1fIiEvT_ the name is the template f<int>, so 'v' is the return type and T_ the parameter.
  // In _Z1fi the name is plain, and 'i' is already the first parameter. A wrong answer here would
  // shift the whole parameter list by one type.
  while (n != nullptr) {
    if (n->kind == DN_LOCAL_NAME) {
      n = right(n);
    } else if (is_function_qualifier(n->kind)) {
      n = left(n);
    } else {
      // The kind is tested first because left is read as the template's name, which the child
      // rules guarantee for DN_TEMPLATE.
      return n->kind == DN_TEMPLATE && !is_ctor_dtor_or_conversion(left(n));
    }
  }
  return false;
}

// Reads a name and, for a function, its types. The result is a bare name for data objects and for
// top-level calls that do not want parameters, and otherwise a DN_TYPED_NAME joining the name and
// its function type.
demangle_node* parse_encoding(parse_state& s, bool top_level) {
  nesting level(s);
  if (level.too_deep()) return nullptr;
  demangle_node* name = parse_name(s);
  if (name == nullptr) return nullptr;
  if (top_level && (s.options & DEMANGLE_WITH_PARAMETERS) == 0) {
    // Only the name is wanted: the qualifiers of a member function belong to its parameter list.
    name = strip_function_qualifiers(name);
    // A member function of a local class carries its qualifiers on the entity, which is the right
    // child of the local name, so they are stripped there as well and the node is changed in
    // place.
    if (name != nullptr && name->kind == DN_LOCAL_NAME) {
      name->u.pair.right = strip_function_qualifiers(right(name));
      if (right(name) == nullptr) return nullptr;
    }
    return name;
  }
  // Nothing follows the name of a variable. The 'E' belongs to an enclosing construct, such as a
  // local name or a literal, and is left for it to consume.
  if (at_end(s) || peek(s) == 'E') return name;  // a data object
  demangle_node* type = parse_bare_function_type(s, has_return_type(name));
  if (type == nullptr) return nullptr;
  // The function type was made just above and is not in the substitution table, so dropping its
  // return type affects no other place in the tree.
  if (!top_level && name->kind == DN_LOCAL_NAME && names_the_entity(s)) type->u.pair.left = nullptr;
  return make_node(s, DN_TYPED_NAME, name, type);
}

// Qualifiers are written before the name they qualify, so their chain is built first and the
// prefix is put in its innermost empty child. Without qualifiers slot still points at result, and
// storing the prefix sets the result itself.
demangle_node* parse_nested_name(parse_state& s) {
  advance(s, 1);  // N
  demangle_node* result = nullptr;
  demangle_node** slot = parse_qualifiers(s, &result, true);
  if (slot == nullptr) return nullptr;
  demangle_node* ref = nullptr;
  // The ref-qualifier follows the cv-qualifiers in the input but must become the outermost node.
  // For _ZNKR1A1fEv the tree is reference(const(A::f)), which prints as "A::f() const &", because
  // the innermost qualifier prints first.
  if (peek(s) == 'R' || peek(s) == 'O') {
    ref = make_node(s, next_char(s) == 'R' ? DN_REFERENCE_THIS : DN_RVALUE_REFERENCE_THIS, nullptr, nullptr);
    if (ref == nullptr) return nullptr;
  }
  demangle_node* prefix = parse_prefix(s, true);
  if (prefix == nullptr) return nullptr;
  *slot = prefix;
  if (ref != nullptr) {
    ref->u.pair.left = result;
    result = ref;
  }
  // parse_prefix stops at the 'E' without taking it, so the closing letter is checked and consumed
  // here.
  return consume(s, 'E') ? result : nullptr;
}

// Lambdas and unnamed types carry a number of their own and are not followed by a discriminator.
// The caller has to exclude null first.
bool is_lambda_or_unnamed_type(const demangle_node* n) {
  return n->kind == DN_LAMBDA || n->kind == DN_UNNAMED_TYPE;
}

// The form is Z <function> E <entity>. The enclosing function is parsed as not top-level, so its
// parameter types are kept whatever the options say.
demangle_node* parse_local_name(parse_state& s) {
  advance(s, 1);  // Z
  demangle_node* enclosing = peek(s) == 'G' || peek(s) == 'T' ? parse_special_name(s) : parse_encoding(s, false);
  if (enclosing == nullptr || !consume(s, 'E')) return nullptr;
  demangle_node* entity;
  // An 's' right after the 'E' stands for a string literal of the function; it has no name of its
  // own, only an optional discriminator.
  if (consume(s, 's')) {
    entity = make_name(s, "string literal");
    if (!parse_discriminator(s)) return nullptr;
  } else {
    // "d_" gives number 0, which prints as "{default arg#1}::"; "d0_" gives 1 and prints as #2.
    bool default_argument = consume(s, 'd');
    std::int32_t number = 0;
    if (default_argument && !read_compact_number(s, number)) return nullptr;
    entity = parse_name(s);
    // The discriminator tells apart equal names in one function and does not print. It still has
    // to be read, or the text after it would be parsed as types.
    if (entity != nullptr && !is_lambda_or_unnamed_type(entity) && !parse_discriminator(s)) return nullptr;
    if (default_argument) entity = entity ? make_numbered(s, DN_DEFAULT_ARGUMENT, entity, number) : nullptr;
  }
  // When this local name is itself the thing being named, the enclosing function loses its return
  // type. Inside arguments or function types names_the_entity is false and the type stays.
  if (names_the_entity(s) && enclosing->kind == DN_TYPED_NAME && right(enclosing)->kind == DN_FUNCTION_TYPE)
    right(enclosing)->u.pair.left = nullptr;
  return make_node(s, DN_LOCAL_NAME, enclosing, entity);
}

// Returns the name with any template arguments. Without arguments the complete name is not
// recorded here: parse_type does that when the name is used as a type, and a function's name is no
// candidate.
demangle_node* parse_name(parse_state& s) {
  nesting level(s);
  if (level.too_deep()) return nullptr;
  switch (peek(s)) {
    case 'N':
      return parse_nested_name(s);
    case 'Z':
      return parse_local_name(s);
    case 'U':
      return parse_unqualified_name(s);
    case 'S': {
      // "St" is followed by an unqualified name and handled below; any other S code is a complete
      // substitution or abbreviation.
      if (peek_next(s) != 't') {
        // A substitution with template arguments is no new candidate: the template already is one.
        return with_template_args(s, parse_substitution(s, false));
      }
      advance(s, 2);
      demangle_node* name = make_node(s, DN_QUALIFIED_NAME, make_name(s, "std"), parse_unqualified_name(s));
      if (name == nullptr || peek(s) != 'I') return name;
      // The template name is recorded before its arguments are read. For the type St6vectorIiE the
      // table gets std::vector as S_ here, and parse_type then adds std::vector<int> as S0_.
      if (!add_substitution(s, name)) return nullptr;
      return with_template_args(s, name);
    }
    default: {
      demangle_node* name = parse_unqualified_name(s);
      if (name == nullptr || peek(s) != 'I') return name;
      // Same order as for std names: the bare template first, then whatever candidates its
      // arguments contain.
      if (!add_substitution(s, name)) return nullptr;
      return with_template_args(s, name);
    }
  }
}

// Builds a left-leaning chain of DN_QUALIFIED_NAME nodes, one component per turn. It stops at 'E'
// and leaves it unread. An empty prefix yields null, which callers treat as a failure.
demangle_node* parse_prefix(parse_state& s, bool add_substitutions) {
  demangle_node* result = nullptr;
  for (;;) {
    char c = peek(s);
    if (c == 'E') return result;
    bool from_substitution = false;
    if (c == 'I') {
      // Template arguments need a name in front of them, so they cannot open a prefix.
      if (result == nullptr) return nullptr;
      advance(s, 1);
      result = make_node(s, DN_TEMPLATE, result, parse_template_args(s));
    } else if (c == 'M') {
      // The scope of a lambda's initializer needs no node: the lambda prints in the enclosing scope.
      if (result == nullptr) return nullptr;
      advance(s, 1);
      continue;
    } else {
      demangle_node* component;
      // D followed by T or t is a decltype scope; D followed by other letters goes on to the
      // destructor parser.
      if (c == 'D' && (peek_next(s) == 'T' || peek_next(s) == 't')) {
        component = parse_type(s);
      } else if (c == 'D' || char_is_digit(c) || char_is_lower(c) || c == 'C' || c == 'U' || c == 'L') {
        component = parse_unqualified_name(s);
      } else if (c == 'S') {
        // Passing true for the prefix makes a standard abbreviation expand in full when a
        // constructor or destructor comes next.
        component = parse_substitution(s, true);
        from_substitution = true;
      } else if (c == 'T') {
        component = parse_template_param(s);
      } else {
        return nullptr;
      }
      if (component == nullptr) return nullptr;
      // The first component stands alone; later ones join the chain as right children. That is why
      // is_ctor_dtor_or_conversion and itanium_ctor_dtor_kind follow the right child to reach the
      // last component.
      result = result == nullptr ? component : make_node(s, DN_QUALIFIED_NAME, result, component);
    }
    if (result == nullptr) return nullptr;
    // Each partial prefix is a candidate except one taken from a substitution and the complete one
    // before 'E'. N1A1B1CE records A and A::B here; when the name is a type, parse_type records
    // A::B::C. Adding the last one here as well would give it two numbers.
    if (add_substitutions && !from_substitution && peek(s) != 'E' && !add_substitution(s, result)) return nullptr;
  }
}

// B <source-name> tags after a name; the last name stays the one before the tags.
demangle_node* parse_abi_tags(parse_state& s, demangle_node* n) {
  // parse_source_name overwrites last_name with the tag. Without the restore, a constructor that
  // follows a tagged class would print under the tag's name.
  demangle_node* last = s.last_name;
  while (n != nullptr && consume(s, 'B')) n = make_node(s, DN_ABI_TAG, n, parse_source_name(s));
  s.last_name = last;
  return n;
}

demangle_node* parse_ctor_dtor_name(parse_state& s) {
  // A constructor or destructor is spelled with the name of its class, so one that comes before
  // any name cannot be represented.
  if (s.last_name == nullptr) return nullptr;
  if (consume(s, 'C')) {
    bool inheriting = consume(s, 'I');
    char c = peek(s);
    // The accepted digits 1 to 5 are stored as they are and are what itanium_ctor_dtor_kind
    // reports.
    if (c < '1' || c > '5') return nullptr;
    advance(s, 1);
    // An inheriting constructor names its base class, which does not print: the constructor keeps the name
    // of its own class, not the last name inside the base class's type.
    demangle_node* name = s.last_name;
    // The base class type is read to move the position and to record its substitutions; the node
    // itself is dropped. The class name was copied beforehand because parse_type may change
    // last_name.
    if (inheriting && parse_type(s) == nullptr) return nullptr;
    demangle_node* n = take_node(s);
    // With no node left, the setter receives null and answers 0, so exhaustion needs no separate
    // test.
    return dnode_set_ctor(n, c - '0', name) ? n : nullptr;
  }
  advance(s, 1);  // D
  int kind;
  // Destructor digits are renumbered: D0 becomes kind 1, D1 kind 2 and D2 kind 3, while D4 and D5
  // keep their digit. Other letters or digits fail, and so does the end of the input.
  switch (next_char(s)) {
    case '0': kind = 1; break;
    case '1': kind = 2; break;
    case '2': kind = 3; break;
    case '4': kind = 4; break;
    case '5': kind = 5; break;
    default: return nullptr;
  }
  demangle_node* n = take_node(s);
  return dnode_set_dtor(n, kind, s.last_name) ? n : nullptr;
}

// The parameter types come before the number: UlvE_ gives number 0 and prints "{lambda()#1}",
// UlvE0_ prints "{lambda()#2}".
demangle_node* parse_lambda(parse_state& s) {
  advance(s, 2);  // Ul
  demangle_node* parameters = parse_parameter_list(s);
  std::int32_t number = 0;
  // A parameter list is required even for a lambda without parameters, where a single 'v' stands
  // for none.
  if (parameters == nullptr || !consume(s, 'E') || !read_compact_number(s, number)) return nullptr;
  // A closure's constructors and destructor are named after the closure itself.
  s.last_name = make_numbered(s, DN_LAMBDA, parameters, number);
  return s.last_name;
}

demangle_node* parse_unnamed_type(parse_state& s) {
  advance(s, 2);  // Ut
  std::int32_t number = 0;
  // Ut_ gives 0 and prints "{unnamed type#1}".
  if (!read_compact_number(s, number)) return nullptr;
  demangle_node* n = make_number_node(s, DN_UNNAMED_TYPE, number);
  // Like a closure, an unnamed type names its constructors and destructor after itself.
  s.last_name = n;
  // Unlike a lambda, the unnamed type enters the substitution table here. A node that could not be
  // made is null, which add_substitution refuses.
  return add_substitution(s, n) ? n : nullptr;
}

// Chooses by the first letters: digits for a source name, lower case for an operator, C or D for
// constructors and destructors, L for a name with internal linkage, Ul and Ut for closures and
// unnamed types. ABI tags may follow each of them.
demangle_node* parse_unqualified_name(parse_state& s) {
  char c = peek(s);
  demangle_node* n;
  if (char_is_digit(c)) {
    n = parse_source_name(s);
  } else if (char_is_lower(c)) {
    // "on" is an optional marker in front of an operator name; the operator code itself comes
    // after it.
    if (c == 'o' && peek_next(s) == 'n') advance(s, 2);
    {
      scoped_value<bool> naming(s.in_expression, false);  // "cv" here names a conversion operator
      n = parse_operator_name(s);
    }
    // A literal operator has its suffix as a separate source name. li2_x becomes a unary node of
    // the operator and "_x", which prints as operator"" _x through the ordinary unary path.
    if (n != nullptr && is_operator(n, "li")) n = make_node(s, DN_UNARY, n, parse_source_name(s));
  } else if (c == 'C' || c == 'D') {
    n = parse_ctor_dtor_name(s);
  } else if (c == 'L') {
    advance(s, 1);
    n = parse_source_name(s);
    // These names may carry a discriminator, which is read and dropped.
    if (n == nullptr || !parse_discriminator(s)) return nullptr;
  } else if (c == 'U' && peek_next(s) == 'l') {
    n = parse_lambda(s);
  } else if (c == 'U' && peek_next(s) == 't') {
    n = parse_unnamed_type(s);
  } else {
    return nullptr;
  }
  return parse_abi_tags(s, n);
}

// True for an identifier of the form _GLOBAL_?N..., which names an anonymous namespace.
bool is_anonymous_namespace(const char* text, std::int32_t length) {
  // The length test comes first because the text is not terminated where the name ends: characters
  // 8 and 9 may be read only when at least ten belong to the name. "_GLOBAL__N_1" matches with '_'
  // at 8 and 'N' at 9.
  return length >= 10 && std::memcmp(text, "_GLOBAL_", 8) == 0 &&
         (text[8] == '.' || text[8] == '_' || text[8] == '$') && text[9] == 'N';
}

// A decimal length followed by that many characters: 3foo gives foo.
demangle_node* parse_source_name(parse_state& s) {
  std::int32_t length = 0;
  // A negative number, a zero or missing length and a length beyond the remaining input all fail
  // here, before the text pointer is used.
  if (!read_number(s, length) || length < 1 || s.end - s.position < length) return nullptr;
  const char* text = s.position;
  advance(s, length);
  if ((s.options & DEMANGLE_STYLE_JAVA) != 0) consume(s, '$');
  demangle_node* n = is_anonymous_namespace(text, length) ? make_name(s, "(anonymous namespace)")
                                                          : make_name(s, text, static_cast<std::size_t>(length));
  // The latest source name becomes the name of a constructor or destructor that follows. Code that
  // must not disturb this, such as tags and template arguments, saves and restores it.
  s.last_name = n;
  return n;
}

// Binary search over the half-open range low to high; with 72 rows at most seven are examined. A
// search for "pl" looks first at row 36, "li", and goes on in rows 37 to 71.
const operator_entry* find_operator(char c1, char c2) {
  std::size_t low = 0;
  std::size_t high = std::size(operator_table);
  while (low < high) {
    std::size_t middle = low + (high - low) / 2;
    const operator_entry& e = operator_table[middle];
    if (e.code[0] == c1 && e.code[1] == c2) return &e;
    // The two letters are compared in the same order as the check below the table, with upper case
    // before lower case. Both have to agree on the order.
    if (e.code[0] < c1 || (e.code[0] == c1 && e.code[1] < c2)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return nullptr;
}

demangle_node* parse_operator_name(parse_state& s) {
  char c1 = next_char(s);
  char c2 = next_char(s);
  // A vendor operator: the digit is its number of operands and the name follows, so v13foo is the
  // one-operand operator foo. No code in the table begins with 'v', so this test hides none.
  if (c1 == 'v' && char_is_digit(c2)) {
    demangle_node* name = parse_source_name(s);
    demangle_node* n = take_node(s);
    return dnode_set_extended_operator(n, c2 - '0', name) ? n : nullptr;
  }
  if (c1 == 'c' && c2 == 'v') {
    // Outside an expression cv names a conversion operator; inside one it is a cast.
    scoped_value<bool> conversion(s.in_conversion, !s.in_expression);
    demangle_node* type = parse_type(s);
    // The flag is read while the scoped value still holds, so it tells how this cv is meant.
    // parse_type has already used the same flag to decide which name the template arguments after
    // a parameter belong to.
    return make_node(s, s.in_conversion ? DN_CONVERSION : DN_CAST, type, nullptr);
  }
  const operator_entry* entry = find_operator(c1, c2);
  // Unknown codes fail, including those cut short by the end of the input, where the missing
  // letter reads as '\0'.
  return entry != nullptr ? make_operator(s, entry) : nullptr;
}

demangle_node* parse_std_abbreviation(parse_state& s, bool prefix) {
  char letter = next_char(s);
  const std_abbreviation* entry = nullptr;
  for (const std_abbreviation& a : std_abbreviations)
    if (a.letter == letter) entry = &a;
  if (entry == nullptr) return nullptr;
  // A constructor or destructor of the class needs the class's full name.
  bool full = (s.options & DEMANGLE_VERBOSE_OUTPUT) != 0 || (prefix && (peek(s) == 'C' || peek(s) == 'D'));
  // The class name is set even when no constructor follows, just as an ordinary source name would
  // set it. For "std" there is nothing to set.
  if (entry->last_name != nullptr) {
    s.last_name = make_std_abbreviation(s, entry->last_name);
    if (s.last_name == nullptr) return nullptr;
  }
  demangle_node* n = make_std_abbreviation(s, full ? entry->full_expansion : entry->short_expansion);
  // A bare abbreviation is no candidate, since it is already as short as a back reference. With an
  // ABI tag it becomes a new name and has to be recorded.
  if (n == nullptr || peek(s) != 'B') return n;
  n = parse_abi_tags(s, n);
  return add_substitution(s, n) ? n : nullptr;
}

// Answers the recorded node itself, not a copy. After this the tree is a graph in which one node
// may have several parents, so changing a node in place shows at all of them. The printer's guards
// exist for this sharing.
demangle_node* parse_substitution(parse_state& s, bool prefix) {
  if (!consume(s, 'S')) return nullptr;
  char c = peek(s);
  if (char_is_lower(c)) return parse_std_abbreviation(s, prefix);
  std::uint32_t index = 0;
  if (!consume(s, '_')) {
    // S <seq-id> _ : base 36 with digits then upper-case letters, counting from 1.
    std::uint64_t value = 0;
    do {
      // At the end of the input next_char gives '\0', which fails below, so an unterminated number
      // cannot loop for ever.
      c = next_char(s);
      if (char_is_digit(c)) {
        value = value * 36 + static_cast<unsigned>(c - '0');
      } else if (char_is_upper(c)) {
        value = value * 36 + static_cast<unsigned>(c - 'A' + 10);
      } else {
        return nullptr;
      }
      // Tested inside the loop, so the value stays small enough for the next multiplication by 36
      // and the final index fits.
      if (value >= INT32_MAX) return nullptr;
    } while (peek(s) != '_');
    advance(s, 1);
    // S_ is entry 0, so the written number is moved up by one: S0_ is entry 1, SA_ is entry 11 and
    // S10_ is entry 37.
    index = static_cast<std::uint32_t>(value + 1);
  }
  // A reference can name only what has already been recorded; one that points further ahead fails
  // the parse.
  if (index >= static_cast<std::uint32_t>(s.substitutions_used)) return nullptr;
  return s.substitutions[index];
}

// The letter is passed in when the caller has already consumed it as part of Th or Tv, and '\0'
// asks for it to be read, as Tc needs for its two offsets.
bool parse_call_offset(parse_state& s, char letter) {
  if (letter == '\0') letter = next_char(s);
  std::int32_t offset = 0;
  // The offsets do not print but must be well formed. "hn16_" is one number, and the 'v' form
  // holds two, each closed by '_'. So _ZThn16_N1B1fEv prints as "non-virtual thunk to B::f()".
  if (letter == 'h') return read_number(s, offset) && consume(s, '_');
  if (letter == 'v') return read_number(s, offset) && consume(s, '_') && read_number(s, offset) && consume(s, '_');
  return false;
}

bool parse_discriminator(parse_state& s) {
  // A discriminator is optional, so its absence is a success and consumes nothing.
  if (!consume(s, '_')) return true;
  bool two_underscores = consume(s, '_');
  std::int32_t number = 0;
  if (!read_number(s, number) || number < 0) return false;
  // After two underscores a number of 10 or more needs a closing '_', as in "__12_". Smaller
  // numbers and the form with one underscore end without it.
  return !two_underscores || number < 10 || consume(s, '_');
}

// Gr <length> _ <resource name>, with $S, $_ and $$ escaping '/', '.' and '$'.
demangle_node* parse_java_resource(parse_state& s) {
  std::int32_t length = 0;
  if (!read_number(s, length) || length < 2 || !consume(s, '_')) return nullptr;
  // The length includes the '_' just consumed. In Gr9_foo$_bar eight characters remain, which
  // split into "foo", the escape for '.' and "bar", and print as "java resource foo.bar".
  std::int32_t remaining = length - 1;
  demangle_node* joined = nullptr;
  while (remaining > 0) {
    if (at_end(s)) return nullptr;
    demangle_node* piece;
    if (peek(s) == '$') {
      char escaped;
      switch (peek_next(s)) {
        case 'S': escaped = '/'; break;
        case '_': escaped = '.'; break;
        case '$': escaped = '$'; break;
        default: return nullptr;
      }
      advance(s, 2);
      remaining -= 2;
      piece = make_character(s, escaped);
    } else {
      std::int32_t n = 0;
      while (n < remaining && s.position + n < s.end && s.position[n] != '$') ++n;
      // The piece has at least one character, because the end of the input and '$' have been
      // handled above; an empty name would be refused.
      piece = make_name(s, s.position, static_cast<std::size_t>(n));
      advance(s, n);
      remaining -= n;
    }
    // The pieces form a left-leaning chain, so printing left before right restores their order. A
    // piece that could not be made turns the chain null, which the next line catches.
    joined = joined == nullptr ? piece : make_node(s, DN_COMPOUND_NAME, joined, piece);
    if (joined == nullptr) return nullptr;
  }
  return make_node(s, DN_JAVA_RESOURCE, joined, nullptr);
}

// One row per special name that wraps one operand.
enum class operand_form : unsigned char { type, name, template_arg, encoding };
// A row is enough for names that are two letters, one operand and a fixed prefix. A new one of
// that shape needs a row here and a text in special_prefix; names with offsets or two operands are
// parsed by hand below.
struct special_name {
  char letters[3];
  demangle_node_kind kind;
  operand_form operand;
};
constexpr special_name special_names[] = {
    {"TV", DN_VTABLE, operand_form::type},           {"TT", DN_VTT, operand_form::type},
    {"TI", DN_TYPEINFO, operand_form::type},         {"TS", DN_TYPEINFO_NAME, operand_form::type},
    {"TF", DN_TYPEINFO_FN, operand_form::type},      {"TJ", DN_JAVA_CLASS, operand_form::type},
    {"TH", DN_TLS_INIT, operand_form::name},         {"TW", DN_TLS_WRAPPER, operand_form::name},
    {"TA", DN_TEMPLATE_PARAM_OBJECT, operand_form::template_arg},
    {"GV", DN_GUARD, operand_form::name},            {"GA", DN_HIDDEN_ALIAS, operand_form::encoding},
};

// The encoding form passes false for top_level, so the function named by a thunk or an alias keeps
// its parameters whatever the options are.
demangle_node* parse_operand(parse_state& s, operand_form form) {
  switch (form) {
    case operand_form::type: return parse_type(s);
    case operand_form::name: return parse_name(s);
    case operand_form::template_arg: return parse_template_arg(s);
    case operand_form::encoding: return parse_encoding(s, false);
  }
  return nullptr;
}

demangle_node* parse_special_name(parse_state& s) {
  char c1 = next_char(s);
  char c2 = next_char(s);
  // The table is searched first. A failed operand arrives at make_node as null and fails the
  // special name, with no attempt at the cases below.
  for (const special_name& row : special_names)
    if (row.letters[0] == c1 && row.letters[1] == c2) return make_node(s, row.kind, parse_operand(s, row.operand), nullptr);
  if (c1 == 'T') {
    switch (c2) {
      case 'h':
        return parse_call_offset(s, 'h') ? make_node(s, DN_THUNK, parse_encoding(s, false), nullptr) : nullptr;
      case 'v':
        return parse_call_offset(s, 'v') ? make_node(s, DN_VIRTUAL_THUNK, parse_encoding(s, false), nullptr)
                                         : nullptr;
      case 'c':
        // A covariant thunk adjusts both the object pointer and the returned pointer, hence two
        // offsets, each starting with its own letter.
        if (!parse_call_offset(s, '\0') || !parse_call_offset(s, '\0')) return nullptr;
        return make_node(s, DN_COVARIANT_THUNK, parse_encoding(s, false), nullptr);
      case 'C': {
        // TC <derived type> <offset> _ <base type>: the vtable of the base inside the derived class.
        demangle_node* derived = parse_type(s);
        std::int32_t offset = 0;
        if (derived == nullptr || !read_number(s, offset) || offset < 0 || !consume(s, '_')) return nullptr;
        // The input names the derived class first, but the base is stored on the left because it
        // prints first: "construction vtable for Base-in-Derived".
        return make_node(s, DN_CONSTRUCTION_VTABLE, parse_type(s), derived);
      }
      default:
        return nullptr;
    }
  }
  if (c1 == 'G') {
    switch (c2) {
      case 'R': {
        demangle_node* name = parse_name(s);
        std::int32_t number = 0;
        // The number may be missing, in which case it reads as 0 and prints as "reference
        // temporary #0 for ...".
        if (name == nullptr || !read_number(s, number)) return nullptr;
        return make_node(s, DN_REFERENCE_TEMPORARY, name, make_number_node(s, DN_NUMBER, number));
      }
      case 'T': {
        // The letter after GT is consumed in either case: 'n' selects the non-transactional clone,
        // another letter the transactional one.
        demangle_node_kind kind = next_char(s) == 'n' ? DN_NON_TRANSACTION_CLONE : DN_TRANSACTION_CLONE;
        return make_node(s, kind, parse_encoding(s, false), nullptr);
      }
      case 'r':
        return parse_java_resource(s);
      default:
        return nullptr;
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Parser: types, template arguments and expressions

bool is_type_qualifier_ahead(const parse_state& s) {
  // Asked before the ordinary type codes, because D also starts builtin types, decltype and pack
  // expansions. Only Dx, Do, DO and Dw are qualifiers; other D codes go on to parse_d_type.
  char c = peek(s);
  if (c == 'r' || c == 'V' || c == 'K') return true;
  char d = peek_next(s);
  return c == 'D' && (d == 'x' || d == 'o' || d == 'O' || d == 'w');
}

// Kinds that are not plain cv-qualifiers pass through unchanged, so this can be applied to a whole
// chain that also holds noexcept or throw nodes.
demangle_node_kind as_member_qualifier(demangle_node_kind kind) {
  switch (kind) {
    case DN_RESTRICT: return DN_RESTRICT_THIS;
    case DN_VOLATILE: return DN_VOLATILE_THIS;
    case DN_CONST: return DN_CONST_THIS;
    default: return kind;
  }
}

// Builds a chain linked through the left children and answers the address of the innermost empty
// child, where the caller stores what is qualified. With no qualifiers this is the slot passed in.
// Null means a failure.
demangle_node** parse_qualifiers(parse_state& s, demangle_node** slot, bool member) {
  demangle_node** first = slot;
  while (is_type_qualifier_ahead(s)) {
    char c = next_char(s);
    demangle_node_kind kind;
    demangle_node* operand = nullptr;
    if (c == 'r') {
      kind = member ? DN_RESTRICT_THIS : DN_RESTRICT;
    } else if (c == 'V') {
      kind = member ? DN_VOLATILE_THIS : DN_VOLATILE;
    } else if (c == 'K') {
      kind = member ? DN_CONST_THIS : DN_CONST;
    } else {
      char d = next_char(s);
      if (d == 'x') {
        kind = DN_TRANSACTION_SAFE;
      } else if (d == 'o') {
        kind = DN_NOEXCEPT;
      } else if (d == 'O') {
        // DO <expression> E is a noexcept with a condition, which goes to the right child; plain
        // Do has none and leaves that child null.
        kind = DN_NOEXCEPT;
        scoped_value<bool> expression(s.in_expression, true);
        operand = parse_expression(s);
        if (operand == nullptr || !consume(s, 'E')) return nullptr;
      } else {
        // Only Dw reaches this branch, as is_type_qualifier_ahead let nothing else through. Its
        // operand is the list of thrown types, closed by 'E'.
        kind = DN_THROW_SPEC;
        operand = parse_parameter_list(s);
        if (operand == nullptr || !consume(s, 'E')) return nullptr;
      }
    }
    // The left child is deliberately null for the moment; the child rule "none" lets these kinds
    // be made unfinished.
    demangle_node* n = make_node(s, kind, nullptr, operand);
    if (n == nullptr) return nullptr;
    *slot = n;
    slot = &n->u.pair.left;
  }
  // Changing the kinds to the *_THIS forms makes the printer put the words after the parameter
  // list. The loop runs from the first node to the open slot, so it touches exactly the nodes made
  // by this call.
  if (!member && peek(s) == 'F') {
    // Qualifiers in front of a function type qualify the function, as they would a member function.
    for (demangle_node** p = first; p != slot; p = &(*p)->u.pair.left) (*p)->kind = as_member_qualifier((*p)->kind);
  }
  return slot;
}

// Handles a run of qualifiers as one unit: two qualifiers in front of a type add one substitution
// for the whole, not one for each. PKc therefore records "char const" as S_ and the pointer to it
// as S0_.
demangle_node* parse_qualified_type(parse_state& s) {
  demangle_node* result = nullptr;
  demangle_node** slot = parse_qualifiers(s, &result, false);
  if (slot == nullptr) return nullptr;
  // A function type is parsed directly, because parse_type would record the unqualified function
  // as a candidate of its own and shift later back references.
  demangle_node* inner = peek(s) == 'F' ? parse_function_type(s) : parse_type(s);
  if (inner == nullptr) return nullptr;
  if ((inner->kind == DN_REFERENCE_THIS || inner->kind == DN_RVALUE_REFERENCE_THIS) && left(inner) != nullptr &&
      left(inner)->kind == DN_FUNCTION_TYPE) {
    // A ref-qualifier stays outermost, after the cv-qualifiers of the function.
    *slot = left(inner);
    // The nodes are relinked in three steps: the bare function goes under the innermost
    // cv-qualifier, the cv chain goes under the ref-qualifier, and the ref-qualifier becomes the
    // result. There is at least one qualifier here, since parse_type looked ahead for it.
    inner->u.pair.left = result;
    result = inner;
  } else {
    *slot = inner;
  }
  return add_substitution(s, result) ? result : nullptr;
}

demangle_node* parse_array_type(parse_state& s) {
  advance(s, 1);  // A
  demangle_node* dimension = nullptr;
  // A_ is an array of unknown bound; its left child stays null and prints as "[]".
  if (peek(s) != '_') {
    // A constant dimension is kept as text, so its digits print as written and no number range
    // applies.
    if (char_is_digit(peek(s))) {
      const char* start = s.position;
      while (char_is_digit(peek(s))) advance(s, 1);
      dimension = make_name(s, start, s.position - start);
    } else {
      scoped_value<bool> expression(s.in_expression, true);
      dimension = parse_expression(s);
    }
    if (dimension == nullptr) return nullptr;
  }
  if (!consume(s, '_')) return nullptr;
  // The element type is parsed last, after the dimension's closing '_'. For A3_i the dimension is
  // "3" and the element int, printed as "int [3]".
  return make_node(s, DN_ARRAY_TYPE, dimension, parse_type(s));
}

demangle_node* parse_vector_type(parse_state& s) {
  demangle_node* dimension;
  // The first '_' distinguishes the two forms: Dv4_f has a number, while Dv_ introduces an
  // expression that ends at the next '_'. Dv4_f prints as "float __vector(4)".
  if (consume(s, '_')) {
    scoped_value<bool> expression(s.in_expression, true);
    dimension = parse_expression(s);
  } else {
    std::int32_t n = 0;
    if (!read_number(s, n)) return nullptr;
    dimension = make_number_node(s, DN_NUMBER, n);
  }
  if (dimension == nullptr || !consume(s, '_')) return nullptr;
  return make_node(s, DN_VECTOR_TYPE, dimension, parse_type(s));
}

demangle_node* parse_fixed_point_type(parse_state& s) {
  std::int32_t ignored = 0;
  // Digits before the length type mean an accumulating type, their absence a fractional one. The
  // bit counts themselves are read and dropped because they do not print.
  bool accumulate = char_is_digit(peek(s));
  if (accumulate && !read_number(s, ignored)) return nullptr;
  demangle_node* length = parse_type(s);
  if (length == nullptr || !read_number(s, ignored)) return nullptr;
  // The last letter is consumed whatever it is; 's' means saturating.
  bool saturating = !at_end(s) && next_char(s) == 's';
  return make_fixed_point(s, length, accumulate, saturating);
}

// T... as a type, with the template arguments that follow it.
demangle_node* parse_template_param_type(parse_state& s) {
  demangle_node* param = parse_template_param(s);
  if (param == nullptr || peek(s) != 'I') return param;
  if (!s.in_conversion) {
    // Outside a conversion the arguments clearly belong to the parameter, so the parameter is
    // recorded first, as every template name is, and then the arguments are read.
    if (!add_substitution(s, param)) return nullptr;
    return with_template_args(s, param);
  }
  // In a conversion operator's type the arguments may belong to the enclosing name instead: they stay with
  // the parameter only when a second argument list follows.
  const char* saved_position = s.position;
  std::int32_t saved_nodes = s.nodes_used;
  std::int32_t saved_substitutions = s.substitutions_used;
  advance(s, 1);
  demangle_node* args = parse_template_args(s);
  // A second 'I' shows that the first list was the parameter's own. In _ZN1AcvT_IiEEv no second
  // list follows, so <int> goes back to the operator and the name prints as "A::operator
  // int<int>()".
  if (args != nullptr && peek(s) == 'I') {
    if (!add_substitution(s, param)) return nullptr;
    return make_node(s, DN_TEMPLATE, param, args);
  }
  // The first attempt is undone by resetting position, nodes and substitutions together; leaving
  // out one would renumber back references or leak slots. nodes_made is deliberately not reset, so
  // repeated attempts still use up the node budget. last_name was restored by parse_template_args.
  s.position = saved_position;
  s.nodes_used = saved_nodes;
  s.substitutions_used = saved_substitutions;
  return param;
}

// D <letter> types; *candidate says whether the result enters the substitution table.
demangle_node* parse_d_type(parse_state& s, bool* candidate) {
  advance(s, 1);  // D
  char c = next_char(s);
  *candidate = false;
  // Builtin types answer at once with *candidate false, as do auto, decltype(auto) and fixed-point
  // types. decltype, pack expansions and vectors set it to true.
  int builtin = d_builtin_index(c);
  if (builtin >= 0) return make_builtin(s, &builtin_types[builtin]);
  switch (c) {
    case 'a':
      return make_name(s, "auto");
    case 'c':
      return make_name(s, "decltype(auto)");
    case 'F':
      return parse_fixed_point_type(s);
    case 'T':
    case 't': {
      *candidate = true;
      demangle_node* expression;
      {
        scoped_value<bool> in_expression(s.in_expression, true);
        expression = parse_expression(s);
      }
      // The expression's own flag has been restored by now, so what follows the decltype is again
      // read outside an expression.
      if (expression == nullptr || !consume(s, 'E')) return nullptr;
      return make_node(s, DN_DECLTYPE, expression, nullptr);
    }
    case 'p':
      *candidate = true;
      return make_node(s, DN_PACK_EXPANSION, parse_type(s), nullptr);
    case 'v':
      *candidate = true;
      return parse_vector_type(s);
    default:
      return nullptr;
  }
}

// Parses one type and records it as a candidate where the rules demand it. The parts are parsed,
// and recorded, before the whole: PPi gives int* as S_ and int** as S0_.
demangle_node* parse_type(parse_state& s) {
  nesting level(s);
  if (level.too_deep()) return nullptr;
  // The qualified path records its own result, so it returns directly instead of falling to the
  // common step at the end.
  if (is_type_qualifier_ahead(s)) return parse_qualified_type(s);
  char c = peek(s);
  demangle_node* result;
  bool candidate = true;
  switch (c) {
    case 'a': case 'b': case 'c': case 'd': case 'e': case 'f': case 'g': case 'h': case 'i': case 'j':
    case 'l': case 'm': case 'n': case 'o': case 's': case 't': case 'v': case 'w': case 'x': case 'y':
    case 'z':
      advance(s, 1);
      // Builtin types are not candidates. Only the listed letters index the table, so the rows
      // with null names are not reached from here.
      return make_builtin(s, &builtin_types[c - 'a']);
    case 'u':
      advance(s, 1);
      result = make_node(s, DN_VENDOR_TYPE, parse_source_name(s), nullptr);
      break;
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
    case 'N': case 'Z':
      result = parse_name(s);
      break;
    case 'A':
      result = parse_array_type(s);
      break;
    case 'C': case 'G': case 'P': case 'R': case 'O': {
      advance(s, 1);
      // All five are one letter and an operand, differing only in the kind.
      demangle_node_kind kind = c == 'C' ? DN_COMPLEX
                                : c == 'G' ? DN_IMAGINARY
                                : c == 'P' ? DN_POINTER
                                : c == 'R' ? DN_REFERENCE
                                           : DN_RVALUE_REFERENCE;
      result = make_node(s, kind, parse_type(s), nullptr);
      break;
    }
    case 'F':
      result = parse_function_type(s);
      break;
    case 'M': {
      advance(s, 1);
      // The class is parsed in a statement of its own because the order in which function
      // arguments are evaluated is not fixed, and both calls move the position.
      demangle_node* class_type = parse_type(s);
      result = class_type != nullptr ? make_node(s, DN_MEMBER_POINTER, class_type, parse_type(s)) : nullptr;
      break;
    }
    case 'T':
      result = parse_template_param_type(s);
      break;
    case 'S': {
      char d = peek_next(s);
      if (char_is_digit(d) || char_is_upper(d) || d == '_') {
        result = parse_substitution(s, false);
        // With template arguments after it, the back reference forms a new type, which does become
        // a candidate.
        if (result == nullptr || peek(s) != 'I') return result;  // a back reference is no new candidate
        result = with_template_args(s, result);
      } else {
        result = parse_name(s);
        // An abbreviation alone, such as Ss, is not recorded. With arguments, as in SaIcE, the
        // node is a template and is recorded below.
        if (result != nullptr && result->kind == DN_STD_ABBREVIATION) return result;
      }
      break;
    }
    case 'U': {
      advance(s, 1);
      // The qualifier may have template arguments of its own and comes before the type. The node
      // keeps the type on the left and the qualifier on the right, since the type prints first.
      demangle_node* qualifier = with_template_args(s, parse_source_name(s));
      result = qualifier != nullptr ? make_node(s, DN_VENDOR_QUALIFIER, parse_type(s), qualifier) : nullptr;
      break;
    }
    case 'D':
      result = parse_d_type(s, &candidate);
      break;
    default:
      return nullptr;
  }
  if (result == nullptr) return nullptr;
  // The one place where ordinary types are recorded, after all their parts. A case above that must
  // not be recorded has to return early or clear the candidate flag.
  if (candidate && !add_substitution(s, result)) return nullptr;
  return result;
}

// A function type open in its enclosing ones for the life of a scope.
class function_depth {
 public:
  // Counts only function types, apart from the general nesting count, because parse_function_type
  // applies its own limit to them.
  explicit function_depth(parse_state& s) : s_(s) { ++s_.function_depth; }
  ~function_depth() { --s_.function_depth; }
  function_depth(const function_depth&) = delete;
  function_depth& operator=(const function_depth&) = delete;

 private:
  parse_state& s_;
};

demangle_node* parse_ref_qualifier(parse_state& s, demangle_node* n) {
  if (n == nullptr) return nullptr;
  // Inside a function type the ref-qualifier stands after the parameters, just before the closing
  // 'E', and wraps the finished node.
  if (consume(s, 'R')) return make_node(s, DN_REFERENCE_THIS, n, nullptr);
  if (consume(s, 'O')) return make_node(s, DN_RVALUE_REFERENCE_THIS, n, nullptr);
  return n;
}

demangle_node* parse_function_type(parse_state& s) {
  // DEMANGLE_UNLIMITED_LENGTH lifts this limit; the nesting count in parse_type then remains as
  // the bound.
  if ((s.options & DEMANGLE_UNLIMITED_LENGTH) == 0 && s.function_depth > FUNCTION_DEPTH_LIMIT) return nullptr;
  function_depth open(s);
  if (!consume(s, 'F')) return nullptr;
  consume(s, 'Y');  // extern "C" does not print
  // A function type inside another type always states its return type, hence the true.
  demangle_node* type = parse_ref_qualifier(s, parse_bare_function_type(s, true));
  return type != nullptr && consume(s, 'E') ? type : nullptr;
}

demangle_node* parse_bare_function_type(parse_state& s, bool has_return_type) {
  // Raising the depth makes names_the_entity false while the return and parameter types are read,
  // so functions enclosing local types keep their return types there.
  scoped_value<std::int32_t> argument(s.argument_depth, s.argument_depth + 1);
  // A 'J' states explicitly that a return type follows, overriding what the caller derived from
  // the name.
  if (consume(s, 'J')) has_return_type = true;
  demangle_node* return_type = nullptr;
  if (has_return_type) {
    return_type = parse_type(s);
    if (return_type == nullptr) return nullptr;
  }
  demangle_node* parameters = parse_parameter_list(s);
  // A list is required even for a function without parameters, where it consists of the single
  // type 'v'.
  if (parameters == nullptr) return nullptr;
  return make_node(s, DN_FUNCTION_TYPE, return_type, parameters);
}

bool ends_parameter_list(const parse_state& s) {
  char c = peek(s);
  // R or O right before 'E' is a ref-qualifier, as a reference type would need another type after
  // it. The '.' starts a clone suffix, which is not part of the types.
  return c == '\0' || c == 'E' || c == '.' || ((c == 'R' || c == 'O') && peek_next(s) == 'E');
}

demangle_node* parse_parameter_list(parse_state& s) {
  // An empty list is a failure, not an empty parameter list.
  if (ends_parameter_list(s)) return nullptr;
  demangle_node* list = nullptr;
  // tail holds the address of the last empty right child, so each type is appended in order
  // without walking the list again.
  demangle_node** tail = &list;
  while (!ends_parameter_list(s)) {
    demangle_node* type = parse_type(s);
    if (type == nullptr) return nullptr;
    *tail = make_node(s, DN_ARGUMENT_LIST, type, nullptr);
    if (*tail == nullptr) return nullptr;
    tail = &(*tail)->u.pair.right;
  }
  // (void) is the empty parameter list.
  demangle_node* only = left(list);
  // The list node is kept and only its element removed: a null list would mean a failed parse to
  // the callers, while a node without an element prints nothing between the parentheses.
  if (right(list) == nullptr && only->kind == DN_BUILTIN_TYPE && only->u.builtin->print_class == PRINT_VOID)
    list->u.pair.left = nullptr;
  return list;
}

demangle_node* parse_template_param(parse_state& s) {
  if (!consume(s, 'T')) return nullptr;
  // T_ is parameter 0 and T0_ parameter 1, the index later used by index_template_argument.
  // INT32_MAX is refused because of the n + 1.
  std::int32_t index = 0;
  if (!consume(s, '_')) {
    std::int32_t n = 0;
    if (!read_unsigned_number(s, n) || n == INT32_MAX || !consume(s, '_')) return nullptr;
    index = n + 1;
  }
  return make_number_node(s, DN_TEMPLATE_PARAM, index);
}

demangle_node* parse_template_args(parse_state& s) {
  // A constructor after the arguments names the template, not the last name inside them.
  scoped_value<demangle_node*> keep(s.last_name);
  // Local names inside the arguments are types and not the entity named, which the raised depth
  // tells names_the_entity.
  scoped_value<std::int32_t> argument(s.argument_depth, s.argument_depth + 1);
  // IE is an empty argument list: one node without an element. pack_length counts it as 0, and
  // print_list prints nothing for it.
  if (consume(s, 'E')) return make_node(s, DN_TEMPLATE_ARGUMENT_LIST, nullptr, nullptr);
  demangle_node* list = nullptr;
  demangle_node** tail = &list;
  do {
    demangle_node* arg = parse_template_arg(s);
    if (arg == nullptr) return nullptr;
    *tail = make_node(s, DN_TEMPLATE_ARGUMENT_LIST, arg, nullptr);
    if (*tail == nullptr) return nullptr;
    // The same tail technique as in parse_parameter_list. The loop ends at the closing 'E' or at
    // an argument that fails, and at the end of the input the next argument does fail.
    tail = &(*tail)->u.pair.right;
  } while (!consume(s, 'E'));
  return list;
}

demangle_node* parse_template_arg(parse_state& s) {
  nesting level(s);
  if (level.too_deep()) return nullptr;
  switch (peek(s)) {
    case 'X': {
      advance(s, 1);
      demangle_node* expression;
      {
        scoped_value<bool> in_expression(s.in_expression, true);
        expression = parse_expression(s);
      }
      return expression != nullptr && consume(s, 'E') ? expression : nullptr;
    }
    case 'L':
      return parse_expr_primary(s);
    case 'I':
    case 'J':
      advance(s, 1);
      return parse_template_args(s);
    default:
      return parse_type(s);
  }
}

demangle_node* parse_function_param(parse_state& s) {
  advance(s, 2);  // fp
  std::int32_t index;
  // fpT is 0 and prints "this", fp_ is 1 and prints "{parm#1}", fp0_ is 2 and prints "{parm#2}".
  if (consume(s, 'T')) {
    index = 0;
  } else if (consume(s, '_')) {
    index = 1;
  } else {
    std::int32_t n = 0;
    // The bound leaves room for the n + 2 that follows.
    if (!read_unsigned_number(s, n) || n > INT32_MAX - 2 || !consume(s, '_')) return nullptr;
    index = n + 2;
  }
  return make_number_node(s, DN_FUNCTION_PARAM, index);
}

demangle_node* parse_initializer_list(parse_state& s) {
  // tl names the type before the list, il does not; without a type the left child is null and the
  // braces print alone.
  bool typed = peek(s) == 't';
  advance(s, 2);  // il or tl
  demangle_node* type = nullptr;
  if (typed && (type = parse_type(s)) == nullptr) return nullptr;
  if (s.end - s.position < 2) return nullptr;
  return make_node(s, DN_INITIALIZER_LIST, type, parse_expression_list(s, 'E'));
}

demangle_node* parse_unresolved_name(parse_state& s) {
  advance(s, 2);  // sr
  demangle_node* scope;
  char c = peek(s);
  // unresolved_state is 1 while the older reading is allowed, -1 once it has been used, and 0 in
  // the retry, where this branch is closed. With -1 the test still holds, so one parse keeps to
  // one reading throughout.
  if (s.unresolved_state != 0 && (char_is_lower(c) || char_is_digit(c) || c == 'C' || c == 'L' || c == 'U')) {
    // The older reading of a plain scope; a failed demangling is retried without it.
    s.unresolved_state = -1;
    // False keeps the components out of the substitution table, unlike in a nested name.
    scope = parse_prefix(s, false);
    if (scope == nullptr) return nullptr;
    consume(s, 'E');
  } else {
    scope = parse_type(s);
    if (scope == nullptr) return nullptr;
  }
  // A failed name passes through with_template_args as null and fails the qualified name.
  return make_node(s, DN_QUALIFIED_NAME, scope, with_template_args(s, parse_unqualified_name(s)));
}

demangle_node* parse_unary_operand(parse_state& s, demangle_node* op) {
  bool postfix = false;
  // For ++ and --, a '_' after the code marks the prefix form. pp_fp_ prints as "++{parm#1}" and
  // ppfp_ as "{parm#1}++".
  if (is_operator(op, "pp") || is_operator(op, "mm")) postfix = !consume(s, '_');
  // sizeof... over a captured pack is followed by template arguments instead of an expression.
  demangle_node* operand = is_operator(op, "sP") ? parse_template_args(s) : parse_expression(s);
  // The postfix form is marked by a pair that holds the operand twice. print_unary recognises it
  // by the kind DN_BINARY_OPERANDS and prints only the left one.
  if (postfix) operand = make_node(s, DN_BINARY_OPERANDS, operand, operand);
  return make_node(s, DN_UNARY, op, operand);
}

demangle_node* parse_binary_operands(parse_state& s, demangle_node* op) {
  demangle_node* first;
  // What the first operand is depends on the operator: a type for the named casts, the folded
  // operator for folds, a field name for "di" and an expression otherwise.
  if (is_operator(op, "dc") || is_operator(op, "sc") || is_operator(op, "cc") || is_operator(op, "rc")) {
    first = parse_type(s);
  } else if (is_operator(op, "fl") || is_operator(op, "fr")) {
    first = parse_operator_name(s);
  } else if (is_operator(op, "di")) {
    first = parse_unqualified_name(s);
  } else {
    first = parse_expression(s);
  }
  if (first == nullptr) return nullptr;
  demangle_node* second;
  // A call has any number of arguments up to 'E'; an empty list is a node without an element and
  // so no failure.
  if (is_operator(op, "cl")) {
    second = parse_expression_list(s, 'E');
  } else if (is_operator(op, "dt") || is_operator(op, "pt")) {
    // The right side of '.' and '->' is normally a member name with optional template arguments.
    // Only a leading gs or sr makes it an expression, since those introduce qualified names.
    bool expression = (peek(s) == 'g' && peek_next(s) == 's') || (peek(s) == 's' && peek_next(s) == 'r');
    second = expression ? parse_expression(s) : with_template_args(s, parse_unqualified_name(s));
  } else {
    second = parse_expression(s);
  }
  // A node has just two children, so the operator takes one and the operand pair the other.
  // print_binary checks for this shape.
  return make_node(s, DN_BINARY, op, make_node(s, DN_BINARY_OPERANDS, first, second));
}

demangle_node* parse_ternary_operands(parse_state& s, demangle_node* op) {
  demangle_node* first;
  demangle_node* second;
  demangle_node* third = nullptr;
  bool has_third = true;
  bool is_new = is_operator(op, "nw") || is_operator(op, "na");
  if (is_operator(op, "qu") || is_operator(op, "dX")) {
    // The three operands are read in separate statements to fix their order. If one fails, the
    // later ones may still be tried, but the test at the end rejects the whole.
    first = parse_expression(s);
    second = parse_expression(s);
    third = parse_expression(s);
  } else if (is_operator(op, "fL") || is_operator(op, "fR")) {
    // These are the folds with an initial value; the first operand is the operator being folded.
    first = parse_operator_name(s);
    second = parse_expression(s);
    third = parse_expression(s);
  } else if (is_new) {
    // new: placement list up to '_', the type, then no initializer, "pi" with a list, or a braced list.
    first = parse_expression_list(s, '_');
    second = parse_type(s);
    // nw_iE is "new int" with nothing more. has_third records that the missing operand is
    // intended, which separates this case from an initializer that failed to parse.
    if (consume(s, 'E')) {
      has_third = false;
    } else if (peek(s) == 'p' && peek_next(s) == 'i') {
      advance(s, 2);
      third = parse_expression_list(s, 'E');
    } else if (peek(s) == 'i' && peek_next(s) == 'l') {
      third = parse_expression(s);
    } else {
      return nullptr;
    }
  } else {
    return nullptr;
  }
  // Only a new without initializer has no third operand; an initializer that failed fails the expression.
  if (first == nullptr || second == nullptr || (third == nullptr && has_third)) return nullptr;
  // Three operands are spread over two nested pairs. Only DN_TERNARY_REST may lack its right
  // child, which is where a new without initializer leaves it null.
  return make_node(s, DN_TERNARY, op,
                   make_node(s, DN_TERNARY_FIRST, first, make_node(s, DN_TERNARY_REST, second, third)));
}

demangle_node* parse_operator_expression(parse_state& s) {
  // In an expression this yields a table operator, a vendor operator or a cast. A conversion name,
  // which cv gives outside an expression, falls to the default and fails.
  demangle_node* op = parse_operator_name(s);
  if (op == nullptr) return nullptr;
  switch (op->kind) {
    case DN_OPERATOR:
      // sizeof and alignof of a type
      if (is_operator(op, "st") || is_operator(op, "at")) return make_node(s, DN_UNARY, op, parse_type(s));
      // The operand count in operator_table decides how the rest is parsed, so a wrong count there
      // misreads everything after the operator.
      switch (op->u.op->operands) {
        case 0: return make_node(s, DN_NULLARY, op, nullptr);
        case 1: return parse_unary_operand(s, op);
        case 2: return parse_binary_operands(s, op);
        case 3: return parse_ternary_operands(s, op);
        default: return nullptr;
      }
    case DN_EXTENDED_OPERATOR:
      // Vendor operators are accepted with no operand or with one; higher counts fail.
      if (op->u.counted.number == 0) return make_node(s, DN_NULLARY, op, nullptr);
      if (op->u.counted.number == 1) return make_node(s, DN_UNARY, op, parse_expression(s));
      return nullptr;
    case DN_CAST: {
      // cv <type> _ starts a list of operands closed by 'E'; without the '_' a single expression
      // follows. cvifp_ prints as "(int){parm#1}".
      demangle_node* operand = consume(s, '_') ? parse_expression_list(s, 'E') : parse_expression(s);
      return make_node(s, DN_UNARY, op, operand);
    }
    default:
      return nullptr;
  }
}

demangle_node* parse_expression(parse_state& s) {
  nesting level(s);
  if (level.too_deep()) return nullptr;
  char c = peek(s);
  char d = peek_next(s);
  // Literals, template parameters and the special two-letter codes are tested before the operator
  // table, which has no rows for them. What matches none of these is read as an operator.
  if (c == 'L') return parse_expr_primary(s);
  if (c == 'T') return parse_template_param(s);
  if (c == 's' && d == 'r') return parse_unresolved_name(s);
  if (c == 's' && d == 'p') {
    advance(s, 2);
    // sp expands its pattern once for each element of the pack, which the printer does in
    // print_pack_expansion.
    return make_node(s, DN_PACK_EXPANSION, parse_expression(s), nullptr);
  }
  if (c == 'f' && d == 'p') return parse_function_param(s);
  if (char_is_digit(c) || (c == 'o' && d == 'n')) {
    // Only "on" is skipped here; a name that begins with a digit has no marker.
    if (c == 'o') advance(s, 2);
    return with_template_args(s, parse_unqualified_name(s));
  }
  if ((c == 'i' || c == 't') && d == 'l') return parse_initializer_list(s);
  if (c == 'u') {
    advance(s, 1);
    demangle_node* name = parse_source_name(s);
    // A vendor expression is a name and an argument list up to 'E', printed like a call.
    return name != nullptr ? make_node(s, DN_VENDOR_EXPRESSION, name, parse_template_args(s)) : nullptr;
  }
  return parse_operator_expression(s);
}

demangle_node* parse_expression_list(parse_state& s, char terminator) {
  // An immediately closed list still gives a node, with a null element, so callers can tell "no
  // operands" from a failure.
  if (consume(s, terminator)) return make_node(s, DN_ARGUMENT_LIST, nullptr, nullptr);
  demangle_node* list = nullptr;
  demangle_node** tail = &list;
  do {
    demangle_node* expression;
    {
      scoped_value<bool> in_expression(s.in_expression, true);
      // The flag is set for each element separately and restored before the next node is made, so
      // a cv inside the list is read as a cast wherever the list occurs.
      expression = parse_expression(s);
    }
    if (expression == nullptr) return nullptr;
    *tail = make_node(s, DN_ARGUMENT_LIST, expression, nullptr);
    if (*tail == nullptr) return nullptr;
    tail = &(*tail)->u.pair.right;
  } while (!consume(s, terminator));
  return list;
}

demangle_node* parse_expr_primary(parse_state& s) {
  if (!consume(s, 'L')) return nullptr;
  demangle_node* result;
  if (peek(s) == '_' || peek(s) == 'Z') {
    // False for top_level makes the leading '_' optional, keeps the parameter types and leaves
    // clone suffixes alone.
    result = parse_mangled_name(s, false);  // an external name
  } else {
    demangle_node* type = parse_type(s);
    if (type == nullptr) return nullptr;
    // The type is recognised by its row address. LDnE has no value and answers the type node
    // itself, so it prints as decltype(nullptr).
    if (type->kind == DN_BUILTIN_TYPE && type->u.builtin == &builtin_types[33] && consume(s, 'E')) return type;
    bool negative = consume(s, 'n');
    const char* start = s.position;
    // The value is kept as raw text up to 'E': Li5E gives "5", and Lin3E gives "3" in a negative
    // literal. The end test inside the loop is needed because peek answers '\0' there, which is
    // not 'E'.
    while (peek(s) != 'E') {
      if (at_end(s)) return nullptr;
      advance(s, 1);
    }
    // A literal with no text between type and 'E' fails, since make_name refuses an empty name.
    result = make_node(s, negative ? DN_NEGATIVE_LITERAL : DN_LITERAL, type, make_name(s, start, s.position - start));
  }
  return result != nullptr && consume(s, 'E') ? result : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Public tree operations

void itanium_parse_state_init(const char* text, demangle_flags options, std::size_t length,
                              itanium_parse_state* state) {
  // Sets everything except the two storage pointers and unresolved_state, which the caller has to
  // supply before parsing, as begin_parse does.
  state->start = text;
  state->end = text + length;
  state->options = options;
  state->position = text;
  state->nodes_used = 0;
  // Two nodes and one substitution per input character. The storage the caller attaches must have
  // at least these sizes. The cast holds for lengths up to INT32_MAX / 2, which the entry points
  // check.
  state->node_capacity = static_cast<std::int32_t>(2 * length);
  state->substitutions_used = 0;
  state->substitution_capacity = static_cast<std::int32_t>(length);
  state->last_name = nullptr;
  state->in_expression = false;
  state->in_conversion = false;
  state->function_depth = 0;
  state->recursion = 0;
  state->nodes_made = 0;
  state->argument_depth = 0;
}

demangle_node* itanium_make_node(itanium_parse_state* state, demangle_node_kind kind, demangle_node* l,
                                 demangle_node* r) {
  // Values outside the enumeration are refused before they reach the rule table.
  if (kind >= DN_KIND_COUNT) return nullptr;
  // Children are checked before a node is taken, so a call that fails because of a failed child
  // uses no slot.
  switch (rule_of(kind)) {
    case child_rule::both:
      if (l == nullptr || r == nullptr) return nullptr;
      break;
    case child_rule::left:
      if (l == nullptr) return nullptr;
      break;
    case child_rule::right:
      if (r == nullptr) return nullptr;
      break;
    case child_rule::none:
      break;
    case child_rule::refused:
      return nullptr;
  }
  demangle_node* n = take_node(*state);
  if (n == nullptr) return nullptr;
  n->kind = kind;
  n->u.pair.left = l;
  n->u.pair.right = r;
  return n;
}

demangle_node* itanium_make_name(itanium_parse_state* state, const char* text, std::int32_t length) {
  demangle_node* n = take_node(*state);
  // An exhausted store gives a null node, which the setter answers with 0.
  return dnode_set_name(n, text, length) ? n : nullptr;
}

int dnode_set_name(demangle_node* node, const char* text, std::int32_t length) {
  // All tests come before the first write, so a refused call leaves the node unchanged.
  if (node == nullptr || text == nullptr || length < 1) return 0;
  node->kind = DN_NAME;
  // The guards are reset here as well, because the caller may pass a node that did not come from
  // take_node.
  node->print_guard = 0;
  node->count_guard = 0;
  node->u.name.text = text;
  node->u.name.length = length;
  return 1;
}

int dnode_set_extended_operator(demangle_node* node, std::int32_t operands, demangle_node* name) {
  if (node == nullptr || name == nullptr || operands < 0) return 0;
  node->kind = DN_EXTENDED_OPERATOR;
  // The operand count and the name share one payload, which the constructor and destructor nodes
  // also use for their kind and class name. find_argument_pack can therefore treat all three
  // alike.
  node->u.counted.number = operands;
  node->u.counted.child = name;
  return 1;
}

namespace {
int set_ctor_or_dtor(demangle_node* node, demangle_node_kind kind, std::int32_t which, demangle_node* name) {
  // Kinds run from 1 to 5. Zero stays free, which lets itanium_ctor_dtor_kind use it for "not a
  // constructor" or "not a destructor".
  if (node == nullptr || name == nullptr || which < 1 || which > 5) return 0;
  node->kind = kind;
  node->u.counted.number = which;
  node->u.counted.child = name;
  return 1;
}
}  // namespace

int dnode_set_ctor(demangle_node* node, std::int32_t kind, demangle_node* name) {
  return set_ctor_or_dtor(node, DN_CTOR, kind, name);
}

int dnode_set_dtor(demangle_node* node, std::int32_t kind, demangle_node* name) {
  return set_ctor_or_dtor(node, DN_DTOR, kind, name);
}

demangle_node* itanium_parse_mangled_name(itanium_parse_state* state, bool top_level) {
  // The state must already have its node and substitution storage attached. The nodes of the
  // result live in that storage.
  return parse_mangled_name(*state, top_level);
}

// Does not test whether the whole input was read; the caller can compare position with end.
demangle_node* itanium_parse_type(itanium_parse_state* state) { return parse_type(*state); }

// ---------------------------------------------------------------------------------------------------------------
// Printer: output, guards, templates and scopes

namespace {

// The templates whose arguments are in scope, innermost first.
struct template_frame {
  // A frame lives on the call stack of the function that pushed it, or among the copies in
  // print_state::frames. The pointer to the next outer template is followed when an argument
  // refers to an outer parameter.
  template_frame* next;
  demangle_node* tmpl;
};

// A type modifier waiting to be printed where the declarator puts it.
struct modifier_record {
  // Records live in the stack frames of the print functions and form a list with the most recent
  // modifier first. A nested call sets "printed" to tell the pusher that the modifier has found
  // its place, such as inside the parentheses of a function pointer.
  modifier_record* next;
  demangle_node* mod;
  bool printed;
  template_frame* templates;  // in force while the modifier prints
};

struct component_record {
  // One record per active print_node call, linked to its caller's. Walking the parents shows which
  // nodes are being printed at this moment and in which scope, as needed by enters_a_cycle and
  // on_component_stack.
  demangle_node* node;
  component_record* parent;
  const demangle_node* scope;  // the innermost template when the node was entered, or null
  bool in_lambda;              // entered inside a lambda's parameter list
};

// The template stack in force where a reference to a template parameter was first printed.
struct saved_scope {
  // The template parameter node itself is the key. Since substitutions share nodes, meeting the
  // same address again means the same written parameter.
  demangle_node* node;
  template_frame* templates;
};

struct free_deleter {
  // These arrays come from malloc and must go back through free, not delete[]. No destructors run,
  // so element types have to be trivial.
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using heap_array = std::unique_ptr<T[], free_deleter>;

template <class T>
heap_array<T> allocate_array(std::uint64_t count) {
  // malloc(0) may answer null, which would look like an allocation failure; one element avoids
  // that for empty input.
  if (count == 0) count = 1;
  // Guards the multiplication below against wrapping round to a small size. The memory is left
  // uninitialised, which is why take_node clears what it hands out.
  if (count > SIZE_MAX / sizeof(T)) return nullptr;
  return heap_array<T>(static_cast<T*>(std::malloc(static_cast<std::size_t>(count) * sizeof(T))));
}

struct print_state {
  // Up to 255 characters and the terminator that flush adds.
  char buffer[256];
  std::size_t length;
  // The last character printed, kept across flushes. It decides on blanks, for example between two
  // '>' or before a '('.
  char last;
  demangle_callback callback;
  void* data;
  template_frame* templates;
  modifier_record* modifiers;
  // Once set it stays set: print_char and print_node do nothing more, and the whole print answers
  // false. Code can therefore go on after a failure without testing each call.
  bool error;
  std::int32_t recursion;
  std::int32_t lambda_depth;
  std::int64_t pack_index;  // -1: the whole pack
  // Together with length this tells print_list whether anything was printed since a given moment,
  // even when the buffer was emptied in between.
  std::uint64_t flush_count;
  component_record* components;
  saved_scope* scopes;
  std::uint64_t scopes_used;
  std::uint64_t scopes_capacity;
  template_frame* frames;
  std::uint64_t frames_used;
  std::uint64_t frames_capacity;
  // The innermost template whose name or arguments are being printed. print_conversion needs it
  // because a conversion's target type is written in terms of the arguments that follow it.
  demangle_node* current_template;
  std::uint64_t steps;    // nodes printed and searched, against PRINT_STEP_LIMIT
  std::uint64_t printed;  // characters, against PRINT_OUTPUT_LIMIT
  // Results of the counting pass, from which the sizes of the two arrays above are derived.
  std::uint64_t templates_counted;
  std::uint64_t scopes_counted;
};

bool java(demangle_flags options) { return (options & DEMANGLE_STYLE_JAVA) != 0; }

void flush(print_state& ps) {
  // The index is at most 255, as print_char flushes before it would exceed that. The callback
  // receives the text terminated and with its length, in pieces that need not end at word
  // boundaries.
  ps.buffer[ps.length] = '\0';
  ps.callback(ps.buffer, ps.length, ps.data);
  ps.length = 0;
  ++ps.flush_count;
}

void print_char(print_state& ps, char c) {
  if (ps.error) return;
  // Counts each character before storing it; exceeding the limit turns into an ordinary print
  // error.
  if (++ps.printed > PRINT_OUTPUT_LIMIT) {
    ps.error = true;
    return;
  }
  // Flushing only when the next character arrives leaves the most recent text in the buffer, where
  // print_list may still take back a separator.
  if (ps.length == 255) flush(ps);
  ps.buffer[ps.length++] = c;
  ps.last = c;
}

void print_span(print_state& ps, const char* text, std::size_t length) {
  // The error test ends a long span as soon as the output limit is reached.
  for (std::size_t i = 0; i < length && !ps.error; ++i) print_char(ps, text[i]);
}

void print_text(print_state& ps, const char* text) { print_span(ps, text, std::strlen(text)); }

void print_decimal(print_state& ps, std::int64_t value) {
  // A signed 64-bit value needs at most 20 characters and the terminator.
  char digits[24];
  int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
  print_span(ps, digits, static_cast<std::size_t>(n));
}

bool over_step_limit(print_state& ps) {
  // Counts and tests in one step, so a caller that asks has also paid for the visit.
  if (++ps.steps <= PRINT_STEP_LIMIT) return false;
  ps.error = true;
  return true;
}

void print_node(print_state& ps, demangle_flags options, demangle_node* n);
void print_expression_apart(print_state& ps, demangle_flags options, demangle_node* n);
void print_modifier(print_state& ps, demangle_flags options, demangle_node* n);
void print_modifier_list(print_state& ps, demangle_flags options, modifier_record* mods, bool suffix);
void print_function_type(print_state& ps, demangle_flags options, demangle_node* type, modifier_record* mods);
void print_array_type(print_state& ps, demangle_flags options, demangle_node* type, modifier_record* mods);
void print_subexpression(print_state& ps, demangle_flags options, demangle_node* n);

// The i-th element of a template argument list; a negative i is the whole list (the whole pack).
demangle_node* index_template_argument(demangle_node* list, std::int64_t i) {
  // A negative index answers the list itself, which is how a pack index of -1 selects the whole
  // pack.
  if (i < 0) return list;
  for (; list != nullptr; list = right(list)) {
    // The kind is checked at each link, and an index beyond the end gives null. Callers treat that
    // as an error or as "no pack".
    if (list->kind != DN_TEMPLATE_ARGUMENT_LIST) return nullptr;
    if (i <= 0) break;
    --i;
  }
  return list != nullptr ? left(list) : nullptr;
}

demangle_node* find_template_argument(print_state& ps, const demangle_node* param) {
  // A parameter with no template in scope cannot be resolved, so the print fails instead of
  // showing an invented name.
  if (ps.templates == nullptr) {
    ps.error = true;
    return nullptr;
  }
  return index_template_argument(right(ps.templates->tmpl), param->u.number);
}

// The argument of a parameter, and of a pack the element at the pack index.
demangle_node* resolve_template_param(print_state& ps, const demangle_node* param) {
  // Two lookups for a pack: the parameter's index finds the nested argument list, then the pack
  // index selects its element. For T_ bound to the pack <int, char> and pack index 1 the result is
  // char.
  demangle_node* arg = find_template_argument(ps, param);
  if (arg != nullptr && arg->kind == DN_TEMPLATE_ARGUMENT_LIST) arg = index_template_argument(arg, ps.pack_index);
  return arg;
}

// The first argument pack that a template parameter under the node refers to.
demangle_node* find_argument_pack(print_state& ps, demangle_node* n) {
  // The search shares the step limit with printing, because it walks the same shared nodes and is
  // repeated for each expansion.
  if (n == nullptr || ps.error || over_step_limit(ps)) return nullptr;
  if (ps.recursion > PRINT_DEPTH_LIMIT) {
    ps.error = true;
    return nullptr;
  }
  switch (n->kind) {
    case DN_TEMPLATE_PARAM: {
      // In a lambda's parameter list the parameters are the lambda's own auto parameters, which have no pack.
      if (ps.lambda_depth > 0) return nullptr;
      demangle_node* arg = find_template_argument(ps, n);
      return arg != nullptr && arg->kind == DN_TEMPLATE_ARGUMENT_LIST ? arg : nullptr;
    }
    // These kinds end the search. Some have no pair of children to follow, and an inner pack
    // expansion deals with its own pack, which must not drive the outer one.
    case DN_NAME: case DN_FUNCTION_PARAM: case DN_STD_ABBREVIATION: case DN_BUILTIN_TYPE: case DN_FIXED_POINT_TYPE:
    case DN_OPERATOR: case DN_CHARACTER: case DN_NUMBER: case DN_LAMBDA: case DN_DEFAULT_ARGUMENT:
    case DN_UNNAMED_TYPE: case DN_PACK_EXPANSION: case DN_ABI_TAG:
      return nullptr;
    case DN_CTOR: case DN_DTOR: case DN_EXTENDED_OPERATOR:
      return find_argument_pack(ps, n->u.counted.child);
    default: {
      scoped_value<std::int32_t> deeper(ps.recursion, ps.recursion + 1);
      // The left side is searched first and the first pack found decides the number of
      // repetitions.
      demangle_node* pack = find_argument_pack(ps, left(n));
      return pack != nullptr ? pack : find_argument_pack(ps, right(n));
    }
  }
}

std::int64_t pack_length(const demangle_node* pack) {
  std::int64_t count = 0;
  // An empty pack is a single node without an element, so the test of the left child makes its
  // length 0. A null pack also gives 0.
  for (; pack != nullptr && pack->kind == DN_TEMPLATE_ARGUMENT_LIST && left(pack) != nullptr; pack = right(pack))
    ++count;
  return count;
}

// The counting pass: templates and references to template parameters, which size the saved scopes.
void count_templates_and_scopes(print_state& ps, demangle_node* n) {
  // A node is entered at most twice. Shared nodes could otherwise be reached by an exponential
  // number of paths, and this pass has no step limit of its own.
  if (n == nullptr || n->count_guard >= 2 || ps.recursion > PRINT_DEPTH_LIMIT) return;
  ++n->count_guard;
  switch (n->kind) {
    case DN_NAME: case DN_TEMPLATE_PARAM: case DN_FUNCTION_PARAM: case DN_STD_ABBREVIATION: case DN_BUILTIN_TYPE:
    case DN_OPERATOR: case DN_CHARACTER: case DN_NUMBER: case DN_UNNAMED_TYPE:
      return;
    case DN_CTOR: case DN_DTOR: case DN_EXTENDED_OPERATOR:
      count_templates_and_scopes(ps, n->u.counted.child);
      return;
    case DN_FIXED_POINT_TYPE:
      count_templates_and_scopes(ps, n->u.fixed.length);
      return;
    case DN_LAMBDA: case DN_DEFAULT_ARGUMENT:
      count_templates_and_scopes(ps, n->u.numbered.child);
      return;
    case DN_GLOBAL_CONSTRUCTORS: case DN_GLOBAL_DESTRUCTORS:
      count_templates_and_scopes(ps, left(n));
      return;
    case DN_TEMPLATE:
      ++ps.templates_counted;
      break;
    case DN_REFERENCE: case DN_RVALUE_REFERENCE:
      // Just these references call save_scope in print_reference, so they bound the number of
      // saved scopes. The child is present, as both kinds require it.
      if (left(n)->kind == DN_TEMPLATE_PARAM) ++ps.scopes_counted;
      break;
    default:
      break;
  }
  ++ps.recursion;
  count_templates_and_scopes(ps, left(n));
  count_templates_and_scopes(ps, right(n));
  --ps.recursion;
}

saved_scope* find_saved_scope(print_state& ps, const demangle_node* n) {
  for (std::uint64_t i = 0; i < ps.scopes_used; ++i)
    if (ps.scopes[i].node == n) return &ps.scopes[i];
  return nullptr;
}

// Copies the current template stack for a parameter, so that a later visit through a substitution resolves
// it as here.
void save_scope(print_state& ps, demangle_node* n) {
  // The array has the size found by the counting pass, so running out means that the tree needs
  // more than was counted; the print then fails.
  if (ps.scopes_used >= ps.scopes_capacity) {
    ps.error = true;
    return;
  }
  saved_scope& scope = ps.scopes[ps.scopes_used++];
  scope.node = n;
  scope.templates = nullptr;
  // Appending through tail keeps the frames in their order, innermost first, which index lookups
  // and the step to the outer template depend on.
  template_frame** tail = &scope.templates;
  for (const template_frame* t = ps.templates; t != nullptr; t = t->next) {
    if (ps.frames_used >= ps.frames_capacity) {
      ps.error = true;
      return;
    }
    // The frames themselves must be copied, not just the pointer: the originals lie on the call
    // stack of print functions that will have returned when the scope is used again.
    template_frame* copy = &ps.frames[ps.frames_used++];
    copy->tmpl = t->tmpl;
    copy->next = nullptr;
    *tail = copy;
    tail = &copy->next;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Printer: names, templates, special names, lists and packs

// The fixed text of the special names that print one operand after it.
const char* special_prefix(demangle_node_kind kind) {
  // A non-null answer also tells print_body that the node prints as this text followed by its left
  // child. The trailing blank is part of the text.
  switch (kind) {
    case DN_VTABLE: return "vtable for ";
    case DN_VTT: return "VTT for ";
    case DN_TYPEINFO: return "typeinfo for ";
    case DN_TYPEINFO_NAME: return "typeinfo name for ";
    case DN_TYPEINFO_FN: return "typeinfo fn for ";
    case DN_THUNK: return "non-virtual thunk to ";
    case DN_VIRTUAL_THUNK: return "virtual thunk to ";
    case DN_COVARIANT_THUNK: return "covariant return thunk to ";
    case DN_JAVA_CLASS: return "java Class for ";
    case DN_GUARD: return "guard variable for ";
    case DN_TLS_INIT: return "TLS init function for ";
    case DN_TLS_WRAPPER: return "TLS wrapper function for ";
    case DN_HIDDEN_ALIAS: return "hidden alias for ";
    case DN_TEMPLATE_PARAM_OBJECT: return "template parameter object for ";
    case DN_TRANSACTION_CLONE: return "transaction clone for ";
    case DN_NON_TRANSACTION_CLONE: return "non-transaction clone for ";
    case DN_JAVA_RESOURCE: return "java resource ";
    case DN_GLOBAL_CONSTRUCTORS: return "global constructors keyed to ";
    case DN_GLOBAL_DESTRUCTORS: return "global destructors keyed to ";
    default: return nullptr;
  }
}

// Java names escape characters as __U<hex>_.
void print_java_identifier(print_state& ps, const char* text, std::size_t length) {
  const char* end = text + length;
  for (const char* p = text; p < end; ++p) {
    // At least four characters must be left, so that the digits have a place to start.
    if (end - p > 3 && p[0] == '_' && p[1] == '_' && p[2] == 'U') {
      unsigned value = 0;
      const char* q = p + 3;
      // Growth stops once the value reaches 256, so a long run of digits cannot overflow; such a
      // value is then refused as an escape.
      for (; q < end && char_is_xdigit(*q); ++q) value = value < 256 ? value * 16 + hex_value_table[static_cast<unsigned char>(*q)] : value;
      // Without the closing '_' or with a value beyond one byte, the text is no escape and prints
      // as written. "__U24_" gives '$', and setting p to the '_' makes the loop go on after it.
      if (q < end && *q == '_' && value < 256) {
        print_char(ps, static_cast<char>(value));
        p = q;
        continue;
      }
    }
    print_char(ps, *p);
  }
}

void print_scope_separator(print_state& ps, demangle_flags options) { print_text(ps, java(options) ? "." : "::"); }

// The entity of a local name, after "{default arg#N}::" when it is a default argument's.
demangle_node* print_default_argument_prefix(print_state& ps, demangle_node* entity) {
  if (entity->kind != DN_DEFAULT_ARGUMENT) return entity;
  print_text(ps, "{default arg#");
  // Widened before the addition so that the largest stored number does not overflow.
  print_decimal(ps, std::int64_t{entity->u.numbered.number} + 1);
  print_text(ps, "}::");
  return entity->u.numbered.child;
}

void print_scoped_name(print_state& ps, demangle_flags options, demangle_node* n) {
  // Serves both qualified and local names; for a local name the left child is the whole enclosing
  // function with its parameters.
  print_node(ps, options, left(n));
  print_scope_separator(ps, options);
  print_node(ps, options, print_default_argument_prefix(ps, right(n)));
}

// The name and the qualifiers of the function go down as modifiers, so that the function type prints them
// where they belong: the name before the parameter list, the qualifiers after it.
void print_typed_name(print_state& ps, demangle_flags options, demangle_node* n) {
  // Modifiers waiting outside belong to another declarator and are hidden until this name is
  // complete.
  scoped_value<modifier_record*> hold(ps.modifiers, nullptr);
  modifier_record records[4];
  int count = 0;
  demangle_node* name = left(n);
  while (name != nullptr) {
    // Room for the name and three qualifiers; a longer chain is reported as an error.
    if (count >= 4) {
      ps.error = true;
      return;
    }
    // Qualifiers are pushed from the outside in and the name last, so the name is on top and is
    // the first thing print_modifier_list reaches.
    records[count] = {ps.modifiers, name, false, ps.templates};
    ps.modifiers = &records[count++];
    if (!is_function_qualifier(name->kind)) break;
    name = left(name);
  }
  if (name == nullptr) {
    ps.error = true;
    return;
  }
  if (name->kind == DN_LOCAL_NAME) {
    // A class local to a const member function carries the function's qualifiers on its entity.
    name = right(name);
    if (name->kind == DN_DEFAULT_ARGUMENT) name = name->u.numbered.child;
    while (name != nullptr && is_function_qualifier(name->kind)) {
      if (count >= 4) {
        ps.error = true;
        return;
      }
      // The name has to stay on top of the list. It is copied into a new record above, and its old
      // record is overwritten with the qualifier, which ends up underneath.
      records[count] = records[count - 1];
      records[count].next = &records[count - 1];
      ps.modifiers = &records[count];
      records[count - 1].mod = name;
      records[count - 1].printed = false;
      records[count - 1].templates = ps.templates;
      ++count;
      name = left(name);
    }
    if (name == nullptr) {
      ps.error = true;
      return;
    }
  }
  // For a function template the frame makes its arguments available while the types print: in
  // _Z1fIiEvT_ the parameter T_ becomes int and the result is "void f<int>(int)".
  template_frame frame{ps.templates, name};
  bool is_template = name->kind == DN_TEMPLATE;
  if (is_template) ps.templates = &frame;
  print_node(ps, options, right(n));
  if (is_template) ps.templates = frame.next;
  while (count > 0) {
    // Whatever the type did not place is printed here, from the top of the stack down. Normally
    // print_function_type has marked all of them.
    modifier_record& r = records[--count];
    if (!r.printed) {
      print_char(ps, ' ');
      print_modifier(ps, options, r.mod);
    }
  }
}

void print_template(print_state& ps, demangle_flags options, demangle_node* n) {
  // Remembered for a conversion operator inside the name, whose target type may use these
  // arguments.
  scoped_value<demangle_node*> current(ps.current_template, n);
  // A '*' or '&' that waits outside belongs after the closing '>', so neither the name nor the
  // arguments may see it.
  scoped_value<modifier_record*> hold(ps.modifiers, nullptr);
  demangle_node* name = left(n);
  // Java's array template prints as its element followed by "[]", not in angle brackets.
  if (java(options) && name->kind == DN_NAME && name->u.name.length == 6 &&
      std::memcmp(name->u.name.text, "JArray", 6) == 0) {
    print_node(ps, options, right(n));
    print_text(ps, "[]");
    return;
  }
  print_node(ps, options, name);
  // Never "<<" after operator< nor ">>" at the end, which C++ would read as shift operators.
  if (ps.last == '<') print_char(ps, ' ');
  print_char(ps, '<');
  print_node(ps, options, right(n));
  // Nested templates print as "A<B<int> >".
  if (ps.last == '>') print_char(ps, ' ');
  print_char(ps, '>');
}

void print_template_param(print_state& ps, demangle_flags options, demangle_node* n) {
  // Generic lambda parameters are numbered from 1 in the text: T_ prints as "auto:1". They have no
  // argument to look up.
  if (ps.lambda_depth > 0) {
    print_text(ps, "auto:");
    print_decimal(ps, n->u.number + 1);
    return;
  }
  demangle_node* arg = resolve_template_param(ps, n);
  // A parameter index beyond the argument list ends here. A non-null argument also shows that
  // ps.templates is not null, which the next step relies on.
  if (arg == nullptr) {
    ps.error = true;
    return;
  }
  // The argument may itself refer to a parameter of an outer template.
  scoped_value<template_frame*> outer(ps.templates, ps.templates->next);
  print_node(ps, options, arg);
}

void print_list(print_state& ps, demangle_flags options, demangle_node* n) {
  // Compared by characters printed, not by buffer length, since a flush resets the length.
  std::uint64_t printed = ps.printed;
  if (left(n) != nullptr) print_node(ps, options, left(n));
  if (right(n) == nullptr) return;
  // An element that printed nothing (an empty pack) takes no separator after it.
  if (ps.printed == printed) {
    print_node(ps, options, right(n));
    return;
  }
  // Keep the separator in the buffer, so that it can be taken back when the rest prints nothing.
  if (ps.length >= 254) flush(ps);
  // last is saved as well, because code that runs after the list looks at it to decide on blanks.
  char before = ps.last;
  print_text(ps, ", ");
  std::size_t length = ps.length;
  std::uint64_t flushes = ps.flush_count;
  print_node(ps, options, right(n));
  // Equal length and no flush mean that the rest printed nothing. The two characters are still in
  // the buffer and are dropped, so f<int> with an empty trailing pack does not become "f<int, >".
  if (!ps.error && ps.length == length && ps.flush_count == flushes) {
    ps.length -= 2;
    ps.last = before;
  }
}

void print_pack_expansion(print_state& ps, demangle_flags options, demangle_node* n) {
  demangle_node* pattern = left(n);
  // The pack found in the pattern determines how often the pattern prints; each turn selects one
  // element through ps.pack_index, which resolve_template_param reads.
  demangle_node* pack = find_argument_pack(ps, pattern);
  if (pack == nullptr) {
    // Only function parameter packs are involved, or the auto parameters of a lambda (auto:1...).
    if (ps.lambda_depth > 0) {
      print_node(ps, options, pattern);
    } else {
      print_subexpression(ps, options, pattern);
    }
    print_text(ps, "...");
    return;
  }
  // An empty pack prints nothing at all, and print_list then removes the separator in front of it.
  std::int64_t count = pack_length(pack);
  for (std::int64_t i = 0; i < count && !ps.error; ++i) {
    ps.pack_index = i;
    print_node(ps, options, pattern);
    if (i < count - 1) print_text(ps, ", ");
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Printer: types and modifiers

// Pushes the modifier, prints the type it modifies, and prints the modifier itself unless the type put it in
// its place.
void print_as_modifier(print_state& ps, demangle_flags options, demangle_node* mod, demangle_node* inner) {
  // The record is local, which is sound because ps.modifiers is reset before returning. For Pi the
  // inner type prints "int" and '*' follows; for PFivE the function type prints the pointer
  // itself, giving "int (*)()".
  modifier_record record{ps.modifiers, mod, false, ps.templates};
  ps.modifiers = &record;
  print_node(ps, options, inner);
  if (!record.printed) print_modifier(ps, options, mod);
  ps.modifiers = record.next;
}

void print_cv_qualifier(print_state& ps, demangle_flags options, demangle_node* n) {
  // An array copies the qualifiers pending above it; one already waiting to print need not be pushed again.
  for (const modifier_record* m = ps.modifiers; m != nullptr; m = m->next) {
    if (m->printed) continue;
    // Only qualifiers directly on top of the pending list count; another modifier in between, such
    // as a pointer, starts a new level.
    if (!is_cv_qualifier(m->mod->kind)) break;
    if (m->mod->kind == n->kind) {
      print_node(ps, options, left(n));
      return;
    }
  }
  print_as_modifier(ps, options, n, left(n));
}

bool on_component_stack(const print_state& ps, const demangle_node* param, const demangle_node* reference) {
  // The topmost record is the reference being printed, so it is skipped for the reference itself.
  // A hit means that this is a nested visit within the first one, where the current scope is the
  // right one, and not a later visit through a substitution.
  for (const component_record* c = ps.components; c != nullptr; c = c->parent)
    if (c->node == param || (c->node == reference && c != ps.components)) return true;
  return false;
}

// References collapse as in C++: a reference to a reference through a template argument is one reference.
void print_reference(print_state& ps, demangle_flags options, demangle_node* n) {
  demangle_node* sub = left(n);
  demangle_node* inner = nullptr;
  // Saves the template stack only. The lines below may replace it, and it is restored on each way
  // out.
  scoped_value<template_frame*> hold(ps.templates);
  if (ps.lambda_depth == 0 && sub->kind == DN_TEMPLATE_PARAM) {
    saved_scope* scope = find_saved_scope(ps, sub);
    if (scope == nullptr) {
      // The first visit fixes the scope for this parameter, before it is resolved.
      save_scope(ps, sub);
      if (ps.error) return;
    } else if (!on_component_stack(ps, sub, n)) {
      // Reached again through a substitution: resolve the parameter as where it was first printed.
      ps.templates = scope->templates;
    }
    // Resolved in whichever scope was chosen above, so that the argument's kind can take part in
    // the collapsing.
    sub = resolve_template_param(ps, sub);
    if (sub == nullptr) {
      ps.error = true;
      return;
    }
  }
  // '&' wins over '&&'. If the argument is an '&' reference, or the same kind as this one, its
  // node replaces this one. An '&' applied to an '&&' argument keeps the '&' and skips the
  // argument's '&&'. So T&& with T = int& gives int&, as does T& with T = int&&.
  if (sub->kind == DN_REFERENCE || sub->kind == n->kind) {
    n = sub;
  } else if (sub->kind == DN_RVALUE_REFERENCE) {
    inner = left(sub);
  }
  print_as_modifier(ps, options, n, inner != nullptr ? inner : left(n));
}

void print_fixed_point_type(print_state& ps, demangle_flags options, demangle_node* n) {
  if (n->u.fixed.saturating) print_text(ps, "_Sat ");
  demangle_node* length = n->u.fixed.length;
  // int is the default length and is left out: a plain int length prints "_Fract", a short one
  // "short _Fract".
  if (length->kind != DN_BUILTIN_TYPE || length->u.builtin != &builtin_types['i' - 'a']) {
    print_node(ps, options, length);
    print_char(ps, ' ');
  }
  print_text(ps, n->u.fixed.accumulate ? "_Accum" : "_Fract");
}

void print_function_type_node(print_state& ps, demangle_flags options, demangle_node* n) {
  // Both options apply to the outermost function type only; function types nested in it print in
  // the usual order.
  demangle_flags o = options & ~(DEMANGLE_RETURN_TYPE_AFTER | DEMANGLE_OMIT_RETURN_TYPE);
  // The return type follows the parameter list directly, the order selected by JAVA_OPTIONS.
  if ((options & DEMANGLE_RETURN_TYPE_AFTER) != 0) {
    print_function_type(ps, o, n, ps.modifiers);
    if (left(n) != nullptr) print_node(ps, o, left(n));
    return;
  }
  if (left(n) != nullptr && (options & DEMANGLE_OMIT_RETURN_TYPE) == 0) {
    // The function goes down as a modifier: a return type that completes the declarator prints it.
    modifier_record record{ps.modifiers, n, false, ps.templates};
    ps.modifiers = &record;
    print_node(ps, o, left(n));
    ps.modifiers = record.next;
    // This happens for a function that returns a pointer to a function: the inner function type
    // takes over the remaining modifiers and prints this function inside its parentheses, as in
    // "int (*f<int>())()".
    if (record.printed) return;
    print_char(ps, ' ');
  }
  print_function_type(ps, o, n, ps.modifiers);
}

void print_function_type(print_state& ps, demangle_flags options, demangle_node* type, modifier_record* mods) {
  bool parentheses = false;
  bool blank = false;
  // Looks through the waiting modifiers for one that binds less tightly than a function. A pointer
  // or reference needs parentheses; a qualifier or member pointer also needs a blank in front. A
  // function name alone needs neither.
  for (const modifier_record* m = mods; m != nullptr && !m->printed; m = m->next) {
    demangle_node_kind kind = m->mod->kind;
    if (kind == DN_POINTER || kind == DN_REFERENCE || kind == DN_RVALUE_REFERENCE) {
      parentheses = true;
      break;
    }
    if (is_cv_qualifier(kind) || kind == DN_VENDOR_QUALIFIER || kind == DN_COMPLEX || kind == DN_IMAGINARY ||
        kind == DN_MEMBER_POINTER) {
      parentheses = blank = true;
      break;
    }
  }
  if (parentheses) {
    if (!blank && ps.last != '(' && ps.last != '*') blank = true;
    // The last character is checked so that the blank printed after a return type is not doubled.
    if (blank && ps.last != ' ') print_char(ps, ' ');
    print_char(ps, '(');
  }
  // The parameters are complete types of their own and must not pick up the waiting modifiers,
  // which are passed on separately as mods.
  scoped_value<modifier_record*> hold(ps.modifiers, nullptr);
  // The first pass prints names, pointers and the like and leaves the function's own qualifiers
  // unprinted; the second pass after the parameters prints those.
  print_modifier_list(ps, options, mods, false);
  if (parentheses) print_char(ps, ')');
  print_char(ps, '(');
  if (right(type) != nullptr) print_node(ps, options, right(type));
  print_char(ps, ')');
  print_modifier_list(ps, options, mods, true);
}

void print_array_type_node(print_state& ps, demangle_flags options, demangle_node* n) {
  // The array's own record, and above it copies of the cv-qualifiers waiting on top of the stack: they print
  // before the dimensions ("int const [3]").
  modifier_record* before = ps.modifiers;
  modifier_record records[4];
  // The array waits as a modifier while its element type prints, because an element that is itself
  // an array has to put this dimension in front of its own.
  records[0] = {before, n, false, ps.templates};
  ps.modifiers = &records[0];
  int count = 1;
  for (modifier_record* m = before; m != nullptr && is_cv_qualifier(m->mod->kind); m = m->next) {
    if (m->printed) continue;
    if (count >= 4) {
      ps.modifiers = before;
      ps.error = true;
      return;
    }
    // Copies are pushed so that the qualifiers apply to the element type. The original is marked
    // as printed, or the caller would print it a second time after the dimensions.
    records[count] = *m;
    records[count].next = ps.modifiers;
    ps.modifiers = &records[count++];
    m->printed = true;
  }
  print_node(ps, options, right(n));
  ps.modifiers = before;
  // An inner array or function has already printed this one in its place, so nothing is left to
  // do.
  if (records[0].printed) return;
  while (count > 1) print_modifier(ps, options, records[--count].mod);
  // For an array of const int the qualifier has printed above, after the element type, and the
  // dimension follows: "int const [3]".
  print_array_type(ps, options, n, ps.modifiers);
}

// The pending modifiers print before the dimension: an enclosing array's dimension first (int [2][3]), other
// declarators in parentheses (int (*) [3]).
void print_array_type(print_state& ps, demangle_flags options, demangle_node* type, modifier_record* mods) {
  bool blank = true;
  bool parentheses = false;
  // Only the first unprinted modifier decides. For A2_A3_i the inner array finds the outer one
  // waiting, prints its " [2]" first and adds "[3]" without a blank, giving "int [2][3]".
  for (const modifier_record* m = mods; m != nullptr; m = m->next) {
    if (m->printed) continue;
    if (m->mod->kind == DN_ARRAY_TYPE) {
      blank = false;
    } else {
      parentheses = true;
    }
    break;
  }
  if (parentheses) print_text(ps, " (");
  print_modifier_list(ps, options, mods, false);
  if (parentheses) print_char(ps, ')');
  if (blank) print_char(ps, ' ');
  print_char(ps, '[');
  // The dimension is an expression or a number; its absence prints "[]".
  if (left(type) != nullptr) print_expression_apart(ps, options, left(type));
  print_char(ps, ']');
}

// Prints pending modifiers from the innermost outward. With suffix false, the function qualifiers
// are passed over and stay unmarked for the later suffix pass.
void print_modifier_list(print_state& ps, demangle_flags options, modifier_record* mods, bool suffix) {
  for (; mods != nullptr && !ps.error; mods = mods->next) {
    if (mods->printed || (!suffix && is_function_qualifier(mods->mod->kind))) continue;
    // Marked before printing, so that a nested call that sees the same list does not print it
    // again.
    mods->printed = true;
    // A modifier prints with the templates that were in force when it was pushed, which may differ
    // from those of the type it ends up in.
    scoped_value<template_frame*> scope(ps.templates, mods->templates);
    demangle_node* mod = mods->mod;
    // Functions and arrays have to print the remaining modifiers inside their own text, so they
    // receive the rest of the list and this loop ends.
    if (mod->kind == DN_FUNCTION_TYPE) {
      print_function_type(ps, options, mod, mods->next);
      return;
    }
    if (mod->kind == DN_ARRAY_TYPE) {
      print_array_type(ps, options, mod, mods->next);
      return;
    }
    // print_typed_name has already moved the qualifiers of a local entity into records of their
    // own, so they are stripped here to avoid printing them twice.
    if (mod->kind == DN_LOCAL_NAME) {
      {
        scoped_value<modifier_record*> hold(ps.modifiers, nullptr);
        print_node(ps, options, left(mod));
      }
      print_scope_separator(ps, options);
      print_node(ps, options, strip_function_qualifiers(print_default_argument_prefix(ps, right(mod))));
      return;
    }
    print_modifier(ps, options, mod);
  }
}

// The spacing is part of the rule: words bring their own leading blank, while '*', '&' and '&&'
// attach directly. Names pushed by print_typed_name arrive at the default and print as ordinary
// nodes.
void print_modifier(print_state& ps, demangle_flags options, demangle_node* n) {
  switch (n->kind) {
    case DN_RESTRICT: case DN_RESTRICT_THIS: print_text(ps, " restrict"); return;
    case DN_VOLATILE: case DN_VOLATILE_THIS: print_text(ps, " volatile"); return;
    case DN_CONST: case DN_CONST_THIS: print_text(ps, " const"); return;
    case DN_TRANSACTION_SAFE: print_text(ps, " transaction_safe"); return;
    case DN_NOEXCEPT:
    case DN_THROW_SPEC:
      print_text(ps, n->kind == DN_NOEXCEPT ? " noexcept" : " throw");
      if (right(n) != nullptr) {
        print_char(ps, '(');
        print_expression_apart(ps, options, right(n));
        print_char(ps, ')');
      }
      return;
    case DN_VENDOR_QUALIFIER:
      print_char(ps, ' ');
      print_node(ps, options, right(n));
      return;
    case DN_POINTER:
      // Java has no pointer syntax, so the pointer disappears and only the class name remains.
      if (!java(options)) print_char(ps, '*');
      return;
    case DN_REFERENCE: print_char(ps, '&'); return;
    case DN_REFERENCE_THIS: print_text(ps, " &"); return;
    case DN_RVALUE_REFERENCE: print_text(ps, "&&"); return;
    case DN_RVALUE_REFERENCE_THIS: print_text(ps, " &&"); return;
    case DN_COMPLEX: print_text(ps, " _Complex"); return;
    case DN_IMAGINARY: print_text(ps, " _Imaginary"); return;
    case DN_MEMBER_POINTER:
      // Gives "int A::*" for a data member and "(A::*)" inside the parentheses of a member
      // function pointer.
      if (ps.last != '(') print_char(ps, ' ');
      print_node(ps, options, left(n));
      print_text(ps, "::*");
      return;
    case DN_VECTOR_TYPE:
      print_text(ps, " __vector(");
      print_expression_apart(ps, options, left(n));
      print_char(ps, ')');
      return;
    case DN_TYPED_NAME:
      print_node(ps, options, left(n));
      return;
    default:
      print_node(ps, options, n);
      return;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Printer: operators and expressions

void print_operator(print_state& ps, const demangle_node* n) {
  // Used where the operator is a function's name. Words get a blank after "operator", symbols do
  // not: "operator new", "operator+".
  const operator_entry* e = n->u.op;
  print_text(ps, "operator");
  if (char_is_lower(e->name[0])) print_char(ps, ' ');  // "operator new"
  std::size_t length = static_cast<std::size_t>(e->length);
  // The trailing blank of entries such as "delete " serves expressions; in a name it would end up
  // in front of the parameter list.
  if (e->name[length - 1] == ' ') --length;
  print_span(ps, e->name, length);
}

// The target type of a conversion operator, with the enclosing template's parameters in scope.
void print_conversion(print_state& ps, demangle_flags options, demangle_node* n) {
  // The frame comes from the enclosing template that print_template is printing at this moment,
  // because the function's own frame is pushed only while its types print.
  template_frame frame{ps.templates, ps.current_template};
  bool pushed = ps.current_template != nullptr;
  if (pushed) ps.templates = &frame;
  demangle_node* type = left(n);
  // A target type without arguments of its own prints directly in the pushed scope, which is then
  // removed again.
  if (type->kind != DN_TEMPLATE) {
    print_node(ps, options, type);
    if (pushed) ps.templates = frame.next;
    return;
  }
  print_node(ps, options, left(type));
  if (ps.last == '<') print_char(ps, ' ');
  print_char(ps, '<');
  // The target's arguments are written in the operator's own parameters (operator A<T>).
  print_node(ps, options, right(type));
  if (pushed) ps.templates = frame.next;
  if (ps.last == '>') print_char(ps, ' ');
  print_char(ps, '>');
}

void print_expression_operator(print_state& ps, demangle_flags options, demangle_node* n) {
  // In an expression only the symbol prints, without the word "operator". Vendor operators and
  // others go through print_node.
  if (n->kind == DN_OPERATOR) {
    print_span(ps, n->u.op->name, static_cast<std::size_t>(n->u.op->length));
  } else {
    print_node(ps, options, n);
  }
}

// An expression inside a type (decltype, a dimension, noexcept) is a declarator of its own: the types in it take
// none of the modifiers that wait outside, such as the function's name.
void print_expression_apart(print_state& ps, demangle_flags options, demangle_node* n) {
  scoped_value<modifier_record*> hold(ps.modifiers, nullptr);
  print_node(ps, options, n);
}

void print_subexpression(print_state& ps, demangle_flags options, demangle_node* n) {
  // Plain names, parameters and braced lists need no parentheses; everything else gets them, so
  // precedence never has to be considered. A null operand is not simple and ends as an error in
  // print_node.
  bool simple = n != nullptr && (n->kind == DN_NAME || n->kind == DN_QUALIFIED_NAME ||
                                 n->kind == DN_INITIALIZER_LIST || n->kind == DN_FUNCTION_PARAM);
  if (!simple) print_char(ps, '(');
  print_node(ps, options, n);
  if (!simple) print_char(ps, ')');
}

// The number of arguments of a sizeof... list, each pack expansion counting as the length of its pack.
std::int64_t arguments_length(print_state& ps, demangle_node* list) {
  std::int64_t count = 0;
  for (; list != nullptr && list->kind == DN_TEMPLATE_ARGUMENT_LIST && left(list) != nullptr; list = right(list)) {
    demangle_node* element = left(list);
    // A list of int and an expansion over a pack of three elements counts as 4.
    count += element->kind == DN_PACK_EXPANSION ? pack_length(find_argument_pack(ps, left(element))) : 1;
  }
  return count;
}

void print_unary(print_state& ps, demangle_flags options, demangle_node* n) {
  demangle_node* op = left(n);
  demangle_node* operand = right(n);
  if (op->kind == DN_OPERATOR) {
    // The address of a member function prints without its parameter list.
    if (is_operator(op, "ad") && operand->kind == DN_TYPED_NAME && left(operand)->kind == DN_QUALIFIED_NAME &&
        right(operand)->kind == DN_FUNCTION_TYPE)
      operand = left(operand);
    // This shape is made only by parse_unary_operand for the postfix form, so one copy of the
    // operand is printed and the operator follows it.
    if (operand->kind == DN_BINARY_OPERANDS) {  // postfix ++ and --
      print_subexpression(ps, options, left(operand));
      print_expression_operator(ps, options, op);
      return;
    }
    // sizeof... of a template parameter pack prints as the number of its elements.
    if (is_operator(op, "sZ")) {
      // A function parameter pack has no length before instantiation: it prints as the expression.
      if (demangle_node* pack = find_argument_pack(ps, operand); pack != nullptr || ps.error) {
        print_decimal(ps, pack_length(pack));
      } else {
        print_expression_operator(ps, options, op);
        print_char(ps, '(');
        print_node(ps, options, operand);
        print_char(ps, ')');
      }
      return;
    }
    if (is_operator(op, "sP")) {
      print_decimal(ps, arguments_length(ps, operand));
      return;
    }
  }
  // The cast's type is a child of the operator node, and the operand is the unary node's right
  // child.
  if (op->kind == DN_CAST) {
    print_char(ps, '(');
    print_node(ps, options, left(op));
    print_char(ps, ')');
  } else {
    print_expression_operator(ps, options, op);
  }
  // "::" attaches directly to the name after it. sizeof and alignof of a type take exactly one
  // pair of parentheses, as in "sizeof (int)". Other operands get parentheses only where
  // print_subexpression finds them necessary.
  if (is_operator(op, "gs")) {
    print_node(ps, options, operand);
  } else if (is_operator(op, "st") || is_operator(op, "at")) {
    print_char(ps, '(');
    print_node(ps, options, operand);
    print_char(ps, ')');
  } else {
    print_subexpression(ps, options, operand);
  }
}

// Fold expressions print the whole pack: (... op x), (x op ...), (a op ... op b).
bool print_fold_expression(print_state& ps, demangle_flags options, demangle_node* n) {
  demangle_node* op = left(n);
  // All four fold codes begin with 'f', and no other row of the operator table does. False leaves
  // the node to the caller's ordinary path.
  if (op->kind != DN_OPERATOR || op->u.op->code[0] != 'f') return false;
  demangle_node* operands = right(n);
  demangle_node* fold_operator = left(operands);
  demangle_node* first = right(operands);
  demangle_node* second = nullptr;
  // With an initial value the operands are nested as a ternary, without one they are a simple
  // pair; both are reduced here to first and second.
  if (first->kind == DN_TERNARY_REST) {
    second = right(first);
    first = left(first);
  }
  // A pack named in a fold prints as a whole, so the index of an enclosing expansion must not
  // select a single element. It is restored afterwards.
  scoped_value<std::int64_t> whole_pack(ps.pack_index, -1);
  // flplfp_ prints as "(...+{parm#1})" and frplfp_ as "({parm#1}+...)". Both codes with an
  // upper-case second letter print alike, with the operator on either side of the dots.
  switch (op->u.op->code[1]) {
    case 'l':
      print_text(ps, "(...");
      print_expression_operator(ps, options, fold_operator);
      print_subexpression(ps, options, first);
      print_char(ps, ')');
      break;
    case 'r':
      print_char(ps, '(');
      print_subexpression(ps, options, first);
      print_expression_operator(ps, options, fold_operator);
      print_text(ps, "...)");
      break;
    default:
      print_char(ps, '(');
      print_subexpression(ps, options, first);
      print_expression_operator(ps, options, fold_operator);
      print_text(ps, "...");
      print_expression_operator(ps, options, fold_operator);
      print_subexpression(ps, options, second);
      print_char(ps, ')');
      break;
  }
  return true;
}

bool is_field_initializer(const demangle_node* n) {
  // The kind is tested before left is read, since other kinds may have another payload.
  return n != nullptr && (n->kind == DN_BINARY || n->kind == DN_TERNARY) &&
         (is_operator(left(n), "di") || is_operator(left(n), "dx") || is_operator(left(n), "dX"));
}

// Designated initializers: .field=value, [index]=value, [first ... last]=value.
bool print_field_initializer(print_state& ps, demangle_flags options, demangle_node* n) {
  if (!is_field_initializer(n)) return false;
  // 'i' stands for a field, 'x' for an index and 'X' for an index range. The range is a ternary
  // whose right side holds the end and the value.
  char which = left(n)->u.op->code[1];
  demangle_node* operands = right(n);
  print_char(ps, which == 'i' ? '.' : '[');
  print_node(ps, options, left(operands));
  demangle_node* value = right(operands);
  if (which == 'X') {
    print_text(ps, " ... ");
    print_node(ps, options, left(value));
    value = right(value);
  }
  if (which != 'i') print_char(ps, ']');
  // A designator directly inside another prints without '=', so nested ones join up as in
  // ".a.b=value".
  if (is_field_initializer(value)) {
    print_node(ps, options, value);
  } else {
    print_char(ps, '=');
    print_subexpression(ps, options, value);
  }
  return true;
}

void print_binary(print_state& ps, demangle_flags options, demangle_node* n) {
  demangle_node* op = left(n);
  demangle_node* operands = right(n);
  // Checks the shape that parse_binary_operands builds; the lines below read both operands without
  // further tests.
  if (operands->kind != DN_BINARY_OPERANDS || op->kind != DN_OPERATOR) {
    ps.error = true;
    return;
  }
  // Named casts print as "static_cast<int>(0)", with the type in angle brackets and the value
  // always in parentheses.
  if (is_operator(op, "dc") || is_operator(op, "sc") || is_operator(op, "cc") || is_operator(op, "rc")) {
    print_expression_operator(ps, options, op);
    print_char(ps, '<');
    print_node(ps, options, left(operands));
    print_text(ps, ">(");
    print_node(ps, options, right(operands));
    print_char(ps, ')');
    return;
  }
  // Both functions print nothing when they answer false, so they can be tried one after the other.
  if (print_fold_expression(ps, options, n) || print_field_initializer(ps, options, n)) return;
  // A '>' inside template arguments would close them.
  bool parenthesised = op->u.op->length == 1 && op->u.op->name[0] == '>';
  if (parenthesised) print_char(ps, '(');
  demangle_node* first = left(operands);
  // The callee's parameter types are left out, as in a call written in source code.
  if (is_operator(op, "cl") && first->kind == DN_TYPED_NAME) {
    // A call prints its callee without the parameter types.
    if (right(first)->kind != DN_FUNCTION_TYPE) ps.error = true;
    print_subexpression(ps, options, left(first));
  } else {
    print_subexpression(ps, options, first);
  }
  // ixfp_Li0E prints as "{parm#1}[0]".
  if (is_operator(op, "ix")) {
    print_char(ps, '[');
    print_node(ps, options, right(operands));
    print_char(ps, ']');
  } else {
    // For a call the symbol "()" is not printed: the argument list is not a simple operand, so
    // print_subexpression supplies the parentheses. clfp_fp0_E gives "{parm#1}({parm#2})".
    if (!is_operator(op, "cl")) print_expression_operator(ps, options, op);
    print_subexpression(ps, options, right(operands));
  }
  if (parenthesised) print_char(ps, ')');
}

void print_ternary(print_state& ps, demangle_flags options, demangle_node* n) {
  demangle_node* op = left(n);
  demangle_node* operands = right(n);
  // The order of the tests matters: the right child of DN_TERNARY_FIRST is read only after that
  // kind is confirmed.
  if (operands->kind != DN_TERNARY_FIRST || right(operands)->kind != DN_TERNARY_REST || op->kind != DN_OPERATOR) {
    ps.error = true;
    return;
  }
  if (print_fold_expression(ps, options, n) || print_field_initializer(ps, options, n)) return;
  demangle_node* first = left(operands);
  demangle_node* second = left(right(operands));
  demangle_node* third = right(right(operands));
  // qufp_Li1ELi2E prints as "{parm#1}?(1) : (2)".
  if (is_operator(op, "qu")) {
    print_subexpression(ps, options, first);
    print_expression_operator(ps, options, op);
    print_subexpression(ps, options, second);
    print_text(ps, " : ");
    print_subexpression(ps, options, third);
    return;
  }
  // With folds, ranges and the conditional handled above, the operators with three operands that
  // remain are the two forms of new.
  print_expression_operator(ps, options, op);  // "new" or "new[]"
  print_char(ps, ' ');
  // The placement list is always a node; a null element means that none was written.
  if (left(first) != nullptr) {
    print_subexpression(ps, options, first);
    print_char(ps, ' ');
  }
  print_node(ps, options, second);
  // A list after "pi" prints in parentheses, as in "new int(3)", while a braced list counts as
  // simple and prints as it is.
  if (third != nullptr) print_subexpression(ps, options, third);
}

void print_literal(print_state& ps, demangle_flags options, demangle_node* n) {
  bool negative = n->kind == DN_NEGATIVE_LITERAL;
  demangle_node* type = left(n);
  demangle_node* value = right(n);
  // A type that is not builtin has no print class and falls to the general form with the type in
  // parentheses.
  builtin_print_class print_class = type->kind == DN_BUILTIN_TYPE ? type->u.builtin->print_class : PRINT_DEFAULT;
  if (value->kind == DN_NAME) {
    static constexpr const char* integer_suffixes[] = {"", "u", "l", "ul", "ll", "ull"};
    // This range test and the suffix table depend on the enumerators from PRINT_INT to
    // PRINT_UNSIGNED_LONG_LONG being consecutive and in this order. Lj5E prints as "5u" and Lin3E
    // as "-3".
    if (print_class >= PRINT_INT && print_class <= PRINT_UNSIGNED_LONG_LONG) {
      if (negative) print_char(ps, '-');
      print_node(ps, options, value);
      print_text(ps, integer_suffixes[print_class - PRINT_INT]);
      return;
    }
    // Only "0" and "1" become words; other bool values use the general form, so nothing in the
    // input is hidden.
    if (print_class == PRINT_BOOL && !negative && value->u.name.length == 1) {
      if (value->u.name.text[0] == '0') {
        print_text(ps, "false");
        return;
      }
      if (value->u.name.text[0] == '1') {
        print_text(ps, "true");
        return;
      }
    }
  }
  print_char(ps, '(');
  print_node(ps, options, type);
  print_char(ps, ')');
  if (negative) print_char(ps, '-');
  // The value of a floating literal is an encoded form and not a readable number, so brackets set
  // it apart. Lc65E, which is not floating, prints as "(char)65".
  if (print_class == PRINT_FLOATING) print_char(ps, '[');
  print_node(ps, options, value);
  if (print_class == PRINT_FLOATING) print_char(ps, ']');
}

void print_body(print_state& ps, demangle_flags options, demangle_node* n) {
  // Special names are settled here, before the switch, which therefore has no cases for them.
  if (const char* prefix = special_prefix(n->kind)) {
    print_text(ps, prefix);
    print_node(ps, options, left(n));
    return;
  }
  switch (n->kind) {
    case DN_NAME:
      // Only DN_NAME can contain Java's character escapes; standard abbreviations are fixed text
      // and print as they are.
      if (java(options)) {
        print_java_identifier(ps, n->u.name.text, static_cast<std::size_t>(n->u.name.length));
      } else {
        print_span(ps, n->u.name.text, static_cast<std::size_t>(n->u.name.length));
      }
      return;
    case DN_STD_ABBREVIATION:
      print_span(ps, n->u.name.text, static_cast<std::size_t>(n->u.name.length));
      return;
    case DN_QUALIFIED_NAME: case DN_LOCAL_NAME:
      print_scoped_name(ps, options, n);
      return;
    case DN_TYPED_NAME:
      print_typed_name(ps, options, n);
      return;
    case DN_TEMPLATE:
      print_template(ps, options, n);
      return;
    case DN_TEMPLATE_PARAM:
      print_template_param(ps, options, n);
      return;
    case DN_FUNCTION_PARAM:
      if (n->u.number == 0) {
        print_text(ps, "this");
      } else {
        print_text(ps, "{parm#");
        print_decimal(ps, n->u.number);
        print_char(ps, '}');
      }
      return;
    case DN_CTOR:
      // The child is the class name saved in last_name at parse time, so A's constructor prints as
      // "A" and its destructor as "~A".
      print_node(ps, options, n->u.counted.child);
      return;
    case DN_DTOR:
      print_char(ps, '~');
      print_node(ps, options, n->u.counted.child);
      return;
    case DN_CONSTRUCTION_VTABLE:
      print_text(ps, "construction vtable for ");
      print_node(ps, options, left(n));
      print_text(ps, "-in-");
      print_node(ps, options, right(n));
      return;
    case DN_REFERENCE_TEMPORARY:
      print_text(ps, "reference temporary #");
      // The number prints before the name, the reverse of their order in the node.
      print_node(ps, options, right(n));
      print_text(ps, " for ");
      print_node(ps, options, left(n));
      return;
    case DN_ABI_TAG:
      print_node(ps, options, left(n));
      print_text(ps, "[abi:");
      print_node(ps, options, right(n));
      print_char(ps, ']');
      return;
    case DN_CLONE:
      print_node(ps, options, left(n));
      print_text(ps, " [clone ");
      print_node(ps, options, right(n));
      print_char(ps, ']');
      return;
    case DN_ARGUMENT_LIST: case DN_TEMPLATE_ARGUMENT_LIST:
      print_list(ps, options, n);
      return;
    case DN_LAMBDA:
      print_text(ps, "{lambda(");
      // While the depth is raised, template parameters print as auto:N and packs are not searched.
      // It is lowered again before the number prints, so text after the lambda resolves normally.
      ++ps.lambda_depth;
      print_node(ps, options, n->u.numbered.child);
      --ps.lambda_depth;
      print_text(ps, ")#");
      print_decimal(ps, std::int64_t{n->u.numbered.number} + 1);
      print_char(ps, '}');
      return;
    case DN_UNNAMED_TYPE:
      print_text(ps, "{unnamed type#");
      print_decimal(ps, n->u.number + 1);
      print_char(ps, '}');
      return;
    case DN_PACK_EXPANSION:
      print_pack_expansion(ps, options, n);
      return;
    case DN_COMPOUND_NAME:
      print_node(ps, options, left(n));
      // No separator: the pieces of a resource name already contain their escaped '/' and '.'.
      print_node(ps, options, right(n));
      return;
    case DN_CHARACTER:
      print_char(ps, n->u.character);
      return;
    case DN_NUMBER:
      print_decimal(ps, n->u.number);
      return;
    case DN_VENDOR_TYPE:
      print_node(ps, options, left(n));
      return;
    case DN_RESTRICT: case DN_VOLATILE: case DN_CONST:
      // Plain cv-qualifiers take a path of their own because an array may already have placed the
      // same qualifier in the list.
      print_cv_qualifier(ps, options, n);
      return;
    case DN_RESTRICT_THIS: case DN_VOLATILE_THIS: case DN_CONST_THIS: case DN_REFERENCE_THIS:
    case DN_RVALUE_REFERENCE_THIS: case DN_TRANSACTION_SAFE: case DN_NOEXCEPT: case DN_THROW_SPEC:
    case DN_POINTER: case DN_COMPLEX: case DN_IMAGINARY: case DN_VENDOR_QUALIFIER:
      print_as_modifier(ps, options, n, left(n));
      return;
    case DN_REFERENCE: case DN_RVALUE_REFERENCE:
      print_reference(ps, options, n);
      return;
    case DN_MEMBER_POINTER: case DN_VECTOR_TYPE:
      // For these two kinds the type being modified is the right child; the left one holds the
      // class or the dimension.
      print_as_modifier(ps, options, n, right(n));
      return;
    case DN_BUILTIN_TYPE:
      print_text(ps, java(options) ? n->u.builtin->java_name : n->u.builtin->name);
      return;
    case DN_FIXED_POINT_TYPE:
      print_fixed_point_type(ps, options, n);
      return;
    case DN_FUNCTION_TYPE:
      print_function_type_node(ps, options, n);
      return;
    case DN_ARRAY_TYPE:
      print_array_type_node(ps, options, n);
      return;
    case DN_OPERATOR:
      print_operator(ps, n);
      return;
    case DN_EXTENDED_OPERATOR:
      print_text(ps, "operator ");
      print_node(ps, options, n->u.counted.child);
      return;
    case DN_CONVERSION:
      print_text(ps, "operator ");
      print_conversion(ps, options, n);
      return;
    case DN_NULLARY:
      print_expression_operator(ps, options, left(n));
      return;
    case DN_UNARY:
      print_unary(ps, options, n);
      return;
    case DN_BINARY:
      print_binary(ps, options, n);
      return;
    case DN_TERNARY:
      print_ternary(ps, options, n);
      return;
    case DN_LITERAL: case DN_NEGATIVE_LITERAL:
      print_literal(ps, options, n);
      return;
    case DN_VENDOR_EXPRESSION:
      print_node(ps, options, left(n));
      print_char(ps, '(');
      print_node(ps, options, right(n));
      print_char(ps, ')');
      return;
    case DN_DECLTYPE:
      print_text(ps, "decltype (");
      print_expression_apart(ps, options, left(n));
      print_char(ps, ')');
      return;
    case DN_INITIALIZER_LIST:
      if (left(n) != nullptr) print_node(ps, options, left(n));
      print_char(ps, '{');
      print_node(ps, options, right(n));
      print_char(ps, '}');
      return;
    // Among these are operand pairs, casts without an operand and default arguments, which are
    // printed by the functions that handle their parents.
    default:  // pieces that never stand alone
      ps.error = true;
      return;
  }
}

// A node prints inside itself once when a template argument refers back to its own template. A substitution
// can also bring one node, a template parameter above all, into the scopes of several nested templates (the
// parameters of function templates inside a lambda's enclosing template): each of these prints it anew. Only a
// third entry in one and the same scope is a cycle.
bool enters_a_cycle(const print_state& ps, const demangle_node* n) {
  // A quick way out: print_guard counts how often the node is being printed right now, and below 2
  // no cycle is possible. The stack walk is needed only for the rare deeper case.
  if (n->print_guard < 2) return false;
  const demangle_node* scope = ps.templates != nullptr ? ps.templates->tmpl : nullptr;
  // Two matching records on the stack and the present entry make the third one.
  int same_scope = 0;
  for (const component_record* c = ps.components; c != nullptr; c = c->parent) {
    if (c->node == n && c->scope == scope && c->in_lambda == (ps.lambda_depth > 0) && ++same_scope >= 2)
      return true;
  }
  return false;
}

void print_node(print_state& ps, demangle_flags options, demangle_node* n) {
  if (ps.error) return;
  // The conditions run from cheap to costly, and over_step_limit also counts the visit. A null
  // node is an error here, so callers test children that are allowed to be missing.
  if (n == nullptr || ps.recursion > PRINT_DEPTH_LIMIT || over_step_limit(ps) || enters_a_cycle(ps, n)) {
    ps.error = true;
    return;
  }
  // Guard, depth and record are set before and undone after the body. print functions return
  // normally even after an error, so the state stays balanced.
  ++n->print_guard;
  ++ps.recursion;
  // Stores the scope and the lambda state at entry, because both can change while the children
  // print.
  component_record record{n, ps.components, ps.templates != nullptr ? ps.templates->tmpl : nullptr,
                          ps.lambda_depth > 0};
  ps.components = &record;
  print_body(ps, options, n);
  ps.components = record.parent;
  --ps.recursion;
  --n->print_guard;
}

// ---------------------------------------------------------------------------------------------------------------
// Entry points

enum class input_form { mangled, global_constructors, global_destructors, type };

// "_GLOBAL_" and a separator, then I or D and '_': the key of a global constructor or destructor.
bool is_global_key(const char* name, char which) {
  // strncmp stops at the end of a short string, and the later characters are read only while all
  // earlier ones have matched, so the terminator ends the test in time.
  return std::strncmp(name, "_GLOBAL_", 8) == 0 && (name[8] == '.' || name[8] == '_' || name[8] == '$') &&
         name[9] == which && name[10] == '_';
}

// The node store and substitution table of one parse, on the heap.
struct parse_storage {
  // The tree consists of pointers into these two arrays, so it must be printed before the storage
  // is released.
  heap_array<demangle_node> nodes;
  heap_array<demangle_node*> substitutions;

  bool allocate(std::size_t length) {
    // The sizes match the capacities that itanium_parse_state_init sets; the two must be changed
    // together.
    nodes = allocate_array<demangle_node>(2 * std::uint64_t{length});
    substitutions = allocate_array<demangle_node*>(length);
    return nodes != nullptr && substitutions != nullptr;
  }
};

void begin_parse(itanium_parse_state& s, parse_storage& storage, const char* name, std::size_t length,
                 demangle_flags options, std::int32_t unresolved_state) {
  // The initialisation comes first and leaves the three members below for this function to fill.
  itanium_parse_state_init(name, options, length, &s);
  s.nodes = storage.nodes.get();
  s.substitutions = storage.substitutions.get();
  s.unresolved_state = unresolved_state;
}

demangle_node* parse_global_key(parse_state& s, demangle_node_kind kind) {
  // "_GLOBAL_", a separator, the letter and '_' are 11 characters, all checked by is_global_key.
  advance(s, 11);
  demangle_node* key;
  if (peek(s) == '_' && peek_next(s) == 'Z') {
    advance(s, 2);
    key = peek(s) == 'G' || peek(s) == 'T' ? parse_special_name(s) : parse_encoding(s, false);
  } else {
    // A key that is not a mangled name, such as a file name, prints as raw text. With nothing
    // after the prefix the name is empty and the parse fails.
    key = make_name(s, s.position, static_cast<std::size_t>(s.end - s.position));
  }
  // This also satisfies the entry point's test that the whole input was read.
  s.position = s.end;  // nothing after the key is read
  return make_node(s, kind, key, nullptr);
}

demangle_node* parse_form(parse_state& s, input_form form) {
  switch (form) {
    case input_form::mangled: return parse_mangled_name(s, true);
    case input_form::type: return parse_type(s);
    case input_form::global_constructors: return parse_global_key(s, DN_GLOBAL_CONSTRUCTORS);
    case input_form::global_destructors: return parse_global_key(s, DN_GLOBAL_DESTRUCTORS);
  }
  return nullptr;
}

bool collect_into(const char* mangled, demangle_flags options, growing_string& text) {
  return itanium_demangle_core(mangled, options, growing_string_append, &text);
}

char* demangle_to_heap(const char* mangled, demangle_flags options) {
  growing_string text{};
  if (!collect_into(mangled, options, text)) {
    // Text may have been collected before the failure, so the partial buffer is released here.
    std::free(text.buffer);
    return nullptr;
  }
  return text.buffer;  // null after an allocation failure
}

// Java output has '.' as the separator, no '*' and the return type after the parameters.
constexpr demangle_flags JAVA_OPTIONS = DEMANGLE_WITH_PARAMETERS | DEMANGLE_STYLE_JAVA | DEMANGLE_RETURN_TYPE_AFTER;

}  // namespace

bool itanium_print_with_callback(demangle_flags options, demangle_node* tree, demangle_callback callback,
                                 void* data) {
  // Zero-initialised, so the guards, counters and lists start empty and the pack index starts at
  // element 0.
  print_state ps{};
  ps.callback = callback;
  ps.data = data;
  count_templates_and_scopes(ps, tree);
  // The counting pass uses the same depth counter as the printer, which must start from zero.
  ps.recursion = 0;
  ps.scopes_capacity = ps.scopes_counted > 0 ? ps.scopes_counted : 1;
  // Each saved scope may copy the whole template stack, so the product is the upper bound. The
  // division on the next line detects a wrapped multiplication before the size is used.
  std::uint64_t frames = ps.templates_counted * ps.scopes_counted;
  if (ps.scopes_counted != 0 && frames / ps.scopes_counted != ps.templates_counted) return false;
  if (frames > TEMPLATE_FRAME_LIMIT) return false;
  // At least one element, so the capacities agree with what allocate_array provides.
  ps.frames_capacity = frames > 0 ? frames : 1;
  heap_array<saved_scope> scopes = allocate_array<saved_scope>(ps.scopes_capacity);
  heap_array<template_frame> copies = allocate_array<template_frame>(ps.frames_capacity);
  if (scopes == nullptr || copies == nullptr) return false;
  ps.scopes = scopes.get();
  ps.frames = copies.get();
  print_node(ps, options, tree);
  // The rest of the buffer is delivered even after an error. Callbacks can thus have received part
  // of the text although the result is false, and such text has to be discarded.
  flush(ps);
  return !ps.error;
}

char* itanium_print_to_string(demangle_flags options, demangle_node* tree, std::size_t estimate,
                              std::size_t* capacity) {
  growing_string text{};
  // An estimate is rounded up to a power of two: 100 gives 128. With 0 the string starts without a
  // buffer and grows on demand.
  if (estimate > 0) {
    std::uint64_t room = 2;
    while (room < estimate && room < (std::uint64_t{1} << 62)) room *= 2;
    text.buffer = room >= estimate ? static_cast<char*>(std::malloc(static_cast<std::size_t>(room))) : nullptr;
    if (text.buffer == nullptr) {
      text.allocation_failed = 1;
    } else {
      // An empty but terminated string, ready for the callback to append to.
      text.buffer[0] = '\0';
      text.capacity = room;
    }
  }
  // Both failures answer null and differ in *capacity: 0 when the tree could not be printed, as
  // here, and 1 when memory ran out, as below.
  if (!itanium_print_with_callback(options, tree, growing_string_append, &text)) {
    std::free(text.buffer);
    *capacity = 0;
    return nullptr;
  }
  if (text.allocation_failed != 0) {
    *capacity = 1;
    return nullptr;
  }
  *capacity = static_cast<std::size_t>(text.capacity);
  return text.buffer;
}

bool itanium_demangle_core(const char* mangled, demangle_flags options, demangle_callback callback, void* data) {
  input_form form;
  // The mangled prefix is tested first. A plain type name is tried only when the options allow it,
  // since almost any short text could be read as a type.
  if (mangled[0] == '_' && mangled[1] == 'Z') {
    form = input_form::mangled;
  } else if (is_global_key(mangled, 'I')) {
    form = input_form::global_constructors;
  } else if (is_global_key(mangled, 'D')) {
    form = input_form::global_destructors;
  } else if ((options & DEMANGLE_ACCEPT_TYPES) != 0) {
    form = input_form::type;
  } else {
    return false;
  }
  std::size_t length = std::strlen(mangled);
  if (length > ITANIUM_LENGTH_LIMIT && (options & DEMANGLE_UNLIMITED_LENGTH) == 0) return false;
  // Twice the length is the node capacity and has to fit a signed 32-bit number. This holds even
  // when the length limit is lifted.
  if (length > INT32_MAX / 2) return false;
  std::int32_t unresolved_state = 1;
  for (;;) {
    // Fresh storage for each attempt; the failed attempt's nodes and substitutions are released at
    // the end of its turn.
    parse_storage storage;
    if (!storage.allocate(length)) return false;
    itanium_parse_state s;
    begin_parse(s, storage, mangled, length, options, unresolved_state);
    demangle_node* tree = parse_form(s, form);
    // When parameters are wanted, unread text means that the name was misunderstood. Without them
    // the parameter types are left unread on purpose.
    if (tree != nullptr && (options & DEMANGLE_WITH_PARAMETERS) != 0 && s.position != s.end) tree = nullptr;
    // Printing is not followed by a retry, whatever its result: the callback may already have
    // received text.
    if (tree != nullptr) return itanium_print_with_callback(options, tree, callback, data);
    // One retry with the newer reading of unresolved names, when the older one was used.
    if (unresolved_state != 1 || s.unresolved_state != -1) return false;
    unresolved_state = 0;
  }
}

bool demangle_itanium_callback(const char* mangled, demangle_flags options, demangle_callback callback,
                               void* data) {
  // The callback may be called several times with consecutive pieces of the text.
  return itanium_demangle_core(mangled, options, callback, data);
}

// The caller owns the returned text and releases it with free; null means failure.
char* demangle_itanium(const char* mangled, demangle_flags options) { return demangle_to_heap(mangled, options); }

bool demangle_java_callback(const char* mangled, demangle_callback callback, void* data) {
  return itanium_demangle_core(mangled, JAVA_OPTIONS, callback, data);
}

char* demangle_java(const char* mangled) { return demangle_to_heap(mangled, JAVA_OPTIONS); }

bool itanium_ctor_dtor_kind(const char* mangled, int* ctor_kind, int* dtor_kind) {
  *ctor_kind = 0;
  *dtor_kind = 0;
  std::size_t length = std::strlen(mangled);
  // Keeps the node capacity within 32 bits. The shorter length limit of the demangler is not
  // applied here, so the nesting limit bounds the recursion.
  if (length > INT32_MAX / 2) return false;
  parse_storage storage;
  if (!storage.allocate(length)) return false;
  itanium_parse_state s;
  // The tree is only inspected, not printed, and the storage goes away on return; the answers are
  // plain numbers.
  begin_parse(s, storage, mangled, length, DEMANGLE_STYLE_ITANIUM, 1);
  const demangle_node* n = parse_mangled_name(s, true);
  // Walks to the last component of the name: the left child of a typed name or template, the right
  // child of a qualified or local name. For _ZN1AC1Ev this reaches the constructor and gives kind
  // 1. Any other kind of node ends the walk with false.
  while (n != nullptr) {
    switch (n->kind) {
      case DN_TYPED_NAME: case DN_TEMPLATE: n = left(n); break;
      case DN_QUALIFIED_NAME: case DN_LOCAL_NAME: n = right(n); break;
      case DN_CTOR: *ctor_kind = n->u.counted.number; return true;
      // The stored kind is the renumbered one, so D0 is reported as 1 and D1 as 2.
      case DN_DTOR: *dtor_kind = n->u.counted.number; return true;
      default: return false;
    }
  }
  return false;
}

int itanium_ctor_kind(const char* mangled) {
  int ctor = 0;
  int dtor = 0;
  // A destructor also makes the query succeed, but it leaves ctor at 0, so 0 covers both "no
  // constructor" and "not parsed".
  return itanium_ctor_dtor_kind(mangled, &ctor, &dtor) ? ctor : 0;
}

int itanium_dtor_kind(const char* mangled) {
  int ctor = 0;
  int dtor = 0;
  return itanium_ctor_dtor_kind(mangled, &ctor, &dtor) ? dtor : 0;
}
