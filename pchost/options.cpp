// The one parser of the pchost commands' arguments: a command's table of options (options.h)
// handed to the CLI11 library, whose findings are said here in one set of words. CLI11
// reports by exceptions; they end in this file, which returns statuses like the rest of
// pchost. Only this file includes CLI11 (a heavy header), so a new option or command
// compiles nothing of it again.
#include "pchost/options.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <CLI/CLI.hpp>

#ifndef PC_VERSION
#define PC_VERSION "unknown"
#endif

namespace pchost {

namespace {

constexpr size_t kHelpColumnMax = 18;  // where the help of an option row starts, at most
constexpr size_t kUsageWidth = 80;     // usage lines wrap here ("usage: " goes before them)

bool is_word(const Option& o) { return o.takes == Takes::kWord || o.takes == Takes::kWords; }

const std::string kNothing;
const std::vector<std::string> kNone;

// How an option or word shows in the usage line: [--ws FILE], MOLECULE, [DIR], [KEY=VALUE ...].
std::string usage_item(const Option& o)
{
    std::string s = o.name;
    if (o.value)
        s += std::string(" ") + o.value;
    if (o.takes == Takes::kWords)
        s += " ...";
    return o.missing ? s : "[" + s + "]";
}

// The left column of an option row: "--ws FILE", "MOLECULE".
std::string row_name(const Option& o)
{
    std::string left = o.name;
    if (o.value && !is_word(o))
        left += std::string(" ") + o.value;
    return left;
}

// The option row of the help: "  --ws FILE     the workspace file ...".
std::string help_row(const Option& o, size_t column)
{
    std::string left = row_name(o);
    std::string row = "  " + left;
    row += left.size() + 2 < column ? std::string(column - left.size() - 2, ' ')
                                    : "\n" + std::string(column, ' ');
    for (const char* p = o.help; *p; ++p) {
        row += *p;
        if (*p == '\n')
            row += std::string(column, ' ');
    }
    return row + "\n";
}

// The choices of a choice option, as "main, aux or both"; true when `value` is one.
bool among_choices(const Option& o, const std::string& value, std::string* said)
{
    std::vector<std::string> choices;
    std::string_view all = o.value;
    for (size_t at = 0; at <= all.size();) {
        size_t bar = all.find('|', at);
        if (bar == std::string_view::npos)
            bar = all.size();
        choices.emplace_back(all.substr(at, bar - at));
        at = bar + 1;
    }
    bool found = false;
    for (size_t k = 0; k < choices.size(); ++k) {
        found = found || choices[k] == value;
        *said += (k == 0 ? "" : k + 1 == choices.size() ? " or " : ", ") + choices[k];
    }
    return found;
}

// True when one of the arguments (up to "--") asks for `a` or `b`.
bool asks(int argc, char** argv, const char* a, const char* b)
{
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        if (std::strcmp(argv[i], a) == 0 || (b && std::strcmp(argv[i], b) == 0))
            return true;
    return false;
}

// The arguments for CLI11, last first (as its parse takes them), with "-o=FILE" split
// into "-o" "FILE" (CLI11 would keep the '=' in the value of a short option).
std::vector<std::string> reversed_arguments(const Command& c, int argc, char** argv)
{
    std::vector<std::string> args;
    for (int i = argc - 1; i >= 1; --i) {
        const char* a = argv[i];
        bool short_value = false;
        for (const Option& o : c.options)
            short_value = short_value || (!is_word(o) && o.takes != Takes::kFlag &&
                                          std::strlen(o.name) == 2 && a[0] == '-' &&
                                          a[1] == o.name[1] && a[2] == '=');
        if (short_value) {
            args.emplace_back(a + 3);
            args.emplace_back(std::string(a, 2));
        } else {
            args.emplace_back(a);
        }
    }
    return args;
}

}  // namespace

const char* Args::command() const { return command_->name; }

const Args::Given* Args::find(const char* name) const
{
    for (const Given& g : given_)
        if (std::strcmp(g.option->name, name) == 0)
            return &g;
    for (const Option& o : command_->options)
        if (std::strcmp(o.name, name) == 0)
            return nullptr;
    // Asking for an option the table does not have is a fault of the command's code.
    std::fprintf(stderr, "pchost: %s: no option %s in its table\n", command_->name, name);
    std::abort();
}

bool Args::has(const char* name) const { return find(name) != nullptr; }

const std::string& Args::value(const char* name) const
{
    const Given* g = find(name);
    return g && !g->values.empty() ? g->values.back() : kNothing;
}

const std::vector<std::string>& Args::values(const char* name) const
{
    const Given* g = find(name);
    return g ? g->values : kNone;
}

int Args::usage_error(const char* fmt, ...) const
{
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "pchost: %s: %s (see 'pchost %s --help')\n", command_->name, text,
                 command_->name);
    return kUsageStatus;
}

