// C++ whose object files carry a wide range of mangled names: templates, lambdas, standard containers,
// operators, special members, virtual tables and thunks, thread-locals, expressions in signatures.
#include <array>
#include <complex>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace shapes {

struct Point {
  int x = 0;
  int y = 0;
  Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
  Point& operator+=(const Point& o) { x += o.x; y += o.y; return *this; }
  bool operator==(const Point& o) const { return x == o.x && y == o.y; }
  // Compares x and then y. It supplies the < that std::set<Point> needs for its ordering; equality
  // uses the operator== above.
  auto operator<=>(const Point& o) const = default;
  int operator[](int i) const { return i == 0 ? x : y; }
  int operator()(int a, int b) const { return a * x + b * y; }
  explicit operator bool() const { return x != 0 || y != 0; }
  operator long() const { return x; }
  Point operator-() const { return {-x, -y}; }
  Point& operator++() { ++x; return *this; }
  Point operator++(int) { Point p = *this; ++x; return p; }
  // The :: picks the global allocator; without it the call would find this member again and
  // recurse. The new and delete expressions in main_like go through this pair.
  static void* operator new(std::size_t n) { return ::operator new(n); }
  static void operator delete(void* p) { ::operator delete(p); }
};

struct Shape {
  virtual ~Shape() = default;
  virtual double area() const = 0;
  virtual const char* name() const { return "shape"; }
};
struct Named {
  virtual ~Named() = default;
  virtual const char* label() const { return "named"; }
};
// Named is the second polymorphic base and lies at a nonzero offset, so calling label or the
// destructor through a Named pointer goes through a thunk that adjusts this.
struct Circle : Shape, Named {
  double r = 1;
  double area() const override { return 3.14159 * r * r; }
  const char* label() const override { return "circle"; }
};
struct Base { virtual ~Base() = default; virtual int id() { return 1; } int b = 0; };
struct Left : virtual Base { int id() override { return 2; } };
struct Right : virtual Base { int r = 0; };
// Left and Right share a single Base, whose offset depends on the complete object. Calls to id
// through Base therefore need a virtual thunk, and construction uses a table of virtual tables.
struct Diamond : Left, Right { int id() override { return 3; } };

template <class T, int N>
struct Grid {
  std::array<T, N> cells{};
  // The ref-qualifiers are part of the mangled name and keep the two overloads apart: a named grid
  // yields a reference to the cell, a temporary one yields an rvalue. The index must be from 0 to
  // N - 1, as std::array's operator[] does not check it.
  T& at(int i) & { return cells[i]; }
  T&& at(int i) && { return std::move(cells[i]); }
  template <class F> void each(F f) const { for (const T& c : cells) f(c); }
  static constexpr int size() { return N; }
};

}  // namespace shapes

namespace {
// An unnamed namespace gives internal linkage, yet its members still get mangled names, with
// _GLOBAL__N_1 as the scope.
int hidden_counter(int x) { return x * 3; }
struct Local { int v; };
}

// The trailing 0 lets an empty pack compile and give 0, unlike the fold in sum, which needs at
// least one argument.
template <class... Ts>
std::size_t count_all(Ts... ts) { return (sizeof(ts) + ... + 0); }

// Because the return type depends on t, the expression t + t itself is encoded in the name of each
// instantiation.
template <class T>
auto twice(T t) -> decltype(t + t) { return t + t; }

template <class T, class U>
auto product(T t, U u) -> decltype(t * u) { return t * u; }

template <class T>
auto size_of_pack() -> decltype(sizeof(T)) { return sizeof(T); }

template <typename... Args>
int sum(Args... args) { return (args + ...); }

// Non-type arguments are encoded with type and value, a negative one with an 'n': -5L is Lln5E.
// The call in main_like adds 1 + 122 - 5 + 7 = 125.
template <bool B, char C, long L, unsigned U>
int flags() { return B + C + L + U; }

// Box cannot be deduced from t and must be given; T is deduced, so box<Wrap>(3) returns a
// Wrap<int>.
template <template <class> class Box, class T>
Box<T> box(T t) { return Box<T>{t}; }

template <class T> struct Wrap { T value; };

template <class T>
typename std::enable_if<std::is_integral<T>::value, T>::type only_integral(T t) { return t; }

// T&& binds to both kinds of argument. main_like passes an rvalue, which deduces a plain vector
// type, and the lvalue v, which deduces a reference, so the two calls make different names.
template <class T> void by_rvalue(T&& t) { (void)t; }
template <class T> void by_pointer_to_member(int T::* m, T& t) { (void)(t.*m); }
template <class R, class... A> R call(R (*f)(A...), A... a) { return f(a...); }

struct Functor { int operator()(int x) const noexcept { return x; } };

