/*
 * Holds the table of subcommands and the dispatcher that runs them. Main matches the first one or
 * two words against the table, removes them, lets ParseArgs read the rest by the found entry's
 * syntax, and then either prints help or calls the entry's handler. The same table feeds the
 * general help, so names, summaries and parsing rules come from one place. Exit codes separate the
 * outcomes: usage mistakes give 2, exceptions from a handler give 1 unless they are a UsageError,
 * and otherwise the handler's own result is returned.
 */
#include <cstdio>
#include <cstring>

#include "cli/commands.h"
#include "cli/session.h"

namespace qv::cli {
namespace {

// The subcommand's own options go first, so its help lists them above the common ones. ParseArgs
// then treats both kinds alike.
std::vector<OptionSpec> With(std::vector<OptionSpec> own, bool common) {
  if (common) {
    auto c = CommonOptions();
    own.insert(own.end(), c.begin(), c.end());
  }
  return own;
}

// The last field makes the option required: ParseArgs throws when it is absent, unless help was
// asked for.
const OptionSpec kOut{"-o", "OUT", "выходной файл", true};

// An entry holds the name, synopsis, summary, options, the least and greatest number of positional
// arguments, and the handler. The synopsis is only printed; parsing follows the option list and
// the two counts, so a change to one must be carried over to the other by hand. A blank in a name
// makes Main expect two words. The order here is the order of the general help.
std::vector<Command> MakeCommands() {
  std::vector<Command> c;
  c.push_back({{"info", "info FILE [--json]",
                "Сведения о файле данных: модель, прибор, версия формата, время отсчёта, каналы.",
                {{"--json", "", "вывод в формате JSON"}}, 1, 1},
               RunInfo});
  // Here -o is not marked required, so ParseArgs accepts a command line without it.
  c.push_back({{"samples", "samples FILE [common options] [-o OUT.csv]",
                "Все отсчёты вычисленных каналов в виде CSV (channel,name,fragment,time_ms,value).",
                With({{"-o", "OUT.csv", "файл CSV (по умолчанию стандартный вывод)"}}, true), 1, 1},
               RunSamples});
  // ParseArgs keeps the step and the interval limits as text and does not check that they are
  // numbers.
  c.push_back({{"table", "table FILE [common options] [--old] [--step SECONDS] [--from MS] [--to MS] -o OUT",
                "Файл таблицы, как его сохраняет окно таблицы.",
                With({{"--old", "", "старый формат (кодовая страница 866)"},
                      {"--step", "SECONDS", "шаг таблицы в секундах"},
                      {"--from", "MS", "начало интервала, мс от времени отсчёта"},
                      {"--to", "MS", "конец интервала, мс от времени отсчёта"},
                      kOut},
                     true),
                1, 1},
               RunTable});
  // An option list cannot say "one of these". ParseArgs therefore accepts --by-depth and --by-time
  // together, or neither, and likewise --descent with --ascent; the choice shown in the synopsis
  // is not enforced at that stage.
  c.push_back({{"las",
                "las FILE [common options] (--by-depth 0.01|0.05|0.1|0.2 | --by-time 1|5|6|12|30|60|120|300) "
                "[--marks] [--recording-points] [--descent | --ascent | --from MS --to MS] [--check] -o OUT.las",
                "Файл LAS 2.0, как его записывает диалог экспорта.",
                With({{"--by-depth", "STEP", "экспорт по глубине с шагом в метрах"},
                      {"--by-time", "SECONDS", "экспорт по времени с шагом в секундах"},
                      {"--marks", "", "экспортировать информацию о магнитных метках"},
                      {"--recording-points", "", "учитывать точки записи каналов"},
                      {"--descent", "", "интервал спуска: от начала записи глубины до самой глубокой точки"},
                      {"--ascent", "", "интервал подъёма: от самой глубокой точки до конца записи глубины"},
                      {"--from", "MS", "начало интервала, мс от времени отсчёта"},
                      {"--to", "MS", "конец интервала, мс от времени отсчёта"},
                      {"--check", "", "проверить записанный файл по правилам LAS 2.0 и вывести отступления"},
                      {"-o", "OUT.las", "файл LAS", true}},
                     true),
                1, 1},
               RunLas});
  // The handler also returns 1 when the file cannot be read, not only when a rule is broken.
  c.push_back({{"check-las", "check-las FILE",
                "Проверяет файл LAS по правилам LAS 2.0, на которые полагаются программы чтения; "
                "код 1, если правило нарушено.",
                {}, 1, 1},
               RunCheckLas});
  // With both counts at 0 a stray word is a usage error; the input comes through options alone.
  c.push_back({{"read", "read --port PORT [--usb SERIAL] [--state-only] -o OUT.b3d",
                "Читает состояние и всю записанную память прибора и сохраняет файл данных.",
                {{"--port", "PORT", "последовательный порт (/dev/ttyUSB0) или описание USB-адаптера", true},
                 {"--usb", "SERIAL", "USB-адаптер FTDI с этим серийным номером"},
                 {"--state-only", "", "только характеристики и состояние, без памяти"},
                 {"-o", "OUT.b3d", "файл данных", true}},
                0, 0},
               RunRead});
  // --yes has no value name and so is a plain switch: "--yes=1" is refused as a usage error.
  c.push_back({{"program", "program --port PORT --plan FILE [--yes] [--usb SERIAL] [--rez-dir DIR]",
                "Проверяет список инструкций из файла и с --yes программирует им прибор.",
                {{"--port", "PORT", "последовательный порт (/dev/ttyUSB0) или описание USB-адаптера", true},
                 {"--plan", "FILE", "файл списка инструкций (quorvel-plan 1)", true},
                 {"--yes", "", "программировать без вопросов (без него - только проверка)"},
                 {"--usb", "SERIAL", "USB-адаптер FTDI с этим серийным номером"},
                 {"--rez-dir", "DIR", "каталог файлов калибровки (для порогов)"}},
                0, 0},
               RunProgram});
  c.push_back({{"plan", "plan FILE --instrument DATAFILE [--rez-dir DIR]",
                "Проверка списка инструкций для прибора, описанного файлом данных.",
                {{"--instrument", "DATAFILE", "файл данных прибора", true},
                 {"--rez-dir", "DIR", "каталог файлов калибровки (для порогов)"}},
                1, 1},
               RunPlan});
  // The fault list contains "=" itself. As ParseArgs splits at the first one only,
  // "--faults=x,page=2" stores "x,page=2" under "--faults".
  c.push_back({{"simulate instrument", "simulate instrument [--data FILE.b3d] [--faults LIST]",
                "Имитатор прибора КВЕР-Б3 на новом псевдотерминале; печатает строку PORT <путь>.",
                {{"--data", "FILE.b3d", "записи и память прибора из файла данных"},
                 {"--faults", "LIST",
                  "сбои: вид[,command=N][,page=N][,times=N|all][,delay=MS][,keep=N][,bytes=HEX];..."}},
                0, 0},
               RunSimulateInstrument});
  c.push_back({{"simulate counter", "simulate counter [--scenario NAME]",
                "Имитатор счётчика глубины на новом псевдотерминале; печатает строку PORT <путь>.",
                {{"--scenario", "NAME", "run (по умолчанию), descent, stand, silent"}}, 0, 0},
               RunSimulateCounter});
  c.push_back({{"record", "record --port PORT -o NAME.log [--seconds N]",
                "Опрашивает счётчик глубины и записывает серию файлов глубины, как регистратор.",
                {{"--port", "PORT", "последовательный порт счётчика", true},
                 {"-o", "NAME.log", "имя серии файлов глубины", true},
                 {"--seconds", "N", "время записи в секундах (по умолчанию до завершения)"}},
                0, 0},
               RunRecord});
  c.push_back({{"plot", "plot FILE [common options] [--vertical] [--from MS --to MS] -o OUT.png|OUT.pdf",
                "График (дорожки, как их назначает окно графика) в PNG или PDF.",
                With({{"--vertical", "", "вертикальный график"},
                      {"--horizontal", "", "горизонтальный график"},
                      {"--from", "MS", "начало интервала, мс от времени отсчёта"},
                      {"--to", "MS", "конец интервала, мс от времени отсчёта"},
                      {"-o", "OUT.png|OUT.pdf", "файл изображения", true}},
                     true),
                1, 1},
               RunPlot});
  // Another name of two words: "depth" alone leads to the message that offers "stretch".
  c.push_back({{"depth stretch", "depth stretch LOG --source FROM,TO --target FROM,TO -o OUT.log",
                "Растяжка файла глубин: исходный интервал времени ложится на необходимый (время "
                "ГГГГ-ММ-ДДTЧЧ:ММ:СС); результат записывается новым файлом глубин.",
                {{"--source", "FROM,TO", "исходный интервал во времени", true},
                 {"--target", "FROM,TO", "необходимый интервал во времени", true},
                 {"-o", "OUT.log", "новый файл глубин", true}},
                1, 1},
               RunDepthStretch});
  // The directory may be left out, so the handler can receive an empty positional list.
  c.push_back({{"demo", "demo [DIR]",
                "Вся работа от начала до конца: имитатор прибора, чтение, файл данных, таблица, LAS и график.",
                {},
                0, 1},
               RunDemo});
  return c;
}

// The caller picks the stream: stdout when help was asked for, stderr when the command line was
// empty. The common options are written out by hand in the closing text, so a change in
// CommonOptions has to be repeated there.
void GeneralHelp(std::FILE* out) {
  std::fprintf(out,
               "Использование: quorvel SUBCOMMAND [параметры]\n\n"
               "Командная строка рабочего места КВЕР: пакетная обработка файлов данных, чтение прибора,\n"
               "имитаторы прибора и счётчика глубины. Настройки берутся из хранилища рабочего места.\n\n"
               "Подкоманды:\n");
  // Lines come from the table, so a new entry shows up here without further work.
  for (const Command& c : Commands()) std::fprintf(out, "  %s\n      %s\n", c.syntax.synopsis.c_str(), c.syntax.summary.c_str());
  std::fprintf(out,
               "\nОбщие параметры (common options):\n"
               "  --rez-dir DIR                    каталог файлов калибровки\n"
               "  --depth LOG                      файл глубин\n"
               "  --depth-shift SECONDS            сдвиг каналов глубины, меток и скорости по времени\n"
               "  --depth-line T1=D1,T2=D2[@STEP]  генератор глубины: секунды от начала графика, метры,\n"
               "                                   шаг 0.25 (по умолчанию), 1, 5 или 30 с\n"
               "  --raw-codes                      не вычислять значения по каналам\n"
               "  --no-time                        не учитывать время прибора\n\n"
               "quorvel SUBCOMMAND --help: справка по подкоманде.\n");
}

}  // namespace

// Built on the first call and kept until the process ends, so pointers to entries, such as the one
// Main keeps while running a handler, stay valid.
const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = MakeCommands();
  return commands;
}

