// An interpreter of a small language, built against a C library: a lexer, a parser to a tree, a compiler to stack
// code and a virtual machine, with strings, arrays, functions and closures over globals. Its scripts exercise the
// string, memory, allocation, sorting and formatting routines of the library; the output is what the scripts print.
#include <ctype.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zrt.h"

// ---------------------------------------------------------------------------------------------------------------
// Values

typedef enum { V_NIL, V_INT, V_STR, V_ARR, V_FUN, V_NATIVE } value_kind;

typedef struct string_object {
  int refs;
  int length;
  char text[];
} string_object;

typedef struct value value;

typedef struct array_object {
  int refs;
  int count, capacity;
  value *items;
} array_object;

struct value {
  value_kind kind;
  union {
    long integer;
    string_object *string;
    array_object *array;
    int function;
    int native;
  } as;
};

static const value NIL = {V_NIL, {0}};

static value make_int(long v) {
  value r = {V_INT, {0}};
  r.as.integer = v;
  return r;
}

static long allocated_strings, allocated_arrays;

static value make_string(const char *text, int length) {
  string_object *s = malloc(sizeof *s + (size_t)length + 1);
  if (s == NULL) zrt_check_failed(__FILE__, __LINE__, "out of memory");
  s->refs = 1;
  s->length = length;
  memcpy(s->text, text, (size_t)length);
  s->text[length] = '\0';
  allocated_strings++;
  value r = {V_STR, {0}};
  r.as.string = s;
  return r;
}

static value make_array(int capacity) {
  array_object *a = malloc(sizeof *a);
  if (a == NULL) zrt_check_failed(__FILE__, __LINE__, "out of memory");
  a->refs = 1;
  a->count = 0;
  a->capacity = capacity > 0 ? capacity : 4;
  a->items = calloc((size_t)a->capacity, sizeof(value));
  allocated_arrays++;
  value r = {V_ARR, {0}};
  r.as.array = a;
  return r;
}

static void release(value v);

static void retain(value v) {
  if (v.kind == V_STR) v.as.string->refs++;
  if (v.kind == V_ARR) v.as.array->refs++;
}

static void release(value v) {
  if (v.kind == V_STR && --v.as.string->refs == 0) {
    free(v.as.string);
    allocated_strings--;
  } else if (v.kind == V_ARR && --v.as.array->refs == 0) {
    for (int i = 0; i < v.as.array->count; i++) release(v.as.array->items[i]);
    free(v.as.array->items);
    free(v.as.array);
    allocated_arrays--;
  }
}

static void array_push(array_object *a, value v) {
  if (a->count == a->capacity) {
    a->capacity *= 2;
    a->items = realloc(a->items, (size_t)a->capacity * sizeof(value));
    if (a->items == NULL) zrt_check_failed(__FILE__, __LINE__, "out of memory");
  }
  a->items[a->count++] = v;
}

