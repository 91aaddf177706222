// Option tables, the command-line parser, help and version texts, standard options and commands.
#include "sim/common/sim-options.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "sim/common/sim-io.h"
#include "sim/common/sim-kov-glue.h"
#include "sim/common/sim-utils.h"
#include "support/alloc.h"
#include "support/strings.h"

static constexpr int NO_ARG = OPTION_NO_ARGUMENT;
static constexpr int REQ_ARG = OPTION_REQUIRED_ARGUMENT;

const option_entry sim_standard_options[] = {
    {{"verbose", NO_ARG, nullptr, OPTION_VERBOSE}, 'v', nullptr, "Verbose output", sim_standard_option_handler, nullptr},
    {{"endian", REQ_ARG, nullptr, OPTION_ENDIAN}, 'E', "big|little", "Set endianness", sim_standard_option_handler, nullptr},
    {{"environment", REQ_ARG, nullptr, OPTION_ENVIRONMENT}, '\0', "user|virtual|operating", "Set running environment",
     sim_standard_option_handler, nullptr},
    {{"alignment", REQ_ARG, nullptr, OPTION_ALIGNMENT}, '\0', "strict|nonstrict|forced", "Set memory access alignment",
     sim_standard_option_handler, nullptr},
    {{"debug", NO_ARG, nullptr, OPTION_DEBUG}, 'D', nullptr, "Print debugging messages", sim_standard_option_handler, nullptr},
    {{"debug-insn", NO_ARG, nullptr, OPTION_DEBUG_INSN}, '\0', nullptr, "Print instruction debugging messages",
     sim_standard_option_handler, nullptr},
    {{"debug-file", REQ_ARG, nullptr, OPTION_DEBUG_FILE}, '\0', "FILE NAME", "Specify debugging output file",
     sim_standard_option_handler, nullptr},
    {{"do-command", REQ_ARG, nullptr, OPTION_DO_COMMAND}, '\0', "COMMAND", "", sim_standard_option_handler, nullptr},
    {{"help", NO_ARG, nullptr, OPTION_HELP}, 'H', nullptr, "Print help information", sim_standard_option_handler, nullptr},
    {{"version", NO_ARG, nullptr, OPTION_VERSION}, '\0', nullptr, "Print version information", sim_standard_option_handler,
     nullptr},
    {{"architecture", REQ_ARG, nullptr, OPTION_ARCHITECTURE}, '\0', "MACHINE", "Specify the architecture to use",
     sim_standard_option_handler, nullptr},
    {{"architecture-info", NO_ARG, nullptr, OPTION_ARCHITECTURE_INFO}, '\0', nullptr, "List supported architectures",
     sim_standard_option_handler, nullptr},
    {{"info-architecture", NO_ARG, nullptr, OPTION_ARCHITECTURE_INFO}, '\0', nullptr, nullptr,
     sim_standard_option_handler, nullptr},
    {{"target", REQ_ARG, nullptr, OPTION_TARGET}, '\0', "KOVNAME", "Specify the object-code format for the object files",
     sim_standard_option_handler, nullptr},
    {{"load-lma", NO_ARG, nullptr, OPTION_LOAD_LMA}, '\0', nullptr,
     "Use VMA or LMA addresses when loading image (default LMA)", sim_standard_option_handler, "load-{lma,vma}"},
    {{"load-vma", NO_ARG, nullptr, OPTION_LOAD_VMA}, '\0', nullptr, "", sim_standard_option_handler, ""},
    {{"sysroot", REQ_ARG, nullptr, OPTION_SYSROOT}, '\0', "SYSROOT",
     "Root for system calls with absolute file-names and cwd at start", sim_standard_option_handler, nullptr},
    {{nullptr, NO_ARG, nullptr, 0}, '\0', nullptr, nullptr, nullptr, nullptr},
};

int sim_options_register_table(simulator_state *sd, processor_state *cpu, const option_entry *table) {
  auto *node = static_cast<option_list_node *>(zalloc_or_die(sizeof(option_list_node)));
  node->options = table;
  option_list_node **head = cpu != nullptr ? &cpu->options : &sd->options;
  node->next = *head;
  *head = node;
  return 1;
}

