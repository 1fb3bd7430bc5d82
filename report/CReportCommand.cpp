// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/CReportCommand.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "platform/CPlatform.h"
#include "platform/Translate.h"
#include "report/CReportLanguage.h"
#include "report/CReportPage.h"
#include "report/CsvField.h"
#include "report/CWorksheets.h"
#include "classroom/CPgServiceFile.h"
#include "classroom/server/ReadClassRecord.h"
#include "scores/CLearningRecordReader.h"
#include "scores/SanitizeName.h"
#include "shell/CalendarTime.h"
#include "shell/PlainTerminalText.h"

// Turns the game's learning record into a web page and, on request, a table and worksheets. Run
// guards RunCommand against running out of memory; RunCommand selects the language, parses the
// arguments, reads the children once through ReadChildren and hands the same records to the Build
// methods. Each text is complete in memory before its file is opened. Failures come back as a
// status or false with an error text, which RunCommand prints. Without an output path the page
// goes to the cache folder and is opened in the browser.
extern char** environ;

// Only marked here, because no language is chosen yet when this is initialised; Tr looks the text
// up when the message is needed.
static const char* const OUT_OF_MEMORY =
    N_("Zu wenig Speicher für den Lernstand: die Datenbank ist zu groß für diesen Rechner.");

// Messages carry text out of the database and the system; the terminal
// gets them as plain text.
static void PrintError(const std::string& message)
{
    std::fprintf(stderr, "%s\n", PlainTerminalText(message).c_str());
}

// The whole text is one catalogue entry and its own key. Changing a single line changes the key,
// and the other languages then show the German help until their catalogues follow.
const char* const CReportCommand::HELP = N_(
    "Aufruf: ombrelux-report [--output DATEI] [--name NAME] [--database DATEI]\n"
    "                        [--csv DATEI] [--local] [--sprache CODE]\n"
    "                        [--arbeitsblaetter DATEI [--loesungen]]\n"
    "\n"
    "Schreibt den Lernstand aus Ombrelux als Webseite: für jedes Kind, welche\n"
    "Aufgaben des Einmaleins es sicher kann, welche es noch lernt und welche es\n"
    "üben sollte. Die Datenbank wird nur gelesen, auch während gespielt wird.\n"
    "\n"
    "Ohne Angaben kommt die Seite in den Cache-Ordner\n"
    "($XDG_CACHE_HOME oder ~/.cache, darin ombrelux/lernstand.html)\n"
    "und öffnet sich im Browser (mit xdg-open).\n"
    "\n"
    "  --output DATEI    die Seite in DATEI schreiben und nichts öffnen\n"
    "  --name NAME       nur das Kind mit diesem Namen (so geschrieben wie im Spiel)\n"
    "  --database DATEI  diese Datenbank lesen statt der des Spiels\n"
    "                    (für Tests und zum Ausprobieren)\n"
    "  --csv DATEI       zusätzlich eine Tabelle für die Tabellenkalkulation:\n"
    "                    eine Zeile je Kind und Aufgabe\n"
    "  --local           nur die Datenbank dieses Rechners, auch wenn ein\n"
    "                    Klassenserver eingerichtet ist\n"
    "  --arbeitsblaetter DATEI\n"
    "                    zusätzlich Arbeitsblätter zum Drucken: für jedes Kind\n"
    "                    20 Aufgaben, die es üben sollte, danach die Lösungen\n"
    "  --loesungen       die Lösungen auf den Arbeitsblättern neben jeder Aufgabe\n"
    "  --sprache CODE    Seite, Arbeitsblätter, Tabelle und Meldungen auf\n"
    "                    de (Deutsch), en (Englisch), tr (Türkisch), ru (Russisch),\n"
    "                    uk (Ukrainisch), pl (Polnisch) oder ar (Arabisch);\n"
    "                    ohne Angabe wie LANGUAGE, LC_ALL, LC_MESSAGES und LANG\n"
    "  --help            diese Hilfe\n"
    "\n"
    "Ohne --output schreiben --csv und --arbeitsblaetter nur ihre Datei.\n"
    "\n"
    "Rückgabewert: 0 geschrieben, 1 Datenbank nicht lesbar, Seite nicht\n"
    "schreibbar oder Browser nicht zu starten, 2 falsche Angaben.\n");

