// The Itanium C++ ABI demangler's node tree, parse state and the operations that build, parse and print trees.
#pragma once

#include "support/demangle.h"

#include <cstddef>
#include <cstdint>

// Node kinds in numeric order; the comment names the mangled construct each one comes from.
enum demangle_node_kind : std::uint32_t {
  DN_NAME,                      // source names, literal values, clone suffixes, fixed names
  DN_QUALIFIED_NAME,            // left scope, right member
  DN_LOCAL_NAME,                // Z <encoding> E <entity>
  DN_TYPED_NAME,                // left name, right function type
  DN_TEMPLATE,                  // left template, right DN_TEMPLATE_ARGUMENT_LIST
  DN_TEMPLATE_PARAM,            // T_ , T <n> _
  DN_FUNCTION_PARAM,            // fpT, fp_ , fp <n> _
  DN_CTOR,                      // C1 to C5, CI1 to CI5
  DN_DTOR,                      // D0, D1, D2, D4, D5
  DN_VTABLE,                    // TV
  DN_VTT,                       // TT
  DN_CONSTRUCTION_VTABLE,       // TC
  DN_TYPEINFO,                  // TI
  DN_TYPEINFO_NAME,             // TS
  DN_TYPEINFO_FN,               // TF
  DN_THUNK,                     // Th
  DN_VIRTUAL_THUNK,             // Tv
  DN_COVARIANT_THUNK,           // Tc
  DN_JAVA_CLASS,                // TJ
  DN_GUARD,                     // GV
  DN_TLS_INIT,                  // TH
  DN_TLS_WRAPPER,               // TW
  DN_REFERENCE_TEMPORARY,       // GR
  DN_HIDDEN_ALIAS,              // GA
  DN_STD_ABBREVIATION,          // St, Sa, Sb, Ss, Si, So, Sd
  DN_RESTRICT,                  // r
  DN_VOLATILE,                  // V
  DN_CONST,                     // K
  DN_RESTRICT_THIS,             // r on a member function
  DN_VOLATILE_THIS,             // V on a member function
  DN_CONST_THIS,                // K on a member function
  DN_REFERENCE_THIS,            // R ref-qualifier
  DN_RVALUE_REFERENCE_THIS,     // O ref-qualifier
  DN_VENDOR_QUALIFIER,          // U <source-name> [<template-args>] <type>
  DN_POINTER,                   // P
  DN_REFERENCE,                 // R
  DN_RVALUE_REFERENCE,          // O
  DN_COMPLEX,                   // C
  DN_IMAGINARY,                 // G
  DN_BUILTIN_TYPE,              // a to z except k p q r u; Dd De Df Dh Di Dn Ds Du
  DN_VENDOR_TYPE,               // u <source-name>
  DN_FUNCTION_TYPE,             // F ... E, encodings
  DN_ARRAY_TYPE,                // A ... _ <type>
  DN_MEMBER_POINTER,            // M
  DN_FIXED_POINT_TYPE,          // DF
  DN_VECTOR_TYPE,               // Dv
  DN_ARGUMENT_LIST,             // parameter lists, expression lists
  DN_TEMPLATE_ARGUMENT_LIST,    // I ... E, J ... E
  DN_TEMPLATE_PARAM_OBJECT,     // TA
  DN_INITIALIZER_LIST,          // il, tl
  DN_OPERATOR,                  // two-letter operator codes
  DN_EXTENDED_OPERATOR,         // v <digit> <source-name>
  DN_CAST,                      // cv in an expression
  DN_CONVERSION,                // cv naming a conversion operator
  DN_NULLARY,                   // expressions without operands
  DN_UNARY,                     // one-operand expressions, "li" literal operators
  DN_BINARY,                    // two-operand expressions
  DN_BINARY_OPERANDS,           // also marks postfix ++ and --
  DN_TERNARY,                   // three-operand expressions
  DN_TERNARY_FIRST,             // left first operand, right DN_TERNARY_REST
  DN_TERNARY_REST,              // left second operand, right third operand or null
  DN_LITERAL,                   // L <type> <value> E
  DN_NEGATIVE_LITERAL,          // L <type> n <value> E
  DN_VENDOR_EXPRESSION,         // u <source-name> <template-arg>* E
  DN_JAVA_RESOURCE,             // Gr
  DN_COMPOUND_NAME,             // pieces of a Java resource name
  DN_CHARACTER,                 // escapes in a Java resource name
  DN_NUMBER,                    // Dv dimension, GR number
  DN_DECLTYPE,                  // DT, Dt
  DN_GLOBAL_CONSTRUCTORS,       // _GLOBAL_ ?I_ prefix
  DN_GLOBAL_DESTRUCTORS,        // _GLOBAL_ ?D_ prefix
  DN_LAMBDA,                    // Ul ... E [<n>] _
  DN_DEFAULT_ARGUMENT,          // Z ... E d [<n>] _ <name>
  DN_UNNAMED_TYPE,              // Ut [<n>] _
  DN_TRANSACTION_CLONE,         // GT
  DN_NON_TRANSACTION_CLONE,     // GTn
  DN_PACK_EXPANSION,            // Dp, sp
  DN_ABI_TAG,                   // B <source-name>
  DN_TRANSACTION_SAFE,          // Dx
  DN_CLONE,                     // .suffix after a top-level encoding
  DN_NOEXCEPT,                  // Do, DO <expression> E
  DN_THROW_SPEC,                // Dw <type>* E
};
inline constexpr std::uint32_t DN_KIND_COUNT = DN_THROW_SPEC + 1;

