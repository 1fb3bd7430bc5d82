// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/CAdminCommand.h"

#include <ctime>
#include <iostream>
#include <memory>
#include <new>

#include "admin/CAccessCopy.h"
#include "admin/CClassAdmin.h"
#include "admin/CRetentionSetting.h"
#include "classroom/CPgServiceFile.h"
#include "classroom/ClassMessage.h"
#include "report/CReportCommand.h"
#include "scores/CAdminFile.h"
#include "scores/CChildRows.h"
#include "scores/CExpiredRows.h"
#include "scores/SanitizeName.h"
#include "shell/CalendarTime.h"
#include "shell/PlainTerminalText.h"

// Runs the administration commands that show or delete what is stored about children, in this
// machine's file and on the class server. Run has ParseArguments fill Options, then calls one
// method per command, which returns the exit status. These methods share the helpers below for
// opening the file, connecting, asking for confirmation and wording messages. The server takes
// part only if the teacher's service is configured and --local is not given. Deleting a child
// counts in both places before it asks, then deletes on the server before it touches the file.
const char* const CAdminCommand::HELP =
    "Aufruf: ombrelux-verwalten auskunft NAME --output ORDNER\n"
    "        ombrelux-verwalten loeschen NAME [--ja]\n"
    "        ombrelux-verwalten klasse-loeschen [--ja]\n"
    "        ombrelux-verwalten aufbewahrung\n"
    "\n"
    "Zeigt und löscht, was Ombrelux über Kinder speichert: auf diesem Rechner\n"
    "(die Datei scores.db des Spiels) und, mit der Anmeldung der Lehrkraft\n"
    "(Dienst ombrelux-lehrer in ~/.pg_service.conf), auf dem Klassenserver.\n"
    "\n"
    "  auskunft NAME --output ORDNER\n"
    "                    alles, was unter NAME gespeichert ist, als Webseite\n"
    "                    (auskunft.html) und als CSV-Dateien in ORDNER: Spiele,\n"
    "                    Aufgaben, Punkte, Kopien des Klassendienstes, Speicherorte\n"
    "  loeschen NAME     das Kind löschen: auf dem Klassenserver (die anderen\n"
    "                    Rechner folgen über ihren Klassendienst) und hier\n"
    "  klasse-loeschen   die ganze Klasse auf dem Klassenserver löschen\n"
    "  aufbewahrung      löschen, was älter ist als die Aufbewahrungsfrist\n"
    "                    (hier und auf dem Klassenserver)\n"
    "\n"
    "NAME wird so geschrieben wie im Spiel; wie das Spiel behält er nur\n"
    "Buchstaben A-Z, Ziffern und Leerzeichen.\n"
    "\n"
    "  --ja              ohne Rückfrage löschen\n"
    "  --local           nur die Datei dieses Rechners, nie der Klassenserver\n"
    "  --database DATEI  diese Datei statt der des Spiels\n"
    "  --einstellungen DATEI\n"
    "                    die Aufbewahrungsfrist aus DATEI statt aus\n"
    "                    /etc/ombrelux/aufbewahrung.conf (Zeile \"monate = 18\";\n"
    "                    ohne die Datei 18 Monate nach dem Spiel)\n"
    "  --help            diese Hilfe\n"
    "\n"
    "Rückgabewert: 0 erledigt, 1 nicht erledigt (Datei, Klassenserver,\n"
    "unbekannter Name oder keine Bestätigung), 2 falsche Angaben.\n";

// Maps the typed words to commands. ParseArguments compares the whole word and case matters; a new
// command needs a line here, a case in Run and a mention in HELP.
static const struct
{
    const char* word;
    CAdminCommand::Command command;
} COMMANDS[] = {{"auskunft", CAdminCommand::ACCESS},
                {"loeschen", CAdminCommand::DELETE_CHILD},
                {"klasse-loeschen", CAdminCommand::DELETE_CLASS},
                {"aufbewahrung", CAdminCommand::RETENTION}};