int sim_standard_options_install(simulator_state *sd) {
  SIM_ASSERT_MAGIC(sd, "sim-options");
  sim_options_register_table(sd, nullptr, sim_standard_options);
  sd->load_at_lma = 1;
  return 1;
}

// ---------------------------------------------------------------------------
// Command-line parsing.
namespace {

struct filed_option {
  option_handler handler = nullptr;
  int identifier = 0;
  processor_state *cpu = nullptr;
};

// The scanner's process-wide position, saved around a nested parse so that a
// command run from the command line cannot restart or derail the outer scan.
struct scanner_position {
  int optind = zul::optind;
  char *optarg = zul::optarg;
  int opterr = zul::opterr;
  int optopt = zul::optopt;
  ~scanner_position() {
    zul::optind = optind;
    zul::optarg = optarg;
    zul::opterr = opterr;
    zul::optopt = optopt;
  }
};

int parse_depth = 0;

bool is_real_option_character(int c) { return c > ' ' && c < 0x7f; }

}  // namespace

int sim_parse_command_line(simulator_state *sd, char *const *argv_in) {
  std::size_t count = 0;
  for (const option_list_node *ol = sd->options; ol != nullptr; ol = ol->next)
    for (const option_entry *e = ol->options; !option_entry_is_end(*e); ++e) ++count;
  processor_state *cpu = sd->cpu;
  if (cpu != nullptr)
    for (const option_list_node *ol = cpu->options; ol != nullptr; ol = ol->next)
      for (const option_entry *e = ol->options; !option_entry_is_end(*e); ++e) ++count;

  std::string short_options = "+";
  std::vector<long_option> long_options;
  std::vector<filed_option> filed(OPTION_START + count + 1 > 256 ? OPTION_START + count + 1 : 256);
  std::vector<std::string> cpu_names;
  cpu_names.reserve(count);
  std::unordered_set<std::string_view> seen;
  int next_number = OPTION_START;

  for (const option_list_node *ol = sd->options; ol != nullptr; ol = ol->next) {
    for (const option_entry *e = ol->options; !option_entry_is_end(*e); ++e) {
      if (e->opt.name != nullptr && !seen.insert(e->opt.name).second) continue;
      if (e->shortopt != '\0') {
        short_options += e->shortopt;
        if (e->opt.has_arg == OPTION_REQUIRED_ARGUMENT) short_options += ":";
        if (e->opt.has_arg == OPTION_OPTIONAL_ARGUMENT) short_options += "::";
        auto &f = filed[static_cast<unsigned char>(e->shortopt)];
        f.handler = e->handler;
        f.identifier = e->opt.value != 0 ? e->opt.value : static_cast<unsigned char>(e->shortopt);
        f.cpu = nullptr;
      }
      if (e->opt.name != nullptr) {
        long_option lo = e->opt;
        lo.value = next_number;
        long_options.push_back(lo);
        filed[static_cast<std::size_t>(next_number)] = {e->handler, e->opt.value, nullptr};
        ++next_number;
      }
    }
  }
  if (cpu != nullptr) {
    for (const option_list_node *ol = cpu->options; ol != nullptr; ol = ol->next) {
      for (const option_entry *e = ol->options; !option_entry_is_end(*e); ++e) {
        if (e->opt.name == nullptr || e->shortopt != '\0') {
          sim_io_error_printf(sd, "internal error, short cpu specific option");
          return 0;
        }
        cpu_names.push_back(std::string(cpu->name) + "-" + e->opt.name);
        long_option lo = e->opt;
        lo.name = cpu_names.back().c_str();
        lo.value = next_number;
        long_options.push_back(lo);
        filed[static_cast<std::size_t>(next_number)] = {e->handler, e->opt.value, cpu};
        ++next_number;
      }
    }
  }
  long_options.push_back({nullptr, 0, nullptr, 0});

  // The scanner permutes pointers only; work on a private vector.
  int argc = argv_count(argv_in);
  std::vector<char *> argv(argv_in, argv_in + argc);
  argv.push_back(nullptr);

  std::unique_ptr<scanner_position> saved;
  if (parse_depth > 0) saved = std::make_unique<scanner_position>();
  struct depth_guard {
    depth_guard() { ++parse_depth; }
    ~depth_guard() { --parse_depth; }
  } depth;

  int saved_opterr = zul::opterr;
  zul::opterr = 0;
  zul::optind = 0;
  int result = 1;
  for (;;) {
    int longind = 0;
    int code = zul::getopt_long(argc, argv.data(), short_options.c_str(), long_options.data(), &longind);
    if (code == -1) break;
    if (code == '?' || code == ':') {
      char shortname[3] = {'-', static_cast<char>(zul::optopt), '\0'};
      const char *offending =
          is_real_option_character(zul::optopt) ? shortname : argv[static_cast<std::size_t>(zul::optind - 1)];
      sim_io_error_printf(sd, "%s: unrecognized option '%s'\nUse --help for a complete list of options.\n",
                          sd->my_name, offending);
      result = 0;
      break;
    }
    const filed_option &f = filed[static_cast<std::size_t>(code)];
    if (f.handler == nullptr || f.handler(sd, f.cpu, f.identifier, zul::optarg, 0) == 0) {
      result = 0;
      break;
    }
  }
  if (result && sd->open_kind == OPEN_KIND_STANDALONE) {
    int first = zul::optind < argc ? zul::optind : argc;
    argv_free(sd->prog_argv);
    sd->prog_argv = argv_duplicate(argv.data() + first);
  }
  zul::opterr = saved_opterr;
  return result;
}