// Always German: the reader asked for a language the report does not know.
static std::string UnknownLanguage(const std::string& code)
{
    return "Unbekannte Sprache: " + code + ". Der Lernstand spricht " + CReportLanguage::LanguageList() + ".";
}

// Takes the arguments in any order; a repeated option keeps its last value. The rule that ties two
// options together waits until the loop is done, so --loesungen may stand before
// --arbeitsblaetter. --help only sets a flag, so a wrong argument beside it is still an error.
bool CReportCommand::ParseArguments(int argc, const char* const* argv, Options& options, std::string& error)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h")
        {
            options.help = true;
            continue;
        }
        if (argument == "--local")
        {
            options.local = true;
            continue;
        }
        if (argument == "--loesungen")
        {
            options.answers = true;
            continue;
        }

        std::string* target = nullptr;
        std::string key = argument;
        std::string value;
        bool hasValue = false;
        // Split at the first equals sign, so "--name=a=b" gives the name "a=b". The switches above
        // match only as whole words, so "--local=1" ends up as an unknown argument.
        const std::size_t equals = argument.find('=');
        if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos)
        {
            key = argument.substr(0, equals);
            value = argument.substr(equals + 1);
            hasValue = true;
        }
        if (key == "--output")
            target = &options.output;
        else if (key == "--name")
            target = &options.name;
        else if (key == "--database")
            target = &options.database;
        else if (key == "--csv")
            target = &options.csv;
        else if (key == "--arbeitsblaetter")
            target = &options.worksheets;
        else if (key == "--sprache")
            target = &options.language;
        if (target == nullptr)
        {
            error = FormatText(Tr("Unbekannte Angabe: %s (ombrelux-report --help erklärt die Angaben)"), {argument});
            return false;
        }
        // The next argument is taken as the value whatever it looks like, so "--output --local"
        // names a file "--local". An attached value prevents this even when empty: "--output=" is
        // reported as missing its file name and does not swallow the next argument.
        if (!hasValue && i + 1 < argc)
        {
            value = argv[++i];
            hasValue = true;
        }
        if (!hasValue || value.empty())
        {
            const char* missing = key == "--name"      ? N_("Nach %s fehlt der Name.")
                                  : key == "--sprache" ? N_("Nach %s fehlt die Sprache.")
                                                       : N_("Nach %s fehlt der Dateiname.");
            error = FormatText(Tr(missing), {key});
            return false;
        }
        *target = value;
    }
    if (options.answers && options.worksheets.empty())
    {
        error = Tr("--loesungen gehört zu --arbeitsblaetter DATEI.");
        return false;
    }
    if (!options.language.empty() && CReportLanguage::Find(options.language) == nullptr)
    {
        error = UnknownLanguage(options.language);
        return false;
    }
    // The name goes through SanitizeName before the readers look for it. An empty one means that
    // no single child was asked for and is left alone.
    if (!options.name.empty())
        options.name = SanitizeName(options.name);
    return true;
}

// Selects the language from --sprache or, without it, from the environment. Wrong arguments are no
// error here, since ParseArguments walks the same list afterwards and reports them. The options
// that take a value are named in both methods and have to be kept in step; one missing here would
// let its value be mistaken for --sprache.
bool CReportCommand::SelectLanguage(int argc, const char* const* argv, std::string& error, std::string& warning)
{
    // Looked for before the other arguments, so that their messages are in
    // the language asked for.
    std::string asked;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        // A --sprache at the very end has no value and is passed over, so that ParseArguments can
        // complain about it. Of several, the last one counts.
        if (argument == "--sprache" && i + 1 < argc)
            asked = argv[++i];
        else if (argument.compare(0, 10, "--sprache=") == 0)
            asked = argument.substr(10);
        else if (argument == "--output" || argument == "--name" || argument == "--database" || argument == "--csv" ||
                 argument == "--arbeitsblaetter")
            ++i; // its value, which may well be "--sprache"
    }
    // getenv returns a plain char*, so its type does not fit this pointer; the lambda captures
    // nothing and therefore converts to it.
    const char* (*environment)(const char*) = [](const char* variable) -> const char* {
        return std::getenv(variable);
    };
    // "--sprache=" leaves asked empty and counts as not asked, so the message ParseArguments gives
    // for it appears in the environment's language.
    const std::string code = asked.empty() ? CReportLanguage::FromEnvironment(environment) : asked;
    if (!CReportLanguage::Select(code, CReportLanguage::LocaleFolder(), warning))
    {
        error = UnknownLanguage(code);
        return false;
    }
    return true;
}