// Fills options from the command line, or returns false with a German sentence in error. The loop
// only collects; whether the options fit the command is checked after it, so options may stand
// before or after the command word. If an option is repeated, the last value counts.
bool CAdminCommand::ParseArguments(int argc, const char* const* argv, Options& options, std::string& error)
{
    std::string rawName;
    bool hasName = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h")
        {
            options.help = true;
            continue;
        }
        if (argument == "--ja")
        {
            options.yes = true;
            continue;
        }
        if (argument == "--local")
        {
            options.local = true;
            continue;
        }
        // Splits "--output=dir" at the first equals sign: equals is 8, so key is "--output" and
        // value is "dir". Later equals signs stay in the value. A word without the leading dashes
        // is not split.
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
        // The options that take a value differ only in where it goes, so one pointer lets them
        // share the handling below. Null means that the argument is none of these.
        std::string* target = key == "--output"          ? &options.output
                              : key == "--database"      ? &options.database
                              : key == "--einstellungen" ? &options.settings
                                                         : nullptr;
        if (target != nullptr)
        {
            // Takes the next argument as the value whatever it looks like and steps i past it, so
            // "--output --ja" names a folder "--ja" and does not set yes.
            if (!hasValue && i + 1 < argc)
            {
                value = argv[++i];
                hasValue = true;
            }
            // Catches both an option at the very end and an empty value such as "--output=". The
            // empty text must not get through, since an empty database or settings entry later
            // means the default.
            if (!hasValue || value.empty())
            {
                error = "Nach " + key + " fehlt " + (key == "--output" ? "der Ordner." : "der Dateiname.");
                return false;
            }
            *target = value;
            continue;
        }
        // Whatever still starts with a dash is unknown, "--ja=1" included, as the switches above
        // are compared as whole words. A name can therefore not begin with a dash.
        if (argument.compare(0, 1, "-") == 0)
        {
            error = "Unbekannte Angabe: " + argument + " (ombrelux-verwalten --help erklärt die Angaben)";
            return false;
        }
        // The first word that is not an option must be the command; only later ones can be the
        // name.
        if (options.command == NONE)
        {
            for (const auto& command : COMMANDS)
                if (argument == command.word)
                    options.command = command.command;
            if (options.command == NONE)
            {
                error = "Unbekannter Befehl: " + argument + " (ombrelux-verwalten --help erklärt die Befehle)";
                return false;
            }
            continue;
        }
        // Only these two commands take a name, and just one. A name with a blank has to be quoted
        // in the shell: Anna Lena as two words ends below with "Zu viele Angaben: Lena".
        if ((options.command == ACCESS || options.command == DELETE_CHILD) && !hasName)
        {
            rawName = argument;
            hasName = true;
            continue;
        }
        error = "Zu viele Angaben: " + argument;
        return false;
    }
    // Help needs neither command nor name, so the checks that follow are skipped. A wrong argument
    // in the loop is still reported, even next to --help.
    if (options.help)
        return true;
    if (options.command == NONE)
    {
        error = "Welcher Befehl? auskunft, loeschen, klasse-loeschen oder aufbewahrung "
                "(ombrelux-verwalten --help erklärt sie)";
        return false;
    }
    if ((options.command == ACCESS || options.command == DELETE_CHILD) && !hasName)
    {
        error = "Nach dem Befehl fehlt der Name des Kindes.";
        return false;
    }
    // Required here and refused elsewhere by the next check, so a folder given to a deleting
    // command is reported instead of silently ignored.
    if (options.command == ACCESS && options.output.empty())
    {
        error = "auskunft braucht --output ORDNER: dorthin kommen die Seite und die CSV-Dateien.";
        return false;
    }
    if (options.command != ACCESS && !options.output.empty())
    {
        error = "--output gehört zu auskunft.";
        return false;
    }
    // This command works on the server alone, so with --local nothing would be left for it to do.
    if (options.command == DELETE_CLASS && options.local)
    {
        error = "klasse-loeschen löscht auf dem Klassenserver; --local passt nicht dazu.";
        return false;
    }
    if (hasName)
    {
        // As the game stores it: what it would drop cannot be part of a
        // stored name, and "noname" only stands for a name typed empty.
        options.typedName = rawName;
        // typedName keeps the raw form so that Run can tell the user when the name searched for
        // differs from the one typed.
        options.name = SanitizeName(rawName);
        // A login name with '.', '-' or '_' is a child of a class whose
        // children have accounts of their own: the class server knows it
        // as it is (this machine's file has no such name).
        if (options.name != rawName && classmessage::IsAccountName(rawName))
        {
            // Taken as typed, and the return skips the two checks below, which are meant for names
            // in the form the game stores.
            options.name = rawName;
            return true;
        }
        // Typing "noname" itself is allowed, so rows stored under that name can be found. It is
        // refused only when it is what remained of some other input.
        if (options.name == "noname" && rawName != "noname")
        {
            error = "„" + rawName + "“ ist kein Name, wie Ombrelux ihn speichert (Buchstaben A-Z, Ziffern, "
                                    "Leerzeichen).";
            return false;
        }
        // A longer name could not match a row, because the game stores no name beyond this length;
        // the user learns the reason instead of reading that the child is unknown.
        if (options.name.size() > MAX_NAME_BYTES)
        {
            error = "„" + options.name + "“ ist länger als die " + std::to_string(MAX_NAME_BYTES) +
                    " Zeichen, die das Spiel von einem Namen speichert.";
            return false;
        }
    }
    return true;
}