// ---------------------------------------------------------------------------
// The standard options.
static bool keyword(const char *arg, const char *word) { return arg != nullptr && std::strcmp(arg, word) == 0; }

int sim_standard_option_handler(simulator_state *sd, processor_state *, int opt, char *arg, int is_command) {
  switch (opt) {
    case OPTION_DEBUG_INSN: sim_io_error_printf(sd, "Debugging not compiled in, `--debug-insn' ignored\n"); return 1;
    case OPTION_DEBUG_FILE: sim_io_error_printf(sd, "Debugging not compiled in, `--debug-file' ignored\n"); return 1;
    case OPTION_DEBUG: sim_io_error_printf(sd, "Debugging not compiled in, `-D' ignored\n"); return 1;
    case OPTION_DO_COMMAND: sim_run_command(sd, arg); return 1;
    case OPTION_ARCHITECTURE: {
      const kov_arch_info *ap = sim_kov_arch_from_name(arg);
      if (ap == nullptr) {
        sim_io_error_printf(sd, "Architecture `%s' unknown\n", arg);
        return 0;
      }
      sd->architecture = ap;
      return 1;
    }
    case OPTION_TARGET:
      std::free(sd->target);
      sd->target = strdup_or_die(arg);
      return 1;
    case OPTION_ARCHITECTURE_INFO: {
      const char **names = sim_kov_arch_printable_names();
      sim_io_console_printf(sd, "Possible architectures:");
      for (const char **p = names; p != nullptr && *p != nullptr; ++p) sim_io_console_printf(sd, " %s", *p);
      sim_io_console_printf(sd, "\n");
      std::free(names);
      return 1;
    }
    case OPTION_ENVIRONMENT:
      if (keyword(arg, "user")) sd->environment = USER_ENVIRONMENT;
      else if (keyword(arg, "virtual")) sd->environment = VIRTUAL_ENVIRONMENT;
      else if (keyword(arg, "operating")) sd->environment = OPERATING_ENVIRONMENT;
      else {
        sim_io_error_printf(sd, "Invalid environment specification `%s'\n", arg);
        return 0;
      }
      return 1;
    case OPTION_ALIGNMENT:
      if (keyword(arg, "strict")) alignment_mode = STRICT_ALIGNMENT;
      else if (keyword(arg, "nonstrict")) alignment_mode = NONSTRICT_ALIGNMENT;
      else if (keyword(arg, "forced")) alignment_mode = FORCED_ALIGNMENT;
      else {
        sim_io_error_printf(sd, "Invalid alignment specification `%s'\n", arg);
        return 0;
      }
      return 1;
    case OPTION_VERBOSE: sd->verbose = 1; return 1;
    case OPTION_ENDIAN:
      if (keyword(arg, "big")) target_byte_order = BYTE_ORDER_BIG;
      else if (keyword(arg, "little")) target_byte_order = BYTE_ORDER_LITTLE;
      else {
        sim_io_error_printf(sd, "Invalid endian specification `%s'\n", arg);
        return 0;
      }
      return 1;
    case OPTION_HELP:
      sim_options_print_help(sd, is_command);
      if (sd->open_kind == OPEN_KIND_STANDALONE) std::exit(0);
      return 1;
    case OPTION_VERSION:
      sim_print_version(sd, is_command);
      if (sd->open_kind == OPEN_KIND_STANDALONE) std::exit(0);
      return 1;
    case OPTION_LOAD_LMA: sd->load_at_lma = 1; return 1;
    case OPTION_LOAD_VMA: sd->load_at_lma = 0; return 1;
    case OPTION_SYSROOT:
      if (sim_sysroot[0] != '\0') std::free(sim_sysroot);
      if (arg == nullptr || arg[0] == '\0') {
        static char empty[] = "";
        sim_sysroot = empty;
      } else {
        sim_sysroot = strdup_or_die(arg);
      }
      return 1;
    default: return 1;
  }
}