static int truthy(value v) {
  switch (v.kind) {
    case V_NIL: return 0;
    case V_INT: return v.as.integer != 0;
    case V_STR: return v.as.string->length != 0;
    case V_ARR: return v.as.array->count != 0;
    default: return 1;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Output: the scripts' print goes to a line buffer flushed through the runtime.

static char out_line[512];
static size_t out_length;

static void out_text(const char *text) {
  size_t n = strlen(text);
  if (out_length + n >= sizeof out_line) {
    zrt_puts(out_line);
    out_length = 0;
    out_line[0] = '\0';
  }
  memcpy(out_line + out_length, text, n + 1);
  out_length += n;
  if (n > 0 && text[n - 1] == '\n') {
    zrt_puts(out_line);
    out_length = 0;
    out_line[0] = '\0';
  }
}

static void format_value(char *buffer, size_t size, value v, int quoted);

static void out_value(value v) {
  char buffer[256];
  format_value(buffer, sizeof buffer, v, 0);
  out_text(buffer);
}

static const char *function_name(int index);
static const char *native_name(int index);

static void format_value(char *buffer, size_t size, value v, int quoted) {
  switch (v.kind) {
    case V_NIL: snprintf(buffer, size, "nil"); break;
    case V_INT: snprintf(buffer, size, "%ld", v.as.integer); break;
    case V_STR: snprintf(buffer, size, quoted ? "\"%s\"" : "%s", v.as.string->text); break;
    case V_FUN: snprintf(buffer, size, "<function %s>", function_name(v.as.function)); break;
    case V_NATIVE: snprintf(buffer, size, "<native %s>", native_name(v.as.native)); break;
    case V_ARR: {
      size_t used = (size_t)snprintf(buffer, size, "[");
      for (int i = 0; i < v.as.array->count && used + 8 < size; i++) {
        char item[64];
        format_value(item, sizeof item, v.as.array->items[i], 1);
        used += (size_t)snprintf(buffer + used, size - used, "%s%s", i ? ", " : "", item);
      }
      if (used + 2 < size) snprintf(buffer + used, size - used, "]");
      break;
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Lexer

typedef enum {
  T_END, T_NUMBER, T_STRING, T_NAME,
  T_LET, T_FN, T_IF, T_ELSE, T_WHILE, T_RETURN, T_PRINT, T_AND, T_OR, T_NOT, T_NIL,
  T_LPAREN, T_RPAREN, T_LBRACE, T_RBRACE, T_LBRACKET, T_RBRACKET, T_COMMA, T_SEMI,
  T_PLUS, T_MINUS, T_STAR, T_SLASH, T_PERCENT, T_ASSIGN, T_EQ, T_NE, T_LT, T_LE, T_GT, T_GE,
  T_ERROR
} token_kind;

static const char *const token_names[] = {
    "end of input", "number", "string", "name", "'let'", "'fn'", "'if'", "'else'", "'while'", "'return'",
    "'print'", "'and'", "'or'", "'not'", "'nil'", "'('", "')'", "'{'", "'}'", "'['", "']'", "','", "';'",
    "'+'", "'-'", "'*'", "'/'", "'%'", "'='", "'=='", "'!='", "'<'", "'<='", "'>'", "'>='", "error"};

typedef struct {
  const char *word;
  token_kind kind;
} keyword;

static const keyword keywords[] = {{"let", T_LET}, {"fn", T_FN},         {"if", T_IF},       {"else", T_ELSE},
                {"while", T_WHILE}, {"return", T_RETURN}, {"print", T_PRINT}, {"and", T_AND},
                {"or", T_OR},   {"not", T_NOT},       {"nil", T_NIL}};

typedef struct {
  token_kind kind;
  const char *start;
  int length;
  long number;
  int line;
} token;

typedef struct {
  const char *source, *at;
  int line;
  token current, previous;
  char error[160];
} lexer;

static int keyword_compare(const void *a, const void *b) {
  return strcmp(((const keyword *)a)->word, ((const keyword *)b)->word);
}

static keyword sorted_keywords[sizeof keywords / sizeof keywords[0]];

static void sort_keywords(void) {
  memcpy(sorted_keywords, keywords, sizeof keywords);
  qsort(sorted_keywords, sizeof keywords / sizeof keywords[0], sizeof keywords[0], keyword_compare);
}

static token_kind keyword_kind(const char *start, int length) {
  char word[16];
  if (length >= (int)sizeof word) return T_NAME;
  memcpy(word, start, (size_t)length);
  word[length] = '\0';
  keyword key = {word, T_NAME};
  const keyword *found = bsearch(&key, sorted_keywords, sizeof keywords / sizeof keywords[0],
                                             sizeof keywords[0], keyword_compare);
  return found != NULL ? found->kind : T_NAME;
}

static void next_token(lexer *lx) {
  lx->previous = lx->current;
  for (;;) {
    while (isspace((unsigned char)*lx->at)) {
      if (*lx->at == '\n') lx->line++;
      lx->at++;
    }
    if (lx->at[0] == '#') {
      while (*lx->at != '\0' && *lx->at != '\n') lx->at++;
      continue;
    }
    break;
  }
  token t = {T_END, lx->at, 0, 0, lx->line};
  char c = *lx->at;
  if (c == '\0') {
    lx->current = t;
    return;
  }
  if (isdigit((unsigned char)c)) {
    char *end;
    t.number = strtol(lx->at, &end, 0);
    t.kind = T_NUMBER;
    t.length = (int)(end - lx->at);
    lx->at = end;
  } else if (isalpha((unsigned char)c) || c == '_') {
    const char *s = lx->at;
    while (isalnum((unsigned char)*lx->at) || *lx->at == '_') lx->at++;
    t.length = (int)(lx->at - s);
    t.kind = keyword_kind(s, t.length);
  } else if (c == '"') {
    const char *s = ++lx->at;
    while (*lx->at != '\0' && *lx->at != '"') lx->at++;
    t.kind = *lx->at == '"' ? T_STRING : T_ERROR;
    t.start = s;
    t.length = (int)(lx->at - s);
    if (*lx->at == '"') lx->at++;
  } else {
    lx->at++;
    t.length = 1;
    switch (c) {
      case '(': t.kind = T_LPAREN; break;
      case ')': t.kind = T_RPAREN; break;
      case '{': t.kind = T_LBRACE; break;
      case '}': t.kind = T_RBRACE; break;
      case '[': t.kind = T_LBRACKET; break;
      case ']': t.kind = T_RBRACKET; break;
      case ',': t.kind = T_COMMA; break;
      case ';': t.kind = T_SEMI; break;
      case '+': t.kind = T_PLUS; break;
      case '-': t.kind = T_MINUS; break;
      case '*': t.kind = T_STAR; break;
      case '/': t.kind = T_SLASH; break;
      case '%': t.kind = T_PERCENT; break;
      case '=': t.kind = *lx->at == '=' ? (lx->at++, t.length = 2, T_EQ) : T_ASSIGN; break;
      case '!': t.kind = *lx->at == '=' ? (lx->at++, t.length = 2, T_NE) : T_ERROR; break;
      case '<': t.kind = *lx->at == '=' ? (lx->at++, t.length = 2, T_LE) : T_LT; break;
      case '>': t.kind = *lx->at == '=' ? (lx->at++, t.length = 2, T_GE) : T_GT; break;
      default: t.kind = T_ERROR; break;
    }
  }
  lx->current = t;
}

// ---------------------------------------------------------------------------------------------------------------
// Tree

typedef enum {
  N_NUMBER, N_STRING, N_NIL, N_NAME, N_INDEX, N_CALL, N_ARRAY, N_UNARY, N_BINARY, N_AND, N_OR,
  N_LET, N_ASSIGN, N_SET_INDEX, N_IF, N_WHILE, N_RETURN, N_PRINT, N_BLOCK, N_EXPR, N_FN
} node_kind;

typedef struct node {
  node_kind kind;
  int line;
  token_kind op;
  long number;
  char *name;
  struct node *a, *b, *c;
  struct node **items;
  int count;
  char **params;
  int param_count;
} node;

static node *new_node(node_kind kind, int line) {
  node *n = calloc(1, sizeof *n);
  if (n == NULL) zrt_check_failed(__FILE__, __LINE__, "out of memory");
  n->kind = kind;
  n->line = line;
  return n;
}

static char *copy_text(const char *start, int length) {
  char *s = malloc((size_t)length + 1);
  memcpy(s, start, (size_t)length);
  s[length] = '\0';
  return s;
}

static void add_item(node *n, node *item) {
  n->items = realloc(n->items, (size_t)(n->count + 1) * sizeof(node *));
  n->items[n->count++] = item;
}

static void free_node(node *n) {
  if (n == NULL) return;
  free_node(n->a);
  free_node(n->b);
  free_node(n->c);
  for (int i = 0; i < n->count; i++) free_node(n->items[i]);
  for (int i = 0; i < n->param_count; i++) free(n->params[i]);
  free(n->items);
  free(n->params);
  free(n->name);
  free(n);
}

// ---------------------------------------------------------------------------------------------------------------
// Parser: statements and expressions by precedence climbing.

typedef struct {
  lexer lx;
  int failed;
} parser;

static void fail(parser *p, const char *what) {
  if (p->failed) return;
  p->failed = 1;
  snprintf(p->lx.error, sizeof p->lx.error, "line %d: expected %s, found %s", p->lx.current.line, what,
           token_names[p->lx.current.kind]);
}

static int accept(parser *p, token_kind kind) {
  if (p->lx.current.kind != kind) return 0;
  next_token(&p->lx);
  return 1;
}

static void expect(parser *p, token_kind kind) {
  if (!accept(p, kind)) fail(p, token_names[kind]);
}

static node *expression(parser *p);
static node *statement(parser *p);

static node *primary(parser *p) {
  token t = p->lx.current;
  node *n;
  if (accept(p, T_NUMBER)) {
    n = new_node(N_NUMBER, t.line);
    n->number = t.number;
  } else if (accept(p, T_STRING)) {
    n = new_node(N_STRING, t.line);
    n->name = copy_text(t.start, t.length);
  } else if (accept(p, T_NIL)) {
    n = new_node(N_NIL, t.line);
  } else if (accept(p, T_NAME)) {
    n = new_node(N_NAME, t.line);
    n->name = copy_text(t.start, t.length);
  } else if (accept(p, T_LPAREN)) {
    n = expression(p);
    expect(p, T_RPAREN);
  } else if (accept(p, T_LBRACKET)) {
    n = new_node(N_ARRAY, t.line);
    if (!accept(p, T_RBRACKET)) {
      do add_item(n, expression(p));
      while (!p->failed && accept(p, T_COMMA));
      expect(p, T_RBRACKET);
    }
  } else {
    fail(p, "an expression");
    return new_node(N_NIL, t.line);
  }
  for (;;) {
    int line = p->lx.current.line;
    if (accept(p, T_LPAREN)) {
      node *call = new_node(N_CALL, line);
      call->a = n;
      if (!accept(p, T_RPAREN)) {
        do add_item(call, expression(p));
        while (!p->failed && accept(p, T_COMMA));
        expect(p, T_RPAREN);
      }
      n = call;
    } else if (accept(p, T_LBRACKET)) {
      node *index = new_node(N_INDEX, line);
      index->a = n;
      index->b = expression(p);
      expect(p, T_RBRACKET);
      n = index;
    } else {
      return n;
    }
  }
}

static node *unary(parser *p) {
  token t = p->lx.current;
  if (accept(p, T_MINUS) || accept(p, T_NOT)) {
    node *n = new_node(N_UNARY, t.line);
    n->op = t.kind;
    n->a = unary(p);
    return n;
  }
  return primary(p);
}

static int precedence(token_kind kind) {
  switch (kind) {
    case T_OR: return 1;
    case T_AND: return 2;
    case T_EQ: case T_NE: return 3;
    case T_LT: case T_LE: case T_GT: case T_GE: return 4;
    case T_PLUS: case T_MINUS: return 5;
    case T_STAR: case T_SLASH: case T_PERCENT: return 6;
    default: return 0;
  }
}

static node *binary(parser *p, int level) {
  node *left = unary(p);
  for (;;) {
    token t = p->lx.current;
    int prec = precedence(t.kind);
    if (prec < level || prec == 0 || p->failed) return left;
    next_token(&p->lx);
    node *n = new_node(t.kind == T_AND ? N_AND : t.kind == T_OR ? N_OR : N_BINARY, t.line);
    n->op = t.kind;
    n->a = left;
    n->b = binary(p, prec + 1);
    left = n;
  }
}

static node *expression(parser *p) { return binary(p, 1); }

static node *block(parser *p) {
  node *n = new_node(N_BLOCK, p->lx.current.line);
  expect(p, T_LBRACE);
  while (!p->failed && p->lx.current.kind != T_RBRACE && p->lx.current.kind != T_END) add_item(n, statement(p));
  expect(p, T_RBRACE);
  return n;
}

static node *statement(parser *p) {
  token t = p->lx.current;
  node *n;
  if (accept(p, T_LET)) {
    n = new_node(N_LET, t.line);
    token name = p->lx.current;
    expect(p, T_NAME);
    n->name = copy_text(name.start, name.length);
    expect(p, T_ASSIGN);
    n->a = expression(p);
    expect(p, T_SEMI);
  } else if (accept(p, T_FN)) {
    n = new_node(N_FN, t.line);
    token name = p->lx.current;
    expect(p, T_NAME);
    n->name = copy_text(name.start, name.length);
    expect(p, T_LPAREN);
    if (!accept(p, T_RPAREN)) {
      do {
        token param = p->lx.current;
        expect(p, T_NAME);
        n->params = realloc(n->params, (size_t)(n->param_count + 1) * sizeof(char *));
        n->params[n->param_count++] = copy_text(param.start, param.length);
      } while (!p->failed && accept(p, T_COMMA));
      expect(p, T_RPAREN);
    }
    n->a = block(p);
  } else if (accept(p, T_IF)) {
    n = new_node(N_IF, t.line);
    n->a = expression(p);
    n->b = block(p);
    if (accept(p, T_ELSE)) n->c = p->lx.current.kind == T_IF ? statement(p) : block(p);
  } else if (accept(p, T_WHILE)) {
    n = new_node(N_WHILE, t.line);
    n->a = expression(p);
    n->b = block(p);
  } else if (accept(p, T_RETURN)) {
    n = new_node(N_RETURN, t.line);
    n->a = p->lx.current.kind == T_SEMI ? new_node(N_NIL, t.line) : expression(p);
    expect(p, T_SEMI);
  } else if (accept(p, T_PRINT)) {
    n = new_node(N_PRINT, t.line);
    do add_item(n, expression(p));
    while (!p->failed && accept(p, T_COMMA));
    expect(p, T_SEMI);
  } else if (p->lx.current.kind == T_LBRACE) {
    n = block(p);
  } else {
    node *e = expression(p);
    if (accept(p, T_ASSIGN)) {
      if (e->kind == N_NAME) {
        n = new_node(N_ASSIGN, t.line);
        n->name = e->name;
        e->name = NULL;
        free_node(e);
        n->a = expression(p);
      } else if (e->kind == N_INDEX) {
        n = new_node(N_SET_INDEX, t.line);
        n->a = e->a;
        n->b = e->b;
        e->a = e->b = NULL;
        free_node(e);
        n->c = expression(p);
      } else {
        fail(p, "a name or an element to assign");
        n = e;
      }
    } else {
      n = new_node(N_EXPR, t.line);
      n->a = e;
    }
    expect(p, T_SEMI);
  }
  return n;
}

// ---------------------------------------------------------------------------------------------------------------
// Stack code

typedef enum {
  OP_CONST, OP_NIL, OP_POP, OP_GET_GLOBAL, OP_SET_GLOBAL, OP_GET_LOCAL, OP_SET_LOCAL, OP_ARRAY, OP_INDEX,
  OP_SET_INDEX, OP_CALL, OP_RETURN, OP_JUMP, OP_JUMP_IF_FALSE, OP_JUMP_IF_FALSE_KEEP, OP_JUMP_IF_TRUE_KEEP,
  OP_NEG, OP_NOT, OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_MOD, OP_EQ, OP_NE, OP_LT, OP_LE, OP_GT, OP_GE, OP_PRINT,
  OP_HALT
} opcode;

static const char *const opcode_names[] = {
    "const", "nil", "pop", "get_global", "set_global", "get_local", "set_local", "array", "index", "set_index",
    "call", "return", "jump", "jump_if_false", "jump_if_false_keep", "jump_if_true_keep", "neg", "not", "add",
    "sub", "mul", "div", "mod", "eq", "ne", "lt", "le", "gt", "ge", "print", "halt"};

typedef struct {
  int *code;
  int count, capacity;
  value *constants;
  int constant_count, constant_capacity;
} chunk;

typedef struct {
  char *name;
  int arity;
  int locals;  // parameters and the lets of the body: the slots a call reserves
  int start;
} function_record;

#define MAX_GLOBALS 128
#define MAX_FUNCTIONS 64

static chunk program_code;
static char *global_names[MAX_GLOBALS];
static value globals[MAX_GLOBALS];
static int global_count;
static function_record functions[MAX_FUNCTIONS];
static int function_count;

typedef value (*native_fn)(value *args, int count, char *error, size_t error_size);
typedef struct {
  const char *name;
  int arity;
  native_fn fn;
} native_record;

static const native_record natives[];
static const int native_count;

static const char *function_name(int index) { return functions[index].name; }
static const char *native_name(int index) { return natives[index].name; }

static void emit(int word) {
  chunk *c = &program_code;
  if (c->count == c->capacity) {
    c->capacity = c->capacity ? c->capacity * 2 : 256;
    c->code = realloc(c->code, (size_t)c->capacity * sizeof(int));
  }
  c->code[c->count++] = word;
}

static int add_constant(value v) {
  chunk *c = &program_code;
  if (c->constant_count == c->constant_capacity) {
    c->constant_capacity = c->constant_capacity ? c->constant_capacity * 2 : 64;
    c->constants = realloc(c->constants, (size_t)c->constant_capacity * sizeof(value));
  }
  c->constants[c->constant_count] = v;
  return c->constant_count++;
}

static int global_slot(const char *name) {
  for (int i = 0; i < global_count; i++)
    if (strcmp(global_names[i], name) == 0) return i;
  if (global_count == MAX_GLOBALS) zrt_check_failed(__FILE__, __LINE__, "too many globals");
  global_names[global_count] = strdup(name);
  globals[global_count] = NIL;
  return global_count++;
}

typedef struct {
  char **names;
  int count;
  int failed;
  char error[160];
} scope;

static int local_slot(const scope *s, const char *name) {
  for (int i = s->count - 1; i >= 0; i--)
    if (strcmp(s->names[i], name) == 0) return i;
  return -1;
}

static void compile_node(scope *s, const node *n);

static void compile_name_get(scope *s, const char *name) {
  int local = s != NULL ? local_slot(s, name) : -1;
  if (local >= 0) {
    emit(OP_GET_LOCAL);
    emit(local);
  } else {
    emit(OP_GET_GLOBAL);
    emit(global_slot(name));
  }
}

static void compile_name_set(scope *s, const char *name) {
  int local = s != NULL ? local_slot(s, name) : -1;
  if (local >= 0) {
    emit(OP_SET_LOCAL);
    emit(local);
  } else {
    emit(OP_SET_GLOBAL);
    emit(global_slot(name));
  }
}

static int emit_jump(int op) {
  emit(op);
  emit(-1);
  return program_code.count - 1;
}

static void patch(int at) { program_code.code[at] = program_code.count; }

static int binary_opcode(token_kind op) {
  switch (op) {
    case T_PLUS: return OP_ADD;
    case T_MINUS: return OP_SUB;
    case T_STAR: return OP_MUL;
    case T_SLASH: return OP_DIV;
    case T_PERCENT: return OP_MOD;
    case T_EQ: return OP_EQ;
    case T_NE: return OP_NE;
    case T_LT: return OP_LT;
    case T_LE: return OP_LE;
    case T_GT: return OP_GT;
    case T_GE: return OP_GE;
    default: return OP_HALT;
  }
}

static void compile_function(const node *n) {
  int jump_over = emit_jump(OP_JUMP);
  if (function_count == MAX_FUNCTIONS) zrt_check_failed(__FILE__, __LINE__, "too many functions");
  function_record *f = &functions[function_count];
  f->name = strdup(n->name);
  f->arity = n->param_count;
  f->start = program_code.count;
  value fv = {V_FUN, {0}};
  fv.as.function = function_count++;
  scope inner = {n->params, n->param_count, 0, ""};
  // Locals declared in the body extend the parameter list: the scope owns a copy of the names.
  inner.names = malloc((size_t)(n->param_count + 64) * sizeof(char *));
  memcpy(inner.names, n->params, (size_t)n->param_count * sizeof(char *));
  compile_node(&inner, n->a);
  emit(OP_NIL);
  emit(OP_RETURN);
  f->locals = inner.count;
  free(inner.names);
  patch(jump_over);
  emit(OP_CONST);
  emit(add_constant(fv));
  emit(OP_SET_GLOBAL);
  emit(global_slot(n->name));
  emit(OP_POP);
}

static void compile_node(scope *s, const node *n) {
  switch (n->kind) {
    case N_NUMBER:
      emit(OP_CONST);
      emit(add_constant(make_int(n->number)));
      break;
    case N_STRING:
      emit(OP_CONST);
      emit(add_constant(make_string(n->name, (int)strlen(n->name))));
      break;
    case N_NIL: emit(OP_NIL); break;
    case N_NAME: compile_name_get(s, n->name); break;
    case N_INDEX:
      compile_node(s, n->a);
      compile_node(s, n->b);
      emit(OP_INDEX);
      break;
    case N_CALL:
      compile_node(s, n->a);
      for (int i = 0; i < n->count; i++) compile_node(s, n->items[i]);
      emit(OP_CALL);
      emit(n->count);
      break;
    case N_ARRAY:
      for (int i = 0; i < n->count; i++) compile_node(s, n->items[i]);
      emit(OP_ARRAY);
      emit(n->count);
      break;
    case N_UNARY:
      compile_node(s, n->a);
      emit(n->op == T_MINUS ? OP_NEG : OP_NOT);
      break;
    case N_BINARY:
      compile_node(s, n->a);
      compile_node(s, n->b);
      emit(binary_opcode(n->op));
      break;
    case N_AND: case N_OR: {
      compile_node(s, n->a);
      int skip = emit_jump(n->kind == N_AND ? OP_JUMP_IF_FALSE_KEEP : OP_JUMP_IF_TRUE_KEEP);
      emit(OP_POP);
      compile_node(s, n->b);
      patch(skip);
      break;
    }
    case N_LET:
      compile_node(s, n->a);
      if (s != NULL) {
        s->names[s->count] = n->name;
        emit(OP_SET_LOCAL);
        emit(s->count++);
      } else {
        emit(OP_SET_GLOBAL);
        emit(global_slot(n->name));
      }
      emit(OP_POP);
      break;
    case N_ASSIGN:
      compile_node(s, n->a);
      compile_name_set(s, n->name);
      emit(OP_POP);
      break;
    case N_SET_INDEX:
      compile_node(s, n->a);
      compile_node(s, n->b);
      compile_node(s, n->c);
      emit(OP_SET_INDEX);
      emit(OP_POP);
      break;
    case N_IF: {
      compile_node(s, n->a);
      int otherwise = emit_jump(OP_JUMP_IF_FALSE);
      compile_node(s, n->b);
      if (n->c != NULL) {
        int end = emit_jump(OP_JUMP);
        patch(otherwise);
        compile_node(s, n->c);
        patch(end);
      } else {
        patch(otherwise);
      }
      break;
    }
    case N_WHILE: {
      int top = program_code.count;
      compile_node(s, n->a);
      int exit = emit_jump(OP_JUMP_IF_FALSE);
      compile_node(s, n->b);
      emit(OP_JUMP);
      emit(top);
      patch(exit);
      break;
    }
    case N_RETURN:
      compile_node(s, n->a);
      emit(OP_RETURN);
      break;
    case N_PRINT:
      for (int i = 0; i < n->count; i++) compile_node(s, n->items[i]);
      emit(OP_PRINT);
      emit(n->count);
      break;
    case N_BLOCK:
      for (int i = 0; i < n->count; i++) compile_node(s, n->items[i]);
      break;
    case N_EXPR:
      compile_node(s, n->a);
      emit(OP_POP);
      break;
    case N_FN: compile_function(n); break;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Natives

static value native_len(value *args, int count, char *error, size_t size) {
  (void)count;
  if (args[0].kind == V_STR) return make_int(args[0].as.string->length);
  if (args[0].kind == V_ARR) return make_int(args[0].as.array->count);
  snprintf(error, size, "len of a value that has no length");
  return NIL;
}

static value native_push(value *args, int count, char *error, size_t size) {
  (void)count;
  if (args[0].kind != V_ARR) {
    snprintf(error, size, "push onto a value that is not an array");
    return NIL;
  }
  retain(args[1]);
  array_push(args[0].as.array, args[1]);
  return make_int(args[0].as.array->count);
}

static value native_str(value *args, int count, char *error, size_t size) {
  (void)count, (void)error, (void)size;
  char buffer[256];
  format_value(buffer, sizeof buffer, args[0], 0);
  return make_string(buffer, (int)strlen(buffer));
}

static value native_concat(value *args, int count, char *error, size_t size) {
  (void)count;
  if (args[0].kind != V_STR || args[1].kind != V_STR) {
    snprintf(error, size, "concat of values that are not strings");
    return NIL;
  }
  int n = args[0].as.string->length + args[1].as.string->length;
  char *joined = malloc((size_t)n + 1);
  strcpy(joined, args[0].as.string->text);
  strcat(joined, args[1].as.string->text);
  value v = make_string(joined, n);
  free(joined);
  return v;
}

static value native_find(value *args, int count, char *error, size_t size) {
  (void)count;
  if (args[0].kind != V_STR || args[1].kind != V_STR) {
    snprintf(error, size, "find in values that are not strings");
    return NIL;
  }
  const char *at = strstr(args[0].as.string->text, args[1].as.string->text);
  return make_int(at != NULL ? at - args[0].as.string->text : -1);
}

static value native_upper(value *args, int count, char *error, size_t size) {
  (void)count;
  if (args[0].kind != V_STR) {
    snprintf(error, size, "upper of a value that is not a string");
    return NIL;
  }
  value v = make_string(args[0].as.string->text, args[0].as.string->length);
  for (char *c = v.as.string->text; *c; c++) *c = (char)toupper((unsigned char)*c);
  return v;
}

static int compare_values(const void *a, const void *b) {
  const value *x = a, *y = b;
  if (x->kind == V_INT && y->kind == V_INT) return x->as.integer < y->as.integer ? -1 : x->as.integer > y->as.integer;
  if (x->kind == V_STR && y->kind == V_STR) return strcmp(x->as.string->text, y->as.string->text);
  return (int)x->kind - (int)y->kind;
}

static value native_sort(value *args, int count, char *error, size_t size) {
  (void)count;
  if (args[0].kind != V_ARR) {
    snprintf(error, size, "sort of a value that is not an array");
    return NIL;
  }
  qsort(args[0].as.array->items, (size_t)args[0].as.array->count, sizeof(value), compare_values);
  retain(args[0]);
  return args[0];
}

static value native_char(value *args, int count, char *error, size_t size) {
  (void)count;
  if (args[0].kind != V_INT || args[0].as.integer < 32 || args[0].as.integer > 126) {
    snprintf(error, size, "char of a value that is not a printable code");
    return NIL;
  }
  char c = (char)args[0].as.integer;
  return make_string(&c, 1);
}

static value native_number(value *args, int count, char *error, size_t size) {
  (void)count;
  if (args[0].kind != V_STR) {
    snprintf(error, size, "number of a value that is not a string");
    return NIL;
  }
  return make_int(strtol(args[0].as.string->text, NULL, 10));
}

static const native_record natives[] = {
    {"len", 1, native_len},       {"push", 2, native_push},   {"str", 1, native_str},
    {"concat", 2, native_concat}, {"find", 2, native_find},   {"upper", 1, native_upper},
    {"sort", 1, native_sort},     {"char", 1, native_char},   {"number", 1, native_number},
};
static const int native_count = sizeof natives / sizeof natives[0];

// ---------------------------------------------------------------------------------------------------------------
// The machine

#define STACK_SIZE 1024
#define FRAMES 128

typedef struct {
  int return_to;
  int base;
} frame;

typedef struct {
  value stack[STACK_SIZE];
  int top;
  frame frames[FRAMES];
  int depth;
  long steps;
  char error[160];
} machine;

static machine vm;

static int runtime_error(const char *format, const char *detail, int at) {
  snprintf(vm.error, sizeof vm.error, format, detail, at);
  return 0;
}

static int push(value v) {
  if (vm.top == STACK_SIZE) return runtime_error("%s at %d", "stack overflow", 0);
  vm.stack[vm.top++] = v;
  return 1;
}

static value pop(void) { return vm.stack[--vm.top]; }

static int arithmetic(int op, value a, value b, value *out, int at) {
  if (op == OP_ADD && a.kind == V_STR && b.kind == V_STR) {
    value args[2] = {a, b};
    char error[80] = "";
    *out = native_concat(args, 2, error, sizeof error);
    return 1;
  }
  if (op == OP_EQ || op == OP_NE) {
    int equal = a.kind == b.kind && compare_values(&a, &b) == 0;
    *out = make_int(op == OP_EQ ? equal : !equal);
    return 1;
  }
  if (a.kind != V_INT || b.kind != V_INT) return runtime_error("%s needs numbers (at %d)", opcode_names[op], at);
  long x = a.as.integer, y = b.as.integer;
  switch (op) {
    case OP_ADD: *out = make_int(x + y); break;
    case OP_SUB: *out = make_int(x - y); break;
    case OP_MUL: *out = make_int(x * y); break;
    case OP_DIV:
      if (y == 0) return runtime_error("%s by zero (at %d)", "division", at);
      *out = make_int(x / y);
      break;
    case OP_MOD:
      if (y == 0) return runtime_error("%s by zero (at %d)", "remainder", at);
      *out = make_int(x % y);
      break;
    case OP_LT: *out = make_int(x < y); break;
    case OP_LE: *out = make_int(x <= y); break;
    case OP_GT: *out = make_int(x > y); break;
    case OP_GE: *out = make_int(x >= y); break;
    default: return runtime_error("%s is no arithmetic (at %d)", opcode_names[op], at);
  }
  return 1;
}

static int execute(int pc) {
  const int *code = program_code.code;
  for (;;) {
    int at = pc;
    int op = code[pc++];
    vm.steps++;
    switch (op) {
      case OP_CONST: {
        value v = program_code.constants[code[pc++]];
        retain(v);
        if (!push(v)) return 0;
        break;
      }
      case OP_NIL:
        if (!push(NIL)) return 0;
        break;
      case OP_POP: release(pop()); break;
      case OP_GET_GLOBAL: {
        value v = globals[code[pc++]];
        retain(v);
        if (!push(v)) return 0;
        break;
      }
      case OP_SET_GLOBAL: {
        int slot = code[pc++];
        value v = vm.stack[vm.top - 1];
        retain(v);
        release(globals[slot]);
        globals[slot] = v;
        break;
      }
      case OP_GET_LOCAL: {
        value v = vm.stack[vm.frames[vm.depth - 1].base + code[pc++]];
        retain(v);
        if (!push(v)) return 0;
        break;
      }
      case OP_SET_LOCAL: {
        int slot = vm.frames[vm.depth - 1].base + code[pc++];
        value v = vm.stack[vm.top - 1];
        retain(v);
        release(vm.stack[slot]);
        vm.stack[slot] = v;
        break;
      }
      case OP_ARRAY: {
        int n = code[pc++];
        value a = make_array(n);
        for (int i = 0; i < n; i++) array_push(a.as.array, vm.stack[vm.top - n + i]);
        vm.top -= n;
        if (!push(a)) return 0;
        break;
      }
      case OP_INDEX: {
        value index = pop(), base = pop();
        value r = NIL;
        if (base.kind == V_ARR && index.kind == V_INT && index.as.integer >= 0 &&
            index.as.integer < base.as.array->count) {
          r = base.as.array->items[index.as.integer];
          retain(r);
        } else if (base.kind == V_STR && index.kind == V_INT && index.as.integer >= 0 &&
                   index.as.integer < base.as.string->length) {
          r = make_int((unsigned char)base.as.string->text[index.as.integer]);
        } else {
          release(base);
          return runtime_error("%s out of range (at %d)", "index", at);
        }
        release(base);
        if (!push(r)) return 0;
        break;
      }
      case OP_SET_INDEX: {
        value v = pop(), index = pop(), base = pop();
        if (base.kind != V_ARR || index.kind != V_INT || index.as.integer < 0 ||
            index.as.integer >= base.as.array->count) {
          release(base);
          release(v);
          return runtime_error("%s out of range (at %d)", "element", at);
        }
        release(base.as.array->items[index.as.integer]);
        base.as.array->items[index.as.integer] = v;
        retain(v);
        release(base);
        if (!push(v)) return 0;
        break;
      }
      case OP_CALL: {
        int n = code[pc++];
        value callee = vm.stack[vm.top - n - 1];
        if (callee.kind == V_NATIVE) {
          const native_record *nr = &natives[callee.as.native];
          if (n != nr->arity) return runtime_error("%s takes another number of arguments (at %d)", nr->name, at);
          char error[120] = "";
          value r = nr->fn(&vm.stack[vm.top - n], n, error, sizeof error);
          if (error[0] != '\0') return runtime_error("%s (at %d)", error, at);
          for (int i = 0; i < n + 1; i++) release(pop());
          if (!push(r)) return 0;
          break;
        }
        if (callee.kind != V_FUN) return runtime_error("%s is not callable (at %d)", "value", at);
        const function_record *f = &functions[callee.as.function];
        if (n != f->arity) return runtime_error("%s takes another number of arguments (at %d)", f->name, at);
        if (vm.depth == FRAMES) return runtime_error("%s too deep (at %d)", "recursion", at);
        vm.frames[vm.depth].return_to = pc;
        vm.frames[vm.depth].base = vm.top - n;
        vm.depth++;
        for (int i = n; i < f->locals; i++)
          if (!push(NIL)) return 0;
        pc = f->start;
        break;
      }
      case OP_RETURN: {
        if (vm.depth == 0) return runtime_error("%s outside a function (at %d)", "return", at);
        value r = pop();
        frame fr = vm.frames[--vm.depth];
        while (vm.top > fr.base) release(pop());
        release(pop());  // the callee
        if (!push(r)) return 0;
        pc = fr.return_to;
        break;
      }
      case OP_JUMP: pc = code[pc]; break;
      case OP_JUMP_IF_FALSE: {
        value v = pop();
        int target = code[pc++];
        if (!truthy(v)) pc = target;
        release(v);
        break;
      }
      case OP_JUMP_IF_FALSE_KEEP: {
        int target = code[pc++];
        if (!truthy(vm.stack[vm.top - 1])) pc = target;
        break;
      }
      case OP_JUMP_IF_TRUE_KEEP: {
        int target = code[pc++];
        if (truthy(vm.stack[vm.top - 1])) pc = target;
        break;
      }
      case OP_NEG: {
        value v = pop();
        if (v.kind != V_INT) return runtime_error("%s needs a number (at %d)", "negation", at);
        if (!push(make_int(-v.as.integer))) return 0;
        break;
      }
      case OP_NOT: {
        value v = pop();
        int t = truthy(v);
        release(v);
        if (!push(make_int(!t))) return 0;
        break;
      }
      case OP_ADD: case OP_SUB: case OP_MUL: case OP_DIV: case OP_MOD: case OP_EQ: case OP_NE: case OP_LT:
      case OP_LE: case OP_GT: case OP_GE: {
        value b = pop(), a = pop(), r;
        int ok = arithmetic(op, a, b, &r, at);
        release(a);
        release(b);
        if (!ok || !push(r)) return 0;
        break;
      }
      case OP_PRINT: {
        int n = code[pc++];
        for (int i = 0; i < n; i++) {
          if (i) out_text(" ");
          out_value(vm.stack[vm.top - n + i]);
        }
        out_text("\n");
        for (int i = 0; i < n; i++) release(pop());
        break;
      }
      case OP_HALT: return 1;
      default: return runtime_error("%s opcode (at %d)", "unknown", at);
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Running scripts

static void reset(void) {
  for (int i = 0; i < global_count; i++) {
    release(globals[i]);
    free(global_names[i]);
  }
  for (int i = 0; i < function_count; i++) free(functions[i].name);
  for (int i = 0; i < program_code.constant_count; i++) release(program_code.constants[i]);
  free(program_code.code);
  free(program_code.constants);
  memset(&program_code, 0, sizeof program_code);
  global_count = function_count = 0;
  while (vm.top > 0) release(pop());
  vm.depth = 0;
}

static int run_script(const char *name, const char *source) {
  reset();
  for (int i = 0; i < native_count; i++) {
    value nv = {V_NATIVE, {0}};
    nv.as.native = i;
    globals[global_slot(natives[i].name)] = nv;
  }
  parser p;
  memset(&p, 0, sizeof p);
  p.lx.source = p.lx.at = source;
  p.lx.line = 1;
  next_token(&p.lx);
  node *top = new_node(N_BLOCK, 1);
  while (!p.failed && p.lx.current.kind != T_END) add_item(top, statement(&p));
  if (p.lx.current.kind == T_ERROR) fail(&p, "a token");
  if (p.failed) {
    zrt_printf("%s: syntax error: %s\n", name, p.lx.error);
    free_node(top);
    return 0;
  }
  compile_node(NULL, top);
  emit(OP_HALT);
  free_node(top);
  vm.steps = 0;
  vm.depth = 0;
  int ok = execute(0);
  if (!ok) zrt_printf("%s: runtime error: %s\n", name, vm.error);
  zrt_printf("%s: %d words of code, %d constants, %ld steps\n", name, program_code.count,
             program_code.constant_count, vm.steps);
  return ok;
}

static const char *const scripts[][2] = {
    {"fibonacci",
     "fn fib(n) { if n < 2 { return n; } return fib(n - 1) + fib(n - 2); }\n"
     "let i = 0;\n"
     "while i <= 20 { if i % 5 == 0 { print \"fib\", i, \"=\", fib(i); } i = i + 1; }\n"},
    {"sieve",
     "let n = 400; let marks = []; let i = 0;\n"
     "while i <= n { push(marks, 1); i = i + 1; }\n"
     "let p = 2; let count = 0; let last = 0;\n"
     "while p <= n {\n"
     "  if marks[p] { count = count + 1; last = p; let k = p * p;\n"
     "    while k <= n { marks[k] = 0; k = k + p; } }\n"
     "  p = p + 1; }\n"
     "print \"primes up to\", n, \":\", count, \"the last\", last;\n"},
    {"strings",
     "let words = [\"pear\", \"apple\", \"fig\", \"banana\", \"cherry\", \"date\"];\n"
     "print sort(words);\n"
     "let joined = \"\"; let i = 0;\n"
     "while i < len(words) { joined = joined + words[i]; if i < len(words) - 1 { joined = joined + \"-\"; } i = i + 1; }\n"
     "print joined, len(joined);\n"
     "print upper(joined), find(joined, \"fig\"), find(joined, \"kiwi\");\n"
     "let code = \"\"; let c = 72;\n"
     "while c < 80 { code = concat(code, char(c)); c = c + 1; }\n"
     "print code, number(\"1234\") + 1;\n"},
    {"sorting",
     "fn make(n, seed) { let a = []; let x = seed; let i = 0;\n"
     "  while i < n { x = (x * 1103515245 + 12345) % 2147483648; push(a, x % 1000); i = i + 1; } return a; }\n"
     "fn insertion(a) { let i = 1;\n"
     "  while i < len(a) { let v = a[i]; let j = i - 1;\n"
     "    while j >= 0 and a[j] > v { a[j + 1] = a[j]; j = j - 1; }\n"
     "    a[j + 1] = v; i = i + 1; } return a; }\n"
     "let a = make(40, 7); let b = insertion(make(40, 7)); let c = sort(make(40, 7));\n"
     "let same = 1; let i = 0; while i < 40 { if b[i] != c[i] { same = 0; } i = i + 1; }\n"
     "print \"sorted alike:\", same, \"first\", b[0], \"last\", b[39], \"unsorted first\", a[0];\n"},
    {"closures over globals",
     "let counter = 0;\n"
     "fn bump(by) { counter = counter + by; return counter; }\n"
     "fn apply(f, n, by) { let i = 0; while i < n { f(by); i = i + 1; } return counter; }\n"
     "print apply(bump, 10, 3), apply(bump, 5, -1), str([1, [2, \"x\"], nil]);\n"},
    {"errors", "let a = [1, 2, 3];\nprint a[1];\nprint a[5];\n"},
    {"syntax", "let x = (1 + ;\n"},
    {"hanoi",
     "let moves = 0;\n"
     "fn hanoi(n, from, to, via) { if n == 0 { return 0; } hanoi(n - 1, from, via, to); moves = moves + 1;\n"
     "  hanoi(n - 1, via, to, from); return moves; }\n"
     "print \"hanoi of 12 moves\", hanoi(12, 1, 3, 2);\n"},
};

int main(void) {
  sort_keywords();
  int passed = 0;
  const int count = (int)(sizeof scripts / sizeof scripts[0]);
  for (int i = 0; i < count; i++) passed += run_script(scripts[i][0], scripts[i][1]);
  reset();
  zrt_printf("%d of %d scripts ran to their end; %ld strings and %ld arrays left\n", passed, count,
             allocated_strings, allocated_arrays);
  return passed == count - 2 ? 0 : 1;
}