namespace
{

// Messages carry text out of the file and the server: plain on a terminal.
void Say(std::ostream& stream, const std::string& message)
{
    stream << PlainTerminalText(message) << '\n';
}

// With --local the service file is not even looked at. If the service is configured, the server is
// part of the command, and failing to reach it is an error and not a reason to go on without it.
bool UseServer(const CAdminCommand::Options& options)
{
    return !options.local && CPgServiceFile::Configured(CPgServiceFile::TEACHER);
}

// An empty option means the game's own file; ParseArguments lets no empty value through, so empty
// can only mean "not given".
std::string Database(const CAdminCommand::Options& options)
{
    return options.database.empty() ? CReportCommand::DefaultDatabase() : options.database;
}

// Opens this machine's file; false (with the message said) when it is
// there and cannot be opened. missing: nobody played here.
bool OpenFile(const CAdminCommand::Options& options, bool write, CAdminFile& file, bool& missing, std::ostream& err)
{
    const std::string path = Database(options);
    const CAdminFile::OpenStatus status = file.Open(path, write);
    // A missing file is not a failure: the function returns true and the caller must look at
    // missing before it reads or deletes anything. That way a teacher can work on the server from
    // a machine where nobody has played.
    missing = status == CAdminFile::OPEN_MISSING;
    if (status != CAdminFile::OPEN_FAILED)
        return true;
    // Busy is told apart because trying again later helps there, whereas the other errors need the
    // reason that the file reports.
    if (file.Busy())
        Say(err, "Die Datei " + path + " wird gerade von einem anderen Programm benutzt; nach " +
                     std::to_string(CAdminFile::WAIT_MS / 1000) + " Sekunden aufgegeben. Nichts geändert.");
    else
        Say(err, "Kann die Datei " + path + " nicht öffnen: " + file.error + ". Nichts geändert.");
    return false;
}

// The text promises that the file is unchanged, so use it only after an operation that left it so.
// whatElse is appended after a full stop and must bring its own leading blank.
void SayFileFailed(const CAdminFile& file, const std::string& error, std::ostream& err, const std::string& whatElse)
{
    if (file.Busy())
        Say(err, "Die Datei " + file.Path() + " wird gerade von einem anderen Programm benutzt; nach " +
                     std::to_string(CAdminFile::WAIT_MS / 1000) + " Sekunden aufgegeben. In der Datei ist nichts "
                     "geändert." + whatElse);
    else
        Say(err, "Die Datei " + file.Path() + ": " + error + ". In der Datei ist nichts geändert." + whatElse);
}

// Here whatElse follows the error text directly, so it has to start with its own full stop, as in
// ". Nichts gelöscht.". The callers use it to say what was left undone.
bool ConnectServer(CClassAdmin& server, std::ostream& err, const std::string& whatElse)
{
    if (server.Connect())
        return true;
    Say(err, "Der Klassenserver (Dienst ombrelux-lehrer) ist nicht zu erreichen: " + server.error + whatElse);
    return false;
}

// Returns true only for --ja or a typed yes. The end of the input counts as no, so a script
// without --ja deletes nothing; the line break then ends the unanswered question.
bool Confirmed(const CAdminCommand::Options& options, const std::string& question, std::istream& in,
               std::ostream& out)
{
    if (options.yes)
        return true;
    out << question << " Zum Bestätigen „ja“ eingeben: " << std::flush;
    std::string answer;
    if (!std::getline(in, answer))
    {
        out << '\n';
        return false;
    }
    // Blanks and a carriage return at the end are dropped, so "ja" followed by either is accepted.
    // Other input, an empty line or a leading blank included, is a no.
    while (!answer.empty() && (answer.back() == ' ' || answer.back() == '\r'))
        answer.pop_back();
    return answer == "ja" || answer == "Ja" || answer == "JA";
}

// Has one count more than ServerCounts: the class service's copies are stored only in this
// machine's file.
std::string LocalCounts(const CChildRows::Counts& counts)
{
    return std::to_string(counts.games) + " Spiele, " + std::to_string(counts.outcomes) + " Aufgaben, " +
           std::to_string(counts.scores) + " Zeilen der Bestenliste, " + std::to_string(counts.classRows) +
           " Zeilen des Klassendienstes";
}

std::string ServerCounts(const CClassAdmin::ChildCounts& counts)
{
    return std::to_string(counts.games) + " Spiele, " + std::to_string(counts.outcomes) + " Aufgaben, " +
           std::to_string(counts.scores) + " Zeilen der Bestenliste";
}

// In UTC and labelled so, unlike the times on the access copy's page, which are local. A time that
// cannot be converted gives an empty text.
std::string UtcTime(long long seconds)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm day{};
    char text[64] = "";
    if (gmtime_r(&time, &day) != nullptr)
        std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S UTC", &day);
    return text;
}