// How the printer writes a literal of a builtin type.
enum builtin_print_class : std::int32_t {
  PRINT_DEFAULT,
  PRINT_INT,
  PRINT_UNSIGNED,
  PRINT_LONG,
  PRINT_UNSIGNED_LONG,
  PRINT_LONG_LONG,
  PRINT_UNSIGNED_LONG_LONG,
  PRINT_BOOL,
  PRINT_FLOATING,
  PRINT_VOID,
};

struct builtin_type_entry {
  const char* name;  // null for the code letters that are no builtin type
  const char* java_name;
  builtin_print_class print_class;
};

struct operator_entry {
  char code[3];
  const char* name;  // printed name with its own spacing
  std::int32_t length;
  std::int32_t operands;
};

struct demangle_node {
  demangle_node_kind kind;
  std::int32_t print_guard;  // how many times the printer is inside this node
  std::int32_t count_guard;  // how many times the counting pass visited it
  union {
    struct {
      const char* text;  // not NUL-terminated
      std::int32_t length;
    } name;
    struct {
      demangle_node* left;
      demangle_node* right;
    } pair;
    const builtin_type_entry* builtin;
    const operator_entry* op;
    std::int64_t number;
    struct {
      std::int32_t number;  // constructor or destructor kind, operand count
      demangle_node* child;
    } counted;
    struct {
      demangle_node* child;
      std::int32_t number;  // lambda or default-argument number
    } numbered;
    char character;
    struct {
      demangle_node* length;
      std::int16_t accumulate;
      std::int16_t saturating;
    } fixed;
  } u;
};

// The state of one parse. The node store and the substitution table belong to the caller.
struct itanium_parse_state {
  const char* start;
  const char* end;
  demangle_flags options;
  const char* position;
  demangle_node* nodes;
  std::int32_t nodes_used;
  std::int32_t node_capacity;
  demangle_node** substitutions;
  std::int32_t substitutions_used;
  std::int32_t substitution_capacity;
  demangle_node* last_name;  // constructors and destructors take it as their name
  bool in_expression;        // decides between cast and conversion for "cv"
  bool in_conversion;        // changes how template arguments after a template parameter are read
  std::int32_t unresolved_state;  // 1 at the start, -1 once the prefix reading was used, 0 on the retry
  std::int32_t function_depth;    // open function types
  std::int32_t recursion;         // nesting of the parse routines
  std::int64_t nodes_made;        // every node taken, also those a backtrack gave back
  std::int32_t argument_depth;    // open template argument lists and function types
};

// Sets up a parse of length bytes: room for 2 x length nodes and length substitutions in the caller's arrays.
void itanium_parse_state_init(const char* text, demangle_flags options, std::size_t length,
                              itanium_parse_state* state);

// The next free node with its kind and children, or null for a kind made only by its own constructor, a
// missing required child or a full store.
demangle_node* itanium_make_node(itanium_parse_state* state, demangle_node_kind kind, demangle_node* left,
                                 demangle_node* right);
// The next free node as a DN_NAME over text; null when the store is full or the text is empty.
demangle_node* itanium_make_name(itanium_parse_state* state, const char* text, std::int32_t length);

// Fill a caller's node; 0 for invalid arguments (the node is then unchanged), 1 otherwise.
int dnode_set_name(demangle_node* node, const char* text, std::int32_t length);
int dnode_set_extended_operator(demangle_node* node, std::int32_t operands, demangle_node* name);
int dnode_set_ctor(demangle_node* node, std::int32_t kind, demangle_node* name);
int dnode_set_dtor(demangle_node* node, std::int32_t kind, demangle_node* name);

// The parse of a mangled name ("_Z..." with its clone suffixes) from the state's position, or null.
demangle_node* itanium_parse_mangled_name(itanium_parse_state* state, bool top_level);
// The parse of a type from the state's position, or null.
demangle_node* itanium_parse_type(itanium_parse_state* state);

// Prints a tree to the callback in pieces of at most 255 bytes and a final piece; true when nothing failed.
bool itanium_print_with_callback(demangle_flags options, demangle_node* tree, demangle_callback callback,
                                 void* data);
// Prints a tree into new heap text; *capacity gets the buffer's capacity, 1 after an allocation failure and 0
// after a print failure.
char* itanium_print_to_string(demangle_flags options, demangle_node* tree, std::size_t estimate,
                              std::size_t* capacity);

// Recognises, parses and prints one name to the callback; true when it was demangled.
bool itanium_demangle_core(const char* mangled, demangle_flags options, demangle_callback callback, void* data);