std::string CReportCommand::DefaultDatabase()
{
    std::string folder;
    // An empty path stands for "no folder known", which RunCommand turns into a message. Whether
    // the file exists shows only when the reader opens it.
    if (!CPlatform::GetCommonDataFolder(folder))
        return "";
    return CPlatform::AppendPath(folder, CPlatform::DATABASE_PATH);
}

// MakePage without the guard against running out of memory.
static int MakePageUnguarded(const std::string& database, const std::string& name, std::time_t now,
                             std::string& html, std::string& error)
{
    std::vector<ChildRecord> children;
    std::size_t childrenLeftOut = 0;
    std::string classError;
    // The false keeps the class server out: the page comes from the given database alone, and
    // classError has no reader here.
    if (CReportCommand::ReadChildren(database, name, false, now, children, childrenLeftOut, error, classError) !=
        CReportCommand::STATUS_OK)
        return CReportCommand::STATUS_FAILED;
    html = CReportCommand::BuildPage(database, name, now, children, childrenLeftOut);
    return CReportCommand::STATUS_OK;
}

int CReportCommand::MakePage(const std::string& database, const std::string& name, std::time_t now,
                             std::string& html, std::string& error)
{
    try
    {
        return MakePageUnguarded(database, name, now, html, error);
    }
    catch (const std::bad_alloc&)
    {
        // The records were already released when the exception left the call above. Giving back
        // the page's buffer as well makes room for the message, and the caller finds html empty
        // after this failure.
        html.clear();
        html.shrink_to_fit();
        error = Tr(OUT_OF_MEMORY);
        return STATUS_FAILED;
    }
}

// Fills children from the class server when useClass is set and the server delivers, otherwise
// from the local file. It fails when the server gave nothing and the file cannot be opened or
// read. classError is kept apart from error because it can be set beside STATUS_OK: the local
// record then stands in for the class. Finding no child is STATUS_OK too.
int CReportCommand::ReadChildren(const std::string& database, const std::string& name, bool useClass,
                                 std::time_t now, std::vector<ChildRecord>& children, std::size_t& childrenLeftOut,
                                 std::string& error, std::string& classError)
{
    childrenLeftOut = 0;
    CLearningRecordReader reader;
    // A teacher's machine where nobody played has no file: the class alone.
    const bool hasFile = reader.Open(database) == CLearningRecordReader::READ_OK;
    if (!hasFile && !useClass)
    {
        error = reader.error;
        return STATUS_FAILED;
    }
    std::vector<RecordedOutcome> rows;
    std::map<std::string, std::vector<int>> best;
    bool fromClass = false;
    if (useClass)
    {
        // The report is no frame: it may wait for the server, each step
        // with its deadline.
        fromClass = ReadClassRecord(hasFile ? reader.Connection() : nullptr, name, 5, rows, best, childrenLeftOut,
                                    classError);
        if (!fromClass)
        {
            // A failed call may have filled part of these. The local read has to start empty, or
            // the page would mix two sources.
            rows.clear();
            best.clear();
            childrenLeftOut = 0;
        }
    }
    if (!fromClass && !hasFile)
    {
        error = reader.error;
        return STATUS_FAILED;
    }
    if (!fromClass)
    {
        const CLearningRecordReader::ReadStatus status = reader.ReadOutcomes(rows, name);
        if (status == CLearningRecordReader::READ_FAILED)
        {
            error = reader.error;
            return STATUS_FAILED;
        }
        childrenLeftOut = reader.childrenLeftOut;
    }
    children = GroupByChild(rows, static_cast<long long>(now));
    // The outcomes now live on in children. clear alone would keep the buffer, so it is given back
    // as well before the page is built, and a large record is not held twice.
    rows.clear();
    rows.shrink_to_fit();
    // Nobody found is no failure: BuildPage then makes its empty page and BuildWorksheets a sheet
    // from the easy tables.
    if (children.empty())
        return STATUS_OK;
    if (!fromClass)
    {
        std::vector<std::string> names;
        for (const ChildRecord& child : children)
            names.push_back(child.name);
        if (reader.ReadBestScores(names, 5, best) != CLearningRecordReader::READ_OK)
        {
            error = reader.error;
            return STATUS_FAILED;
        }
    }
    // The map's index operator adds a missing name with an empty list, so a child without scores
    // needs no special case.
    for (ChildRecord& child : children)
        child.bestScores = best[child.name];
    return STATUS_OK;
}