std::string SettingsFile(const CAdminCommand::Options& options)
{
    return options.settings.empty() ? CRetentionSetting::DEFAULT_FILE : options.settings;
}

// For commands that delete: without a readable setting the period is unknown, so the command has
// to stop, and the message says that nothing was deleted. Access reads the setting itself because
// it can go on without it.
bool ReadMonths(const CAdminCommand::Options& options, int& months, std::ostream& err)
{
    std::string error;
    if (CRetentionSetting::Read(SettingsFile(options), months, error))
        return true;
    Say(err, error + ". Nichts gelöscht.");
    return false;
}

} // namespace

// Reads the file, then the server, and writes only when both have succeeded, so a copy that lacks
// one place is not handed out as complete. A name under which nothing is stored still gives a page
// that says so, and STATUS_OK.
int CAdminCommand::Access(const Options& options, std::ostream& out, std::ostream& err)
{
    // The setting is only told on the page: one this user cannot read
    // (/etc/ombrelux is the class service's) is said, not guessed.
    int months = 0;
    std::string settingError;
    if (!CRetentionSetting::Read(SettingsFile(options), months, settingError))
    {
        Say(err, settingError + "; die Auskunft nennt die Aufbewahrungsfrist dieses Rechners nicht.");
        // Read may have left something in months, so it is set back to 0, which the page
        // understands as "not readable".
        months = 0;
    }
    CAccessCopy copy(options.name, CalendarNow(), months);
    CAdminFile file;
    bool missing = false;
    if (!OpenFile(options, false, file, missing, err))
        return STATUS_FAILED;
    std::string error;
    // If nobody has played here, the copy has no lines for this machine and is built from the
    // server alone, if there is one.
    if (!missing && !copy.ReadLocal(file, error))
    {
        SayFileFailed(file, error, err, "");
        return STATUS_FAILED;
    }
    // The rows are copied by now, so the file need not stay open while the server is being asked.
    file.Close();
    if (UseServer(options))
    {
        CClassAdmin server(conninfo);
        if (!ConnectServer(server, err, ". Keine Auskunft geschrieben (--local: nur dieser Rechner)."))
            return STATUS_FAILED;
        if (!copy.ReadServer(server, error))
        {
            Say(err, "Der Klassenserver: " + error + ". Keine Auskunft geschrieben.");
            return STATUS_FAILED;
        }
    }
    if (!copy.Write(options.output, error))
    {
        Say(err, error);
        return STATUS_FAILED;
    }
    if (copy.Empty())
        Say(err, "Unter dem Namen „" + options.name + "“ ist nichts gespeichert" +
                     (missing ? " (auf diesem Rechner hat niemand gespielt)" : "") + "; die Auskunft sagt das.");
    Say(out, "Auskunft über „" + options.name + "“ in " + options.output + ": " + CAccessCopy::PAGE + " und " +
                 std::to_string(CAccessCopy::KINDS) + " CSV-Dateien (" +
                 std::to_string(copy.Rows(CAccessCopy::GAMES)) + " Spiele, " +
                 std::to_string(copy.Rows(CAccessCopy::OUTCOMES)) + " Aufgaben, " +
                 std::to_string(copy.Rows(CAccessCopy::SCORES)) + " Zeilen der Bestenliste, " +
                 std::to_string(copy.Rows(CAccessCopy::CLASS_ROWS)) + " Zeilen des Klassendienstes).");
    return STATUS_OK;
}