// ---------------------------------------------------------------------------
// Help and version.
static constexpr int HELP_INDENT = 30;
static constexpr std::size_t HELP_DOC_WIDTH = 50;

// Names already listed in this help listing.
static std::unordered_set<std::string_view> *help_seen_names() {
  static std::unordered_set<std::string_view> seen;
  return &seen;
}

static void print_wrapped_doc(simulator_state *sd, const char *chp) {
  while (std::strlen(chp) >= HELP_DOC_WIDTH) {
    const char *end = chp + HELP_DOC_WIDTH - 1;
    while (end > chp && !char_is_space(*end)) --end;
    if (end == chp) end = chp + HELP_DOC_WIDTH - 1;
    sim_io_console_printf(sd, "%.*s\n%*s", static_cast<int>(end - chp), chp, HELP_INDENT, "");
    chp = end;
    while (*chp != '\0' && char_is_space(*chp)) ++chp;
  }
  sim_io_console_printf(sd, "%s\n", chp);
}

// Prints the argument name after an option's name, bracketed behind optional_open when the argument may be
// left out (a short option takes it joined, a long one after "="); answers the columns printed.
static int print_option_arg(simulator_state *sd, const option_entry *o, const char *optional_open) {
  if (o->arg == nullptr) return 0;
  const int arg_len = static_cast<int>(std::strlen(o->arg));
  if (o->opt.has_arg == OPTION_OPTIONAL_ARGUMENT) {
    sim_io_console_printf(sd, "%s%s]", optional_open, o->arg);
    return static_cast<int>(std::strlen(optional_open)) + arg_len + 1;
  }
  sim_io_console_printf(sd, " %s", o->arg);
  return arg_len + 1;
}

void sim_print_option_help(simulator_state *sd, processor_state *cpu, const option_list_node *list, int is_command) {
  auto *seen = help_seen_names();
  for (const option_list_node *ol = list; ol != nullptr; ol = ol->next) {
    for (const option_entry *opt = ol->options; !option_entry_is_end(*opt); ++opt) {
      if (opt->doc == nullptr) continue;
      if (opt->doc_name != nullptr && opt->doc_name[0] == '\0') continue;
      if (opt->opt.name != nullptr && !seen->insert(opt->opt.name).second) continue;

      sim_io_console_printf(sd, "  ");
      int len = 2;
      bool comma = false;
      if (!is_command) {
        const option_entry *o = opt;
        do {
          if (o->shortopt != '\0') {
            sim_io_console_printf(sd, "%s-%c", comma ? ", " : "", o->shortopt);
            len += (comma ? 2 : 0) + 2;
            len += print_option_arg(sd, o, "[");
            comma = true;
          }
          ++o;
        } while (!option_entry_is_end(*o) && o->doc == nullptr);
      }
      const option_entry *o = opt;
      do {
        const char *name = o->doc_name != nullptr ? o->doc_name : o->opt.name;
        if (name != nullptr) {
          sim_io_console_printf(sd, "%s%s%s%s%s", comma ? ", " : "", is_command ? "" : "--",
                                cpu != nullptr ? cpu->name : "", cpu != nullptr ? "-" : "", name);
          len += (comma ? 2 : 0) + (is_command ? 0 : 2) + static_cast<int>(std::strlen(name));
          len += print_option_arg(sd, o, "[=");
          comma = true;
        }
        ++o;
      } while (!option_entry_is_end(*o) && o->doc == nullptr);

      if (len >= HELP_INDENT)
        sim_io_console_printf(sd, "\n%*s", HELP_INDENT, "");
      else
        sim_io_console_printf(sd, "%*s", HELP_INDENT - len, "");
      print_wrapped_doc(sd, opt->doc);
    }
  }
}