std::string CReportCommand::BuildPage(const std::string& database, const std::string& name, std::time_t now,
                                      const std::vector<ChildRecord>& children, std::size_t childrenLeftOut)
{
    CReportPage page(now, database);
    // When children were left out, the full page is built even without a single record, because it
    // is the one that receives their number.
    if (children.empty() && childrenLeftOut == 0)
        return page.BuildEmpty(name);
    return page.Build(children, childrenLeftOut);
}

std::string CReportCommand::BuildCsv(const std::vector<ChildRecord>& children)
{
    // TRANSLATORS: the table's column names; the states in it stay the
    // English keys (practice, learning, mastered, due) in every language.
    const char* const columns[] = {TrP("CSV", "name"),   TrP("CSV", "task"),   TrP("CSV", "state"),
                                   TrP("CSV", "apples"), TrP("CSV", "struck"), TrP("CSV", "missed"),
                                   TrP("CSV", "latest seconds")};
    std::string csv;
    for (const char* column : columns)
        csv += (csv.empty() ? "" : ",") + CsvHeader(column);
    csv += "\r\n";
    for (const ChildRecord& child : children)
    {
        for (const auto& entry : child.facts)
        {
            const FactRecord& fact = entry.second;
            // A fact without outcomes gets no row, so the number of rows differs from child to
            // child.
            if (fact.state == FACT_UNSEEN || fact.history.empty())
                continue;
            std::string latest;
            // Read from the back, so the last answered outcome with a usable time wins. Outcomes
            // of 3.2 s, 2.5 s and then a miss give "2.5"; a negative time is passed over, and with
            // no match the field stays empty.
            for (auto it = fact.history.rbegin(); it != fact.history.rend(); ++it)
                if (it->kind == OUTCOME_ANSWERED && it->seconds >= 0.0f)
                {
                    char seconds[32];
                    std::snprintf(seconds, sizeof(seconds), "%.1f", static_cast<double>(it->seconds));
                    latest = seconds;
                    break;
                }
            // The order has to match the columns above. After the name a row reads, for example,
            // "56:7,practice,5,3,2,4.2": the task, its state, 5 outcomes, 3 struck, 2 missed and
            // the latest time. A multiplication is written as "7x8".
            csv += CsvField(child.name) + "," + std::to_string(fact.lhs) + (fact.op == ':' ? ":" : "x") +
                   std::to_string(fact.rhs) + "," + FactStateKey(fact.state) + "," +
                   std::to_string(fact.history.size()) + "," + std::to_string(fact.answered) + "," +
                   std::to_string(fact.missed) + "," + latest + "\r\n";
        }
    }
    return csv;
}

std::string CReportCommand::BuildWorksheets(const std::vector<ChildRecord>& children, const std::string& name,
                                            std::time_t now, bool answersBeside)
{
    std::vector<CWorksheets::Sheet> sheets;
    // ChooseTasks gets the child's own record here; below, where only a name is known, it gets
    // null.
    for (const ChildRecord& child : children)
        sheets.push_back({child.name, CWorksheets::ChooseTasks(&child, child.name)});
    // A child asked for by name who never played, or a record without
    // anybody: one sheet from the easy tables.
    if (sheets.empty())
        sheets.push_back({name, CWorksheets::ChooseTasks(nullptr, name)});
    return CWorksheets::Build(sheets, now, answersBeside);
}

