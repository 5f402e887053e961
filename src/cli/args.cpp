/*
 * Turns the words after a subcommand's name into options and positional arguments, guided by that
 * subcommand's CommandSpec, and builds the help text from the same description. ParseArgs walks
 * the words once, storing values as plain text, and checks counts and required options only at the
 * end. Mistakes leave it as UsageError. ParseInteger and ParseDecimal convert stored texts later
 * and report a bad number by an empty result.
 */
#include "cli/args.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace qv::cli {

std::optional<std::string> ParsedArgs::Value(const std::string& name) const {
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::string ParsedArgs::ValueOr(const std::string& name, const std::string& fallback) const {
  auto v = Value(name);
  return v ? *v : fallback;
}

static const OptionSpec* FindOption(const CommandSpec& syntax, const std::string& name) {
  for (const auto& o : syntax.options)
    if (o.name == name) return &o;
  return nullptr;
}

ParsedArgs ParseArgs(const CommandSpec& syntax, const std::vector<std::string>& args) {
  ParsedArgs out;
  bool optionsEnd = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" is positional. A word like "-5" is looked up as an option unless it follows "--"
    // or is taken as an option's value.
    if (optionsEnd || a.size() < 2 || a[0] != '-') {
      out.positional.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnd = true;
      continue;
    }
    // Parsing goes on after this, so an unknown option later in the line still throws.
    if (a == "--help" || a == "-h") {
      out.help = true;
      continue;
    }
    std::string name = a;
    std::optional<std::string> inlineValue;
    // Only long options are split, at the first "=", so a value may itself contain "=". "-o=x" is
    // looked up whole.
    if (a.rfind("--", 0) == 0) {
      const size_t eq = a.find('=');
      if (eq != std::string::npos) {
        name = a.substr(0, eq);
        inlineValue = a.substr(eq + 1);
      }
    }
    const OptionSpec* opt = FindOption(syntax, name);
    if (opt == nullptr) throw UsageError("неизвестный параметр " + name);
    if (opt->valueName.empty()) {
      if (inlineValue) throw UsageError("параметр " + name + " не принимает значения");
      // The empty value makes Has report the switch.
      out.Set(name, "");
      continue;
    }
    if (inlineValue) {
      out.Set(name, *inlineValue);
    } else if (i + 1 < args.size()) {
      // The next word is taken whatever it looks like, so "--from -500" gives "-500".
      out.Set(name, args[++i]);
    } else {
      throw UsageError("для параметра " + name + " не указано значение " + opt->valueName);
    }
  }
  if (!out.help) {
    const int n = static_cast<int>(out.positional.size());
    if (n < syntax.minPositional) throw UsageError("не хватает аргументов");
    // The index names the first surplus word: with a maximum of 1 that is positional[1].
    if (n > syntax.maxPositional) throw UsageError("лишний аргумент " + out.positional[syntax.maxPositional]);
    for (const auto& o : syntax.options)
      if (o.required && !out.Has(o.name)) throw UsageError("не указан параметр " + o.name);
  }
  return out;
}

std::string UsageLine(const CommandSpec& syntax) { return "Использование: quorvel " + syntax.synopsis; }

std::string HelpText(const CommandSpec& syntax) {
  std::string text = UsageLine(syntax) + "\n\n" + syntax.summary + "\n";
  if (!syntax.options.empty()) {
    text += "\nПараметры:\n";
    for (const auto& o : syntax.options) {
      std::string left = "  " + o.name + (o.valueName.empty() ? "" : " " + o.valueName);
      // Help texts start at column 26; a longer left part gets two blanks instead.
      if (left.size() < 26) left.resize(26, ' ');
      else left += "  ";
      text += left + o.help + "\n";
    }
  }
  text += "  --help                  эта справка\n";
  return text;
}

std::optional<int64_t> ParseInteger(const std::string& text) {
  int64_t v = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars does not accept a leading plus.
  if (first != last && *first == '+') ++first;
  auto r = std::from_chars(first, last, v);
  if (first == last || r.ec != std::errc() || r.ptr != last) return std::nullopt;
  return v;
}

std::optional<double> ParseDecimal(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::string t = text;
  for (char& c : t)
    if (c == ',') c = '.';
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(t.c_str(), &end);
  // Text left over, as in "5x", is refused, and so is "1e999", which sets errno. strtod also
  // accepts "inf" and "nan", which the last test refuses.
  if (end != t.c_str() + t.size() || errno != 0 || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace qv::cli