void sim_options_print_help(simulator_state *sd, int is_command) {
  bool standalone = sd->open_kind == OPEN_KIND_STANDALONE;
  if (standalone) sim_io_console_printf(sd, "Usage: %s [options] program [program args]\n", sd->my_name);
  help_seen_names()->clear();
  sim_io_console_printf(sd, "%s", standalone ? "Options:\n" : "Commands:\n");
  sim_print_option_help(sd, nullptr, sd->options, is_command);
  sim_io_console_printf(sd, "\n");
  processor_state *cpu = sd->cpu;
  if (cpu != nullptr && cpu->options != nullptr) {
    sim_io_console_printf(sd, "CPU %s specific options:\n", cpu->name);
    sim_print_option_help(sd, cpu, cpu->options, is_command);
    sim_io_console_printf(sd, "\n");
  }
  sim_io_console_printf(sd, "Note: Depending on the simulator configuration some %ss\n",
                        standalone ? "option" : "command");
  sim_io_console_printf(sd, "      may not be applicable\n");
  if (standalone) {
    sim_io_console_printf(sd, "\n");
    sim_io_console_printf(sd, "program args    Arguments to pass to simulated program.\n");
    sim_io_console_printf(sd, "                Note: Very few simulators support this.\n");
  }
}

void sim_print_version(simulator_state *sd, int is_command) {
  sim_io_console_printf(sd, "ZUL simulator %s%s\n", "(SIM) ", "11.1");
  sim_io_console_printf(sd, "Copyright (C) the zulsim developers.\n");
  sim_io_console_printf(sd, "zulsim is distributed with its source. It comes with no warranty, not even\n");
  sim_io_console_printf(sd, "of fitness for a particular purpose.\n");
  if (is_command) {
    sim_io_console_printf(sd, "This SIM was configured as:\n");
    sim_config_print(sd);
    sim_io_console_printf(sd, "Report bugs to the zulsim issue tracker of your distribution.\n");
    sim_io_console_printf(sd, "Documentation is in the README of the zulsim sources.\n");
  }
}

// ---------------------------------------------------------------------------
// Commands.

// How many words from argv[0] on spell `name`: each word is one or more
// whole '-'-separated components. Answers the index of the last matched word,
// or -1 when the words do not spell the whole name.
static int match_words(const char *name, char **argv) {
  int i = 0;
  while (argv[i] != nullptr) {
    std::size_t len = std::strlen(argv[i]);
    if (len == 0 || std::strncmp(name, argv[i], len) != 0) return -1;
    name += len;
    if (*name == '\0') return i;
    if (*name != '-') return -1;
    ++name;
    ++i;
  }
  return -1;
}

static const option_entry *find_in_list(const option_list_node *list, char **argv, int *best_argi) {
  const option_entry *best = nullptr;
  for (const option_list_node *ol = list; ol != nullptr; ol = ol->next) {
    for (const option_entry *e = ol->options; !option_entry_is_end(*e); ++e) {
      if (e->opt.name == nullptr) continue;
      int i = match_words(e->opt.name, argv);
      if (i > *best_argi) {
        *best_argi = i;
        best = e;
      }
    }
  }
  return best;
}

const option_entry *sim_option_find_command(simulator_state *sd, processor_state *cpu, char **argv, int *argi) {
  int matching = -1;
  const option_list_node *list = cpu != nullptr ? cpu->options : sd->options;
  const option_entry *found = find_in_list(list, argv + *argi, &matching);
  *argi = matching;
  return found;
}