// Writes straight into the named file, which is emptied on opening. A link or a device given as
// path is written through and stays what it is, whereas ReplacePage puts a new file in its place.
bool CReportCommand::WritePage(const std::string& path, const std::string& html, std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        error = FormatText(Tr("Kann die Seite %1$s nicht schreiben: %2$s"), {path, std::strerror(errno)});
        return false;
    }
    const bool written = std::fwrite(html.data(), 1, html.size(), file) == html.size();
    // fclose may change errno, so the reason of a failed fwrite is saved first; the message takes
    // it when the bytes fell short and the reason of fclose otherwise.
    const int writeError = errno;
    // stdio may still hold part of the text in its buffer and writes it out here, so a full disk
    // can show up only now. Both results have to be checked.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
    {
        error = FormatText(Tr("Kann die Seite %1$s nicht schreiben: %2$s"),
                           {path, std::strerror(written ? errno : writeError)});
        return false;
    }
    return true;
}

// Writes a new file beside the page and renames it over the old one, so a browser that opens path
// meanwhile gets the old page or the new one, not a part. The temporary file lies in the same
// folder because rename does not work across file systems. Once it exists, each failure path
// removes it again.
bool CReportCommand::ReplacePage(const std::string& path, const std::string& html, std::string& error)
{
    // A name of its own beside the page; an existing file or link by that
    // name is never opened, the next name is tried.
    std::string temporary;
    int file = -1;
    for (int attempt = 0; file < 0 && attempt < 100; ++attempt)
    {
        // For example "lernstand.html.neu-4711-0": the process id keeps two reports running at
        // once apart, and the attempt number steps past a file left behind.
        temporary = path + ".neu-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        // Only a name already taken is worth another try. With a missing folder or permission a
        // new name would not help, and errno still holds the reason for the message.
        if (file < 0 && errno != EEXIST)
            break;
    }
    if (file < 0)
    {
        error = FormatText(Tr("Kann die Seite %1$s nicht schreiben: %2$s"), {path, std::strerror(errno)});
        return false;
    }
    std::size_t written = 0;
    while (written < html.size())
    {
        // write may accept only a part, so each round continues at the first byte not yet written:
        // after 4096 of 10000 bytes it offers the remaining 5904. A call interrupted by a signal
        // before writing anything is simply repeated.
        const ssize_t now = write(file, html.data() + written, html.size() - written);
        if (now < 0 && errno == EINTR)
            continue;
        if (now <= 0)
            break;
        written += static_cast<std::size_t>(now);
    }
    // close may overwrite errno, so the reason of a failed write is saved before it and chosen
    // below when bytes are missing.
    const int writeError = errno;
    const bool closed = close(file) == 0;
    if (written != html.size() || !closed)
    {
        error = FormatText(Tr("Kann die Seite %1$s nicht schreiben: %2$s"),
                           {path, std::strerror(written != html.size() ? writeError : errno)});
        unlink(temporary.c_str());
        return false;
    }
    // The file is complete and closed by now. Renaming any earlier would put an unfinished page
    // under the final name.
    if (rename(temporary.c_str(), path.c_str()) != 0)
    {
        error = FormatText(Tr("Kann die Seite %1$s nicht schreiben: %2$s"), {path, std::strerror(errno)});
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Makes folder unless it is there; only the last step of the path.
static bool MakeFolder(const std::string& folder, std::string& error)
{
    // Creating first and looking at errno afterwards needs no separate test for existence, and a
    // folder made by another program in between does no harm. The mode 0700 applies only to a
    // folder created here; an existing one keeps its own.
    if (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST)
        return true;
    error = FormatText(Tr("Kann den Ordner %1$s nicht anlegen: %2$s"), {folder, std::strerror(errno)});
    return false;
}

// Finds the user's cache folder, creates what is missing and fills path with the page's place in
// it. path is set only on success.
bool CReportCommand::CachePath(std::string& path, std::string& error)
{
    std::string cache;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // Only an absolute path counts; anything else is to be ignored.
    if (xdg != nullptr && xdg[0] == '/')
    {
        cache = xdg;
    }
    else
    {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0')
        {
            // Without HOME the system's user database names the home folder. getpwuid gives null
            // for a user without an entry, which ends in the message below.
            const passwd* user = getpwuid(getuid());
            home = user != nullptr ? user->pw_dir : nullptr;
        }
        if (home == nullptr || home[0] == '\0')
        {
            error = Tr("Kein Cache-Ordner: weder XDG_CACHE_HOME noch HOME ist gesetzt. "
                       "Mit --output DATEI lässt sich die Seite woanders hinschreiben.");
            return false;
        }
        cache = CPlatform::AppendPath(home, ".cache");
    }

    // Every missing step of the cache folder, then ombrelux/ in it.
    for (std::size_t slash = cache.find('/', 1); slash != std::string::npos; slash = cache.find('/', slash + 1))
        if (!MakeFolder(cache.substr(0, slash), error))
            return false;
    // mkdir makes one level at a time, so this has to follow the loop and precede the folder
    // inside it.
    if (!MakeFolder(cache, error))
        return false;
    const std::string folder = CPlatform::AppendPath(cache, "ombrelux");
    if (!MakeFolder(folder, error))
        return false;
    path = CPlatform::AppendPath(folder, "lernstand.html");
    return true;
}

// Starts xdg-open and waits until it ends, so that its exit status can be reported. The page is
// already written at this point, which is why each error text also names where it lies.
bool CReportCommand::OpenInBrowser(const std::string& path, std::string& error)
{
    // posix_spawn expects arrays of char* that end in null. They hold pointers and no copies, so
    // path here and language below have to stay alive until the call.
    std::vector<char*> arguments = {const_cast<char*>("xdg-open"), const_cast<char*>(path.c_str()), nullptr};
    // The browser keeps the desktop's own language: LANGUAGE as it was
    // before the report chose one.
    const std::string language = CReportLanguage::OriginalLanguageSetting();
    std::vector<char*> environment;
    // The comparison includes the equals sign, so a variable whose name merely begins with
    // LANGUAGE is kept.
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::strncmp(*variable, "LANGUAGE=", 9) != 0)
            environment.push_back(*variable);
    // Added as it stands, so the text has to be a whole "LANGUAGE=..." entry. When it is empty,
    // the browser gets no LANGUAGE at all.
    if (!language.empty())
        environment.push_back(const_cast<char*>(language.c_str()));
    environment.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, xdgOpen, nullptr, nullptr, arguments.data(), environment.data());
    // posix_spawn returns the error number itself and does not report it through errno.
    if (spawned != 0)
    {
        error = FormatText(Tr("Kann xdg-open nicht starten: %1$s. Die Seite liegt in %2$s"),
                           {std::strerror(spawned), path});
        return false;
    }
    int status = 0;
    // A signal can interrupt the waiting, which is then taken up again; any other error ends it.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
        {
            error = FormatText(Tr("Kann nicht auf xdg-open warten: %1$s. Die Seite liegt in %2$s"),
                               {std::strerror(errno), path});
            return false;
        }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        // A process ended by a signal has no exit status, so the shells' convention of 128 plus
        // the signal number is used: signal 15 is shown as 143.
        error = FormatText(Tr("xdg-open konnte die Seite nicht öffnen (Status %1$s). Die Seite liegt in %2$s"),
                           {std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)), path});
        return false;
    }
    return true;
}