// Works in the order count, ask, delete. The file is opened for writing and the server connected
// before the question, so that an obstacle shows up before anything is deleted. A name stored in
// neither place is a failure here, unlike in Access.
int CAdminCommand::DeleteChild(const Options& options, std::istream& in, std::ostream& out, std::ostream& err)
{
    CAdminFile file;
    bool missing = false;
    if (!OpenFile(options, true, file, missing, err))
        return STATUS_FAILED;
    CChildRows rows(file);
    // Stays as constructed if the file is missing, and so does there without a server; the test
    // for any stored rows uses both either way.
    CChildRows::Counts here;
    if (!missing && !rows.Count(options.name, here))
    {
        SayFileFailed(file, rows.error, err, " Nichts gelöscht.");
        return STATUS_FAILED;
    }
    // Null means that the server takes no part; the steps below test the pointer instead of asking
    // UseServer again.
    std::unique_ptr<CClassAdmin> server;
    CClassAdmin::ChildCounts there;
    if (UseServer(options))
    {
        server = std::make_unique<CClassAdmin>(conninfo);
        if (!ConnectServer(*server, err, ". Nichts gelöscht (--local: nur auf diesem Rechner)."))
            return STATUS_FAILED;
        // The server is only counted so far, so a failure up to the confirmation leaves both
        // places as they were.
        if (!server->Count(options.name, there))
        {
            Say(err, "Der Klassenserver: " + server->error + ". Nichts gelöscht.");
            return STATUS_FAILED;
        }
    }
    if (!here.Any() && !there.Any())
    {
        Say(err, "Kein Kind mit dem Namen „" + options.name + "“ gespeichert (" +
                     (server ? "weder auf diesem Rechner noch auf dem Klassenserver" : "auf diesem Rechner") +
                     "). Nichts gelöscht.");
        return STATUS_FAILED;
    }
    // Shows what the question is about, place by place, before the user answers. With --ja it is
    // printed too, so the output still records what was found.
    Say(out, "Gespeichert unter „" + options.name + "“:");
    if (!missing)
        Say(out, "  dieser Rechner (" + file.Path() + "): " + LocalCounts(here));
    if (server)
        Say(out, "  Klassenserver (" + server->Where() + "): " + ServerCounts(there));
    if (!Confirmed(options, "Alles davon löschen?", in, out))
    {
        Say(err, "Nicht bestätigt. Nichts gelöscht.");
        return STATUS_FAILED;
    }
    // The server first: once its deletion is recorded, the class service
    // of this and every other machine takes the child out of its file too,
    // should this program stop before it does so itself.
    if (server)
    {
        CClassAdmin::ChildCounts removed;
        // Runs even if only this machine had rows. A failure returns before the local deletion, so
        // the file still holds the child and the command can be repeated.
        if (!server->DeleteChild(options.name, removed))
        {
            Say(err, "Der Klassenserver: " + server->error + ". Nichts gelöscht.");
            return STATUS_FAILED;
        }
        // Said before the local deletion starts, so the user knows what is done on the server even
        // if the next step fails.
        Say(out, "Gelöscht auf dem Klassenserver: " + ServerCounts(removed) +
                     ". Die anderen Rechner der Klasse löschen das Kind über ihren Klassendienst.");
    }
    if (!missing)
    {
        CChildRows::Counts removed;
        file.beforeCommit = beforeLocalCommit;
        // The counts come from the deletion itself and not from the earlier count, as rows may
        // have come or gone while the question was open.
        if (!rows.Delete(options.name, removed))
        {
            // By now the server may already have deleted the child, so the message must not claim
            // that nothing happened. Calling the command again works, because the rows left here
            // keep it from ending with "Kein Kind".
            SayFileFailed(file, rows.error, err,
                          server ? " Auf dem Klassenserver ist das Kind gelöscht; noch einmal aufrufen, um es "
                                   "auch hier zu löschen."
                                 : "");
            return STATUS_FAILED;
        }
        Say(out, "Gelöscht auf diesem Rechner: " + LocalCounts(removed) + ".");
    }
    return STATUS_OK;
}