int sim_run_option_as_command(simulator_state *sd, const char *cmd) {
  if (cmd == nullptr) return 1;
  if (cmd[0] == '-') {
    char **words = argv_from_string(cmd);
    int result = sim_parse_command_line(sd, words);
    argv_free(words);
    return result;
  }
  char **argv = argv_from_string(cmd);
  if (argv == nullptr || argv[0] == nullptr) {
    argv_free(argv);
    return 0;
  }
  processor_state *cpu = nullptr;
  const option_entry *matching = nullptr;
  int argi = 0;
  int start = 0;
  char *saved_first = nullptr;
  char *first = argv[0];
  if (const char *dash = std::strchr(first, '-'); dash != nullptr) {
    std::string prefix(first, static_cast<std::size_t>(dash - first));
    cpu = sim_processor_lookup(sd, prefix.c_str());
    if (cpu != nullptr) {
      // Search the processor's tables with the rest of the word as the first word.
      saved_first = argv[0];
      argv[0] = const_cast<char *>(dash + 1);
    }
  } else {
    cpu = sim_processor_lookup(sd, first);
    if (cpu != nullptr) start = 1;
  }
  if (cpu != nullptr) {
    argi = start;
    matching = sim_option_find_command(sd, cpu, argv, &argi);
    if (saved_first != nullptr) argv[0] = saved_first;
  }
  if (matching == nullptr) {
    cpu = nullptr;
    start = 0;
    argi = 0;
    matching = sim_option_find_command(sd, nullptr, argv, &argi);
  }
  if (matching == nullptr) {
    argv_free(argv);
    return 0;
  }
  int arg_index = start + argi + 1;
  char *arg = argv[arg_index];
  switch (matching->opt.has_arg) {
    case OPTION_REQUIRED_ARGUMENT:
      if (arg == nullptr)
        sim_io_error_printf(sd, "Command `%s' requires an argument\n", matching->opt.name);
      else if (argv[arg_index + 1] != nullptr)
        sim_io_error_printf(sd, "Command `%s' requires only one argument\n", matching->opt.name);
      else
        matching->handler(sd, cpu, matching->opt.value, arg, 1);
      break;
    case OPTION_OPTIONAL_ARGUMENT:
      if (arg != nullptr && argv[arg_index + 1] != nullptr)
        sim_io_error_printf(sd, "Command `%s' requires no more than one argument\n", matching->opt.name);
      else
        matching->handler(sd, cpu, matching->opt.value, arg, 1);
      break;
    default:
      if (arg != nullptr)
        sim_io_error_printf(sd, "Command `%s' takes no arguments\n", matching->opt.name);
      else
        matching->handler(sd, cpu, matching->opt.value, nullptr, 1);
      break;
  }
  argv_free(argv);
  return 1;
}

void sim_run_command(simulator_state *sd, const char *cmd) {
  if (sim_run_option_as_command(sd, cmd) != 1)
    sim_io_error_printf(sd, "Unknown sim command: \"%s\".  Try \"sim help\".\n", cmd);
}

void sim_command_printf(simulator_state *sd, const char *fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  std::va_list copy;
  va_copy(copy, ap);
  int len = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (len < 0) {
    va_end(ap);
    sim_io_error_printf(sd, "%s: asprintf failed for `%s'\n", sd->my_name, fmt);
    return;
  }
  std::string text(static_cast<std::size_t>(len), '\0');
  std::vsnprintf(text.data(), text.size() + 1, fmt, ap);
  va_end(ap);
  sim_run_command(sd, text.c_str());
}

char **sim_option_collect_names(char **names, int *count, const option_list_node *list, const char *prefix) {
  std::size_t plen = std::strlen(prefix);
  for (const option_list_node *ol = list; ol != nullptr; ol = ol->next) {
    for (const option_entry *e = ol->options; !option_entry_is_end(*e); ++e) {
      if (e->opt.name == nullptr || std::strncmp(e->opt.name, prefix, plen) != 0) continue;
      names = static_cast<char **>(realloc_or_die(names, sizeof(char *) * static_cast<std::size_t>(*count + 1)));
      names[(*count)++] = strdup_or_die(e->opt.name);
    }
  }
  return names;
}

char **sim_option_complete(simulator_state *sd, const char *text, const char *word) {
  if (word != text) return nullptr;
  char **names = nullptr;
  int count = 0;
  if (sd->cpu != nullptr) names = sim_option_collect_names(names, &count, sd->cpu->options, word);
  names = sim_option_collect_names(names, &count, sd->options, word);
  names = static_cast<char **>(realloc_or_die(names, sizeof(char *) * static_cast<std::size_t>(count + 1)));
  names[count] = nullptr;
  return names;
}