// Run without the guard against running out of memory.
static int RunCommand(int argc, const char* const* argv)
{
    CReportCommand::Options options;
    std::string error;
    std::string warning;
    // Comes before everything that can produce a message, since Tr answers in the language
    // selected here.
    if (!CReportCommand::SelectLanguage(argc, argv, error, warning))
    {
        PrintError(error);
        return CReportCommand::STATUS_USAGE;
    }
    // Selecting a language can succeed and still leave a warning; it is printed and the report
    // goes on.
    if (!warning.empty())
        PrintError(warning);
    if (!CReportCommand::ParseArguments(argc, argv, options, error))
    {
        PrintError(error);
        return CReportCommand::STATUS_USAGE;
    }
    // Checked before the database is looked for, so the help also appears where no game is
    // installed.
    if (options.help)
    {
        std::fputs(Tr(CReportCommand::HELP), stdout);
        return CReportCommand::STATUS_OK;
    }

    const std::string database = options.database.empty() ? CReportCommand::DefaultDatabase() : options.database;
    if (database.empty())
    {
        PrintError(Tr("Kein Datenordner des Spiels bekannt; --database DATEI nennt die Datenbank."));
        return CReportCommand::STATUS_FAILED;
    }

    // The class server only where the teacher's login is configured;
    // otherwise not even an attempt.
    const bool useClass = !options.local && CPgServiceFile::Configured(CPgServiceFile::TEACHER);
    std::vector<ChildRecord> children;
    std::size_t childrenLeftOut = 0;
    std::string classError;
    // The page is made for this moment, the calendar's (a test sets its own).
    const std::time_t now = static_cast<std::time_t>(CalendarNow());
    // One reading serves the table, the worksheets and the page. They show the same state even if
    // the game writes on meanwhile, and all use the same now.
    if (CReportCommand::ReadChildren(database, options.name, useClass, now, children, childrenLeftOut, error,
                                     classError) != CReportCommand::STATUS_OK)
    {
        PrintError(error);
        return CReportCommand::STATUS_FAILED;
    }
    // The reading succeeded, so this is a warning and the report goes on with the local record.
    if (!classError.empty())
        PrintError(FormatText(Tr("Klassenserver nicht erreichbar, nur dieser Rechner: %s"), {classError}));
    // The files are written one after the other, and each is announced once it is complete. A
    // later failure returns STATUS_FAILED but leaves the earlier files in place.
    if (!options.csv.empty())
    {
        if (!CReportCommand::WritePage(options.csv, CReportCommand::BuildCsv(children), error))
        {
            PrintError(error);
            return CReportCommand::STATUS_FAILED;
        }
        std::printf("%s\n",
                    PlainTerminalText(FormatText(Tr("Tabelle geschrieben: %s"), {options.csv})).c_str());
    }
    if (!options.worksheets.empty())
    {
        if (!CReportCommand::WritePage(options.worksheets,
                                       CReportCommand::BuildWorksheets(children, options.name, now, options.answers),
                                       error))
        {
            PrintError(error);
            return CReportCommand::STATUS_FAILED;
        }
        std::printf("%s\n",
                    PlainTerminalText(FormatText(Tr("Arbeitsblätter geschrieben: %s"), {options.worksheets})).c_str());
    }
    // The table and the worksheets alone: the page only when --output asks
    // for it too.
    if (options.output.empty() && (!options.csv.empty() || !options.worksheets.empty()))
        return CReportCommand::STATUS_OK;
    // Reached with --output, or when neither a table nor worksheets were asked for.
    const std::string html = CReportCommand::BuildPage(database, options.name, now, children, childrenLeftOut);

    std::string path = options.output;
    // With --output the left side is false and CachePath is not called, so no cache folder is
    // created.
    if (path.empty() && !CReportCommand::CachePath(path, error))
    {
        PrintError(error);
        return CReportCommand::STATUS_FAILED;
    }
    // Where the user asked, the page is written as asked; the page in the
    // cache folder is replaced whole.
    const bool written = options.output.empty() ? CReportCommand::ReplacePage(path, html, error)
                                                : CReportCommand::WritePage(path, html, error);
    if (!written)
    {
        PrintError(error);
        return CReportCommand::STATUS_FAILED;
    }
    std::printf("%s\n", PlainTerminalText(FormatText(Tr("Lernstand geschrieben: %s"), {path})).c_str());
    // The path is printed before the browser is tried, so the user can find the page even if
    // opening it fails. Such a failure still gives STATUS_FAILED, although the page stays.
    if (options.output.empty() && !CReportCommand::OpenInBrowser(path, error))
    {
        PrintError(error);
        return CReportCommand::STATUS_FAILED;
    }
    return CReportCommand::STATUS_OK;
}

int CReportCommand::Run(int argc, const char* const* argv)
{
    try
    {
        return RunCommand(argc, argv);
    }
    catch (const std::bad_alloc&)
    {
        // Written directly, because PrintError builds strings and could run out of memory again
        // outside this guard.
        std::fprintf(stderr, "%s\n", Tr(OUT_OF_MEMORY));
        return STATUS_FAILED;
    }
}