int Main(int argc, char** argv) {
  // Skips argv[0], the program's own name, and so needs argc to be at least 1.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    GeneralHelp(stderr);
    return kExitUsage;
  }
  // Only the first word is tested here; "info --help" goes on to the subcommand's own help.
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    GeneralHelp(stdout);
    return kExitOk;
  }
  // The subcommand is one word, or two for "simulate".
  const Command* found = nullptr;
  // Counts the leading words that name the subcommand, so that exactly those are removed before
  // parsing.
  size_t words = 1;
  // Names must match in full. For "simulate counter" the blank is at index 8, so the first word is
  // compared with "simulate" and the second with "counter".
  for (const Command& c : Commands()) {
    const std::string& name = c.syntax.name;
    const size_t blank = name.find(' ');
    if (blank == std::string::npos) {
      if (args[0] == name) found = &c;
    } else if (args[0] == name.substr(0, blank) && args.size() > 1 && args[1] == name.substr(blank + 1)) {
      found = &c;
      words = 2;
    }
    if (found) break;
  }
  if (found == nullptr) {
    // A subcommand of two words given by its first word only.
    std::vector<const Command*> group;
    // The added blank makes the first word match whole: "simulate" finds both simulators, "sim"
    // finds nothing. A wrong second word, as in "simulate x", also ends up here.
    for (const Command& c : Commands())
      if (c.syntax.name.rfind(args[0] + " ", 0) == 0) group.push_back(&c);
    if (!group.empty()) {
      // "simulate --help" prints the help of both simulators, one after the other.
      if (args.size() > 1 && (args[1] == "--help" || args[1] == "-h")) {
        for (const Command* c : group) std::fputs(HelpText(c->syntax).c_str(), stdout);
        return kExitOk;
      }
      // For "simulate" these become "instrument или counter" for the sentence and
      // "instrument|counter" for the usage line. This words is a string and hides the count
      // declared above.
      std::string words, alternatives;
      for (const Command* c : group) {
        const std::string second = c->syntax.name.substr(args[0].size() + 1);
        words += (words.empty() ? "" : " или ") + second;
        alternatives += (alternatives.empty() ? "" : "|") + second;
      }
      std::fprintf(stderr, "quorvel %s: укажите %s\nИспользование: quorvel %s %s [параметры]\n", args[0].c_str(),
                   words.c_str(), args[0].c_str(), alternatives.c_str());
      return kExitUsage;
    }
    std::fprintf(stderr, "quorvel: неизвестная подкоманда %s\nИспользование: quorvel SUBCOMMAND [параметры] "
                         "(quorvel --help)\n", args[0].c_str());
    return kExitUsage;
  }
  // If the name stayed, ParseArgs would count it as a positional argument.
  args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(words));
  ParsedArgs parsed;
  try {
    parsed = ParseArgs(found->syntax, args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "quorvel %s: %s\n%s\n", found->syntax.name.c_str(), e.what(), UsageLine(found->syntax).c_str());
    return kExitUsage;
  }
  // Must come before the handler runs. With --help the argument counts and required options were
  // not checked, so a handler that reads its first positional argument, as RunCheckLas does, could
  // find none.
  if (parsed.help) {
    std::fputs(HelpText(found->syntax).c_str(), stdout);
    return kExitOk;
  }
  // A handler may also throw UsageError, for mistakes that the option list cannot express, and it
  // is reported like one from ParseArgs. The order of the handlers below matters: UsageError and
  // bad_alloc both derive from std::exception, so the general case has to stay last or it would
  // catch them first.
  try {
    return found->run(parsed);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "quorvel %s: %s\n%s\n", found->syntax.name.c_str(), e.what(), UsageLine(found->syntax).c_str());
    return kExitUsage;
  } catch (const std::bad_alloc&) {
    PrintError("Не хватает памяти");
    return kExitFailure;
  } catch (const std::exception& e) {
    PrintError(std::string("Сбой в программе: ") + e.what());
    return kExitFailure;
  }
}

}  // namespace qv::cli
