#pragma once
// Command-line parsing of the subcommands: options in the usual long form
// ("--name value" or "--name=value"), short "-o", positional arguments, and
// "--help". Anything unknown is a usage error (exit code 2).
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct OptionSpec {
  std::string name;       // "--depth", "-o"
  std::string valueName;  // empty: a switch without a value
  std::string help;
  bool required = false;
};

struct CommandSpec {
  std::string name;     // "info", "simulate instrument"
  std::string synopsis; // the usage line after "quorvel "
  std::string summary;  // one line of what it does
  std::vector<OptionSpec> options;
  int minPositional = 0;
  int maxPositional = 0;
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ParsedArgs {
 public:
  bool help = false;
  std::vector<std::string> positional;

  bool Has(const std::string& name) const { return values_.count(name) != 0; }
  // The value of an option given with a value (the last one when repeated).
  std::optional<std::string> Value(const std::string& name) const;
  std::string ValueOr(const std::string& name, const std::string& fallback) const;
  void Set(const std::string& name, const std::string& value) { values_[name] = value; }

 private:
  std::map<std::string, std::string> values_;
};

// Throws UsageError for an unknown option, a missing value or a wrong number
// of positional arguments (not checked when --help is given).
ParsedArgs ParseArgs(const CommandSpec& syntax, const std::vector<std::string>& args);

// "Использование: quorvel <synopsis>"
std::string UsageLine(const CommandSpec& syntax);
// The usage line, the summary and one line per option.
std::string HelpText(const CommandSpec& syntax);

// Whole numbers and decimal numbers of option values; nothing when the text
// is not wholly a number.
std::optional<int64_t> ParseInteger(const std::string& text);
std::optional<double> ParseDecimal(const std::string& text);

}  // namespace qv::cli
