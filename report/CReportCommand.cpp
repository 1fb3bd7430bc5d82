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
#include "report/CReportPage.h"
#include "classroom/CClassRecord.h"
#include "classroom/CClassService.h"
#include "scores/CClassOutbox.h"
#include "scores/CLearningRecordReader.h"
#include "scores/SanitizeName.h"
#include "shell/PlainTerminalText.h"

extern char** environ;

static const char* const OUT_OF_MEMORY =
    "Zu wenig Speicher für den Lernstand: die Datenbank ist zu groß für diesen Rechner.";

// Messages carry text out of the database and the system; the terminal
// gets them as plain text.
static void PrintError(const std::string& message)
{
    std::fprintf(stderr, "%s\n", PlainTerminalText(message).c_str());
}

const char* const CReportCommand::HELP =
    "Aufruf: ombrelux-report [--output DATEI] [--name NAME] [--database DATEI]\n"
    "                        [--csv DATEI] [--local]\n"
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
    "  --help            diese Hilfe\n"
    "\n"
    "Rückgabewert: 0 geschrieben, 1 Datenbank nicht lesbar, Seite nicht\n"
    "schreibbar oder Browser nicht zu starten, 2 falsche Angaben.\n";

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

        std::string* target = nullptr;
        std::string key = argument;
        std::string value;
        bool hasValue = false;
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
        if (target == nullptr)
        {
            error = "Unbekannte Angabe: " + argument + " (ombrelux-report --help erklärt die Angaben)";
            return false;
        }
        if (!hasValue)
        {
            if (i + 1 >= argc)
            {
                error = "Nach " + key + " fehlt " + (key == "--name" ? "der Name." : "der Dateiname.");
                return false;
            }
            value = argv[++i];
        }
        if (value.empty())
        {
            error = "Nach " + key + " fehlt " + (key == "--name" ? "der Name." : "der Dateiname.");
            return false;
        }
        *target = value;
    }
    if (!options.name.empty())
        options.name = SanitizeName(options.name);
    return true;
}

std::string CReportCommand::DefaultDatabase()
{
    std::string folder;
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
        html.clear();
        html.shrink_to_fit();
        error = OUT_OF_MEMORY;
        return STATUS_FAILED;
    }
}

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
        CClassOutbox outbox(hasFile ? reader.Connection() : nullptr);
        fromClass = CClassRecord::ReadClass(outbox, name, 5, rows, best, classError);
        if (!fromClass)
        {
            rows.clear();
            best.clear();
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
    rows.clear();
    rows.shrink_to_fit();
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
    for (ChildRecord& child : children)
        child.bestScores = best[child.name];
    return STATUS_OK;
}

std::string CReportCommand::BuildPage(const std::string& database, const std::string& name, std::time_t now,
                                      const std::vector<ChildRecord>& children, std::size_t childrenLeftOut)
{
    CReportPage page(now, database);
    if (children.empty() && childrenLeftOut == 0)
        return page.BuildEmpty(name);
    return page.Build(children, childrenLeftOut);
}

// A field for a spreadsheet: quoted, and a text that a spreadsheet would
// take for a formula starts with an apostrophe.
static std::string CsvField(const std::string& text)
{
    std::string field = "\"";
    if (!text.empty() && std::strchr("=+-@\t\r", text[0]) != nullptr)
        field += '\'';
    for (char c : text)
    {
        if (c == '"')
            field += '"';
        field += c;
    }
    return field + "\"";
}

std::string CReportCommand::BuildCsv(const std::vector<ChildRecord>& children)
{
    std::string csv = "name,task,state,apples,struck,missed,latest seconds\r\n";
    for (const ChildRecord& child : children)
    {
        for (const auto& entry : child.facts)
        {
            const FactRecord& fact = entry.second;
            if (fact.state == FACT_UNSEEN || fact.history.empty())
                continue;
            std::string latest;
            for (auto it = fact.history.rbegin(); it != fact.history.rend(); ++it)
                if (it->task.kind == OUTCOME_ANSWERED && it->task.seconds >= 0.0f)
                {
                    char seconds[32];
                    std::snprintf(seconds, sizeof(seconds), "%.1f", static_cast<double>(it->task.seconds));
                    latest = seconds;
                    break;
                }
            csv += CsvField(child.name) + "," + std::to_string(fact.lhs) + (fact.op == ':' ? ":" : "x") +
                   std::to_string(fact.rhs) + "," + FactStateKey(fact.state) + "," +
                   std::to_string(fact.history.size()) + "," + std::to_string(fact.answered) + "," +
                   std::to_string(fact.missed) + "," + latest + "\r\n";
        }
    }
    return csv;
}

bool CReportCommand::WritePage(const std::string& path, const std::string& html, std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        error = "Kann die Seite " + path + " nicht schreiben: " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(html.data(), 1, html.size(), file) == html.size();
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
    {
        error = "Kann die Seite " + path + " nicht schreiben: " + std::strerror(written ? errno : writeError);
        return false;
    }
    return true;
}