std::string command_usage(const Command& c)
{
    std::string line = std::string("pchost ") + c.name;
    std::string usage;
    size_t indent = line.size() + 1;
    for (const Option& o : c.options) {
        std::string item = usage_item(o);
        if (line.size() + 1 + item.size() > kUsageWidth) {
            usage += line + "\n";
            line = std::string(indent - 1, ' ');
        }
        line += " " + item;
    }
    return usage + line;
}

std::string command_help(const Command& c)
{
    std::string usage = command_usage(c);
    std::string help = "usage: ";
    for (char ch : usage)
        help += ch == '\n' ? std::string("\n       ") : std::string(1, ch);
    help += "\n";
    if (c.forms) {
        for (const char* p = c.forms; *p;) {
            const char* end = std::strchr(p, '\n');
            size_t n = end ? size_t(end - p) : std::strlen(p);
            help += std::string("       pchost ") + c.name + " " + std::string(p, n) + "\n";
            p += n + (end ? 1 : 0);
        }
    }
    help += std::string("\n") + c.about;
    static constexpr Option kHelp = {"-h, --help", Takes::kFlag, nullptr, "this help"};
    static constexpr Option kVersion = {"--version", Takes::kFlag, nullptr,
                                        "the version of pchost"};
    std::vector<const Option*> rows;
    for (const Option& o : c.options)
        if (o.help && o.help[0])
            rows.push_back(&o);
    rows.push_back(&kHelp);
    rows.push_back(&kVersion);
    size_t column = 0;
    for (const Option* o : rows) {
        size_t width = row_name(*o).size();
        if (width + 4 <= kHelpColumnMax && width + 4 > column)
            column = width + 4;
    }
    help += "\n";
    for (const Option* o : rows)
        help += help_row(*o, column ? column : kHelpColumnMax);
    if (c.more)
        help += std::string("\n") + c.more;
    return help;
}

const char* version_line() { return "pchost " PC_VERSION " (the pclib module suite)\n"; }

namespace {

// Each option and word of the table, and the CLI11 option that reads it.
using Declared = std::vector<std::pair<const Option*, CLI::Option*>>;

Declared declare(const Command& c, CLI::App* app)
{
    app->set_help_flag();
    app->allow_extras();
    Declared declared;
    int word = 0;
    for (const Option& o : c.options) {
        CLI::Option* p = nullptr;
        if (o.takes == Takes::kFlag) {
            p = app->add_flag(o.name);
        } else if (is_word(o)) {
            // CLI11 names words by letters; the table's name is for the help only.
            p = app->add_option("word" + std::to_string(word++));
            if (o.takes == Takes::kWord)
                p->expected(1);
            else
                p->expected(0, 1 << 20)->allow_extra_args();
        } else {
            // A value may be missing, so that we say so in our words.
            p = app->add_option(o.name)->expected(0, 1)->multi_option_policy(
                CLI::MultiOptionPolicy::TakeAll);
        }
        declared.emplace_back(&o, p);
    }
    return declared;
}

}  // namespace

int Args::read(int argc, char** argv)
{
    CLI::App app;
    Declared declared = declare(*command_, &app);
    std::vector<std::string> list = reversed_arguments(*command_, argc, argv);
    try {
        app.parse(list);
    } catch (const CLI::ParseError& e) {
        return usage_error("%s", e.what());
    }
    for (const std::string& extra : app.remaining()) {
        if (extra == "--")
            continue;
        if (extra.size() > 1 && extra[0] == '-')
            return usage_error("unknown option '%s'", extra.c_str());
        return usage_error("unexpected argument '%s'", extra.c_str());
    }
    for (auto [o, p] : declared) {
        if (p->count() == 0)
            continue;
        Given given{o, {}};
        if (o->takes != Takes::kFlag)
            given.values = p->results();
        if (int status = check(given))
            return status;
        given_.push_back(std::move(given));
    }
    for (const Option& o : command_->options)
        if (o.missing && !has(o.name))
            return usage_error("%s", o.missing);
    return 0;
}

int Args::check(const Given& given) const
{
    const Option& o = *given.option;
    for (const std::string& v : given.values) {
        if (!is_word(o) && v.empty())
            return usage_error("%s needs a value", o.name);
        std::string choices;
        if (o.choice && !among_choices(o, v, &choices))
            return usage_error("%s takes %s, not '%s'", o.name, choices.c_str(), v.c_str());
    }
    return 0;
}

int run_command(const Command& c, int argc, char** argv)
{
    if (asks(argc, argv, "--help", "-h")) {
        std::fputs(command_help(c).c_str(), stdout);
        return 0;
    }
    if (asks(argc, argv, "--version", nullptr)) {
        std::fputs(version_line(), stdout);
        return 0;
    }
    Args args(c);
    args.words_.assign(argv, argv + argc);
    if (int status = args.read(argc, argv))
        return status;
    return c.run(args);
}

}  // namespace pchost