// Deletes only on the server; this machine's file is not opened. The rows here go when the class
// service compares with the server next, as the closing message says.
int CAdminCommand::DeleteClass(const Options& options, std::istream& in, std::ostream& out, std::ostream& err)
{
    // ParseArguments has already refused --local for this command, so the only reason left is that
    // the teacher's service is not configured.
    if (!UseServer(options))
    {
        Say(err, "klasse-loeschen braucht die Anmeldung der Lehrkraft am Klassenserver (Dienst ombrelux-lehrer "
                 "in ~/.pg_service.conf). Nichts gelöscht.");
        return STATUS_FAILED;
    }
    CClassAdmin server(conninfo);
    if (!ConnectServer(server, err, ". Nichts gelöscht."))
        return STATUS_FAILED;
    // The question names the server, which is known only once connected; that is why connecting
    // comes before asking.
    if (!Confirmed(options, "Die ganze Klasse auf dem Klassenserver " + server.Where() + " löschen?", in, out))
    {
        Say(err, "Nicht bestätigt. Nichts gelöscht.");
        return STATUS_FAILED;
    }
    long long children = 0;
    long long games = 0;
    long long scores = 0;
    if (!server.DeleteClass(children, games, scores))
    {
        Say(err, "Der Klassenserver: " + server.error + ". Nichts gelöscht.");
        return STATUS_FAILED;
    }
    Say(out, "Die Klasse ist gelöscht: " + std::to_string(children) + " Kinder, " + std::to_string(games) +
                 " Spiele, " + std::to_string(scores) + " Zeilen der Bestenliste. Die Klassendienste der Rechner "
                 "löschen die Spiele bis jetzt und ihre Kopien beim nächsten Abgleich.");
    return STATUS_OK;
}