int takes_function_pointer(int (*f)(int, char), void (*g)()) { g(); return f(1, 'a'); }
int takes_array(int (&a)[4], const char (*p)[8]) { return a[0] + (*p)[0]; }
int takes_member_function(int (shapes::Point::*m)(int, int) const) { shapes::Point p; return (p.*m)(1, 2); }
double takes_complex(std::complex<double> c, _Complex float f) { return c.real() + __real__ f; }
typedef float float4 __attribute__((vector_size(16)));
float4 takes_vector(float4 v) { return v * 2; }
// Qualifiers on the pointed-to type enter the mangled name, but __restrict applies to the
// parameter itself and is dropped from it.
int takes_volatile(volatile int* v, const volatile char* c, int* __restrict r) { return *v + *c + *r; }
long double takes_wide(wchar_t w, char16_t a, char32_t b, char8_t c, __int128 i, unsigned __int128 u) {
  return w + a + b + c + static_cast<long double>(i) + static_cast<long double>(u);
}
decltype(nullptr) takes_nullptr(std::nullptr_t) { return nullptr; }
void takes_variadic(int, ...) {}
// Since C++17 noexcept is part of the function type, so it shows in the encoded parameter.
void takes_noexcept_function(void (*f)() noexcept) { f(); }

// The string needs a constructor run in each thread, so access goes through a wrapper and an
// initialization function; the int below has a constant initializer.
thread_local std::string per_thread_name = "thread";
thread_local int per_thread_counter = 4;

int uses_static_locals(int k) {
  // Built on the first call under a guard variable, which has a mangled name of its own; calls
  // starts from a constant and needs no guard.
  static std::map<int, std::string> table{{1, "one"}};
  static int calls = 0;
  ++calls;
  auto add = [k](int x) { return x + k; };
  auto generic = [&](auto a, auto b) { return a + b + calls; };
  auto nested = [=] { return [k] { return k * 2; }(); };
  std::function<int(int)> f = add;
  // The two argument pairs instantiate the generic closure's operator() for int and for double. On
  // a first call with k = 1 the terms are 2 + 6 + 5 + 2 + 1 = 16.
  return f(1) + generic(2, 3) + generic(1.5, 2.5) + nested() + static_cast<int>(table.size());
}

template <class T>
int lambda_in_template(T t) {
  auto l = [t](int x) { return x + static_cast<int>(sizeof(t)); };
  return l(2);
}

// Closures handed to function templates: a closure type named as a template argument keeps its enclosing
// function's return type, and one template parameter, shared through a substitution, stands in the scopes of
// nested templates (the closure's destructor, the closure of a generic lambda passed on).
struct Releases {
  ~Releases();
};

template <class F>
void takes_closure(F) {
  Releases r;
  // Copying r into the closure gives the closure a nontrivial destructor, which is emitted as a
  // function inside this template's scope.
  auto keeps = [r] {};
  (void)keeps;
}

template <class T>
void passes_closure() {
  takes_closure([] {});
}

template <class F>
void forwards_closure(F&&) {
  takes_closure([] {});
}

inline void starts_closures() { forwards_closure([](auto&&) {}); }

// Templates and inline functions produce code only when used, so the calls here are what put their
// names into the object file; r just gathers the results.
int main_like(int argc, char** argv) {
  using namespace shapes;
  std::vector<int> v{1, 2, 3};
  std::vector<std::string> names{"a", "b"};
  std::map<std::string, std::vector<int>> m;
  m["x"] = v;
  std::unordered_map<int, std::pair<int, double>> um;
  um[1] = {2, 3.0};
  std::set<Point> points;
  std::shared_ptr<Shape> s = std::make_shared<Circle>();
  std::unique_ptr<Diamond> d = std::make_unique<Diamond>();
  std::optional<std::tuple<int, char, std::string>> t = std::make_tuple(1, 'c', std::string("s"));
  std::variant<int, std::string> var = std::string("v");
  Grid<double, 4> g;
  g.at(1) = 2.0;
  g.each([&](double c) { v.push_back(static_cast<int>(c)); });
  Point p{1, 2};
  Point q = p + Point{3, 4};
  q += p;
  ++q;
  q++;
  Point* heap = new Point{5, 6};
  // After the steps above q is {7, 8}, so the terms are 7 + 23 + 7 + 0 + 1 - 7 = 31.
  int r = q[0] + q(1, 2) + static_cast<int>(static_cast<long>(q)) + (p == q) + ((p <=> q) < 0) + (-q).x;
  delete heap;
  r += static_cast<int>(count_all(1, 2.0, 'c')) + twice(3) + static_cast<int>(product(2, 3.5)) + sum(1, 2, 3);
  r += flags<true, 'z', -5L, 7u>() + box<Wrap>(3).value + only_integral(7) + lambda_in_template(2.0);
  r += lambda_in_template('c') + static_cast<int>(size_of_pack<double>());
  by_rvalue(std::move(names));
  by_rvalue(v);
  by_pointer_to_member(&Point::x, p);
  r += call(hidden_counter, 4) + Functor{}(2) + Local{3}.v;
  r += uses_static_locals(argc) + s->area() + d->id() + per_thread_counter + static_cast<int>(per_thread_name.size());
  r += static_cast<int>(std::get<std::string>(var).size()) + static_cast<int>(um.size()) + static_cast<int>(points.size());
  r += static_cast<int>(std::get<0>(*t)) + (argv != nullptr);
  starts_closures();
  return r;
}

// Emits the ordinary members of Grid<int, 3> even though nothing calls them; the member template
// each is not included.
template class shapes::Grid<int, 3>;
template int sum<int, long, short>(int, long, short);
template int lambda_in_template<long>(long);
// Nothing above calls passes_closure, so this line is what creates its closure and the
// takes_closure instance that receives it.
template void passes_closure<int>();
