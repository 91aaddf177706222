# Shell steps shared by the run-fuzz.sh scripts of the fuzz projects (sourced, not run).

# fuzz_build SOURCE BUILD [TARGET]: configures the fuzz project with clang in its build directory and builds the
# target (every target without one); the log is BUILD.log, shown when a step fails.
fuzz_build() {
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$2.log" 2>&1 || { cat "$2.log"; return 1; }
  ninja -C "$2" -j4 $3 >>"$2.log" 2>&1 || { tail -50 "$2.log"; return 1; }
}

# fuzz_run EXECUTABLE CORPUS SECONDS MAX_LEN: a brief run over the corpus; leaks count as failures, and an
# allocation the sanitizer refuses answers null, as the code under test expects of a failed allocation.
fuzz_run() {
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    "$1" -max_total_time="$3" -rss_limit_mb=2048 -max_len="$4" -timeout=10 "$2"
}