bool CReportCommand::ReplacePage(const std::string& path, const std::string& html, std::string& error)
{
    // A name of its own beside the page; an existing file or link by that
    // name is never opened, the next name is tried.
    std::string temporary;
    int file = -1;
    for (int attempt = 0; file < 0 && attempt < 100; ++attempt)
    {
        temporary = path + ".neu-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (file < 0 && errno != EEXIST)
            break;
    }
    if (file < 0)
    {
        error = "Kann die Seite " + path + " nicht schreiben: " + std::strerror(errno);
        return false;
    }
    std::size_t written = 0;
    while (written < html.size())
    {
        const ssize_t now = write(file, html.data() + written, html.size() - written);
        if (now < 0 && errno == EINTR)
            continue;
        if (now <= 0)
            break;
        written += static_cast<std::size_t>(now);
    }
    const int writeError = errno;
    const bool closed = close(file) == 0;
    if (written != html.size() || !closed)
    {
        error = "Kann die Seite " + path + " nicht schreiben: " +
                std::strerror(written != html.size() ? writeError : errno);
        unlink(temporary.c_str());
        return false;
    }
    if (rename(temporary.c_str(), path.c_str()) != 0)
    {
        error = "Kann die Seite " + path + " nicht schreiben: " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Makes folder unless it is there; only the last step of the path.
static bool MakeFolder(const std::string& folder, std::string& error)
{
    if (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST)
        return true;
    error = "Kann den Ordner " + folder + " nicht anlegen: " + std::strerror(errno);
    return false;
}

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
            const passwd* user = getpwuid(getuid());
            home = user != nullptr ? user->pw_dir : nullptr;
        }
        if (home == nullptr || home[0] == '\0')
        {
            error = "Kein Cache-Ordner: weder XDG_CACHE_HOME noch HOME ist gesetzt. "
                    "Mit --output DATEI lässt sich die Seite woanders hinschreiben.";
            return false;
        }
        cache = CPlatform::AppendPath(home, ".cache");
    }

    // Every missing step of the cache folder, then ombrelux/ in it.
    for (std::size_t slash = cache.find('/', 1); slash != std::string::npos; slash = cache.find('/', slash + 1))
        if (!MakeFolder(cache.substr(0, slash), error))
            return false;
    if (!MakeFolder(cache, error))
        return false;
    const std::string folder = CPlatform::AppendPath(cache, "ombrelux");
    if (!MakeFolder(folder, error))
        return false;
    path = CPlatform::AppendPath(folder, "lernstand.html");
    return true;
}

bool CReportCommand::OpenInBrowser(const std::string& path, std::string& error)
{
    std::vector<char*> arguments = {const_cast<char*>("xdg-open"), const_cast<char*>(path.c_str()), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, xdgOpen, nullptr, nullptr, arguments.data(), environ);
    if (spawned != 0)
    {
        error = std::string("Kann xdg-open nicht starten: ") + std::strerror(spawned) +
                ". Die Seite liegt in " + path;
        return false;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
        {
            error = std::string("Kann nicht auf xdg-open warten: ") + std::strerror(errno) +
                    ". Die Seite liegt in " + path;
            return false;
        }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        error = "xdg-open konnte die Seite nicht öffnen (Status " +
                std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) +
                "). Die Seite liegt in " + path;
        return false;
    }
    return true;
}

// Run without the guard against running out of memory.
static int RunCommand(int argc, const char* const* argv)
{
    CReportCommand::Options options;
    std::string error;
    if (!CReportCommand::ParseArguments(argc, argv, options, error))
    {
        PrintError(error);
        return CReportCommand::STATUS_USAGE;
    }
    if (options.help)
    {
        std::fputs(CReportCommand::HELP, stdout);
        return CReportCommand::STATUS_OK;
    }

    const std::string database = options.database.empty() ? CReportCommand::DefaultDatabase() : options.database;
    if (database.empty())
    {
        PrintError("Kein Datenordner des Spiels bekannt; --database DATEI nennt die Datenbank.");
        return CReportCommand::STATUS_FAILED;
    }

    // The class server only where the school configured it; otherwise not
    // even an attempt.
    const bool useClass = !options.local && CClassService::Configured();
    std::vector<ChildRecord> children;
    std::size_t childrenLeftOut = 0;
    std::string classError;
    const std::time_t now = std::time(nullptr);
    if (CReportCommand::ReadChildren(database, options.name, useClass, now, children, childrenLeftOut, error,
                                     classError) != CReportCommand::STATUS_OK)
    {
        PrintError(error);
        return CReportCommand::STATUS_FAILED;
    }
    if (!classError.empty())
        PrintError("Klassenserver nicht erreichbar, nur dieser Rechner: " + classError);
    if (!options.csv.empty())
    {
        if (!CReportCommand::WritePage(options.csv, CReportCommand::BuildCsv(children), error))
        {
            PrintError(error);
            return CReportCommand::STATUS_FAILED;
        }
        std::printf("Tabelle geschrieben: %s\n", PlainTerminalText(options.csv).c_str());
        // The table alone: the page only when --output asks for it too.
        if (options.output.empty())
            return CReportCommand::STATUS_OK;
    }
    const std::string html =
        CReportCommand::BuildPage(database, options.name, now, children, childrenLeftOut);

    std::string path = options.output;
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
    std::printf("Lernstand geschrieben: %s\n", PlainTerminalText(path).c_str());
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
        std::fprintf(stderr, "%s\n", OUT_OF_MEMORY);
        return STATUS_FAILED;
    }
}