// Deletes without asking, so --ja changes nothing here. The two places are handled one after the
// other, each with its own period: this machine's comes from the settings file, the server's from
// the server.
int CAdminCommand::Retention(const Options& options, std::ostream& out, std::ostream& err)
{
    int months = 0;
    // Comes before the file is opened: without a valid period there is no cutoff, and nothing may
    // be deleted on a guess. The server's part is then left out as well.
    if (!ReadMonths(options, months, err))
        return STATUS_FAILED;
    // The moment that lies the given number of months before now; the local deletion is about
    // games that ended before it. With 18 months, a game that ended 17 months ago stays and one
    // that ended 19 months ago goes.
    const long long cutoff = CRetentionSetting::Cutoff(CalendarNow(), months);
    CAdminFile file;
    bool missing = false;
    if (!OpenFile(options, true, file, missing, err))
        return STATUS_FAILED;
    if (!missing)
    {
        CExpiredRows expired(file);
        CChildRows::Counts removed;
        if (!expired.Delete(cutoff, removed))
        {
            SayFileFailed(file, expired.error, err, " Nichts gelöscht.");
            return STATUS_FAILED;
        }
        Say(out, "Aufbewahrung " + std::to_string(months) + " Monate: auf diesem Rechner gelöscht, was vor " +
                     UtcTime(cutoff) + " endete: " + LocalCounts(removed) + ".");
    }
    // Reached only after the local part has succeeded or there was no file. If the server fails,
    // the command returns a failure although the local deletion stands, which is why the messages
    // say "Dort".
    if (UseServer(options))
    {
        CClassAdmin server(conninfo);
        // Filled by Expire, together with the period the server applied, so the message reports
        // the server's own months and not the local ones.
        CClassServer::Expired total;
        int serverMonths = 0;
        if (!ConnectServer(server, err, ". Dort nichts gelöscht."))
            return STATUS_FAILED;
        if (!server.Expire(total, serverMonths))
        {
            Say(err, "Der Klassenserver: " + server.error + ". Dort nichts weiter gelöscht.");
            return STATUS_FAILED;
        }
        Say(out, "Aufbewahrung " + std::to_string(serverMonths) + " Monate auf dem Klassenserver " + server.Where() +
                     ": " + std::to_string(total.games) + " Spiele, " + std::to_string(total.outcomes) +
                     " Aufgaben, " + std::to_string(total.scores) + " Zeilen der Bestenliste, " +
                     std::to_string(total.deletionRecords) + " Löschvermerke gelöscht.");
    }
    return STATUS_OK;
}

// Takes the streams as parameters instead of using the global ones, so a caller can supply the
// answers and collect the messages. Wrong arguments give STATUS_USAGE, which sets them apart from
// a command that was understood but not carried out.
int CAdminCommand::Run(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err)
{
    Options options;
    std::string error;
    if (!ParseArguments(argc, argv, options, error))
    {
        Say(err, error);
        return STATUS_USAGE;
    }
    // Help goes to out and not to err, since it was asked for, and nothing is opened or connected
    // for it.
    if (options.help)
    {
        out << HELP;
        return STATUS_OK;
    }
    // Shown before the command runs, so the user sees which name is meant before confirming a
    // deletion. Commands without a name leave typedName empty, and an account name was kept as
    // typed, so neither prints this.
    if (!options.typedName.empty() && options.typedName != options.name)
        Say(out, "Gesucht wird „" + options.name + "“: so speichert das Spiel den Namen „" + options.typedName + "“.");
    try
    {
        switch (options.command)
        {
        case ACCESS:
            return Access(options, out, err);
        case DELETE_CHILD:
            return DeleteChild(options, in, out, err);
        case DELETE_CLASS:
            return DeleteClass(options, in, out, err);
        case RETENTION:
            return Retention(options, out, err);
        // ParseArguments accepts a missing command only together with --help, which has returned
        // above. The case keeps the switch complete and would end in STATUS_FAILED.
        case NONE:
            break;
        }
    }
    catch (const std::bad_alloc&)
    {
        Say(err, "Zu wenig Speicher. Nichts geändert.");
    }
    return STATUS_FAILED;
}
