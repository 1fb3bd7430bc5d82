// SPDX-License-Identifier: GPL-3.0-or-later
#include "classroom/server/CServiceCommand.h"

#include <grp.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "classroom/server/CGameSocket.h"

#include "classroom/server/CClassService.h"
#include "platform/CPlatform.h"
#include "shell/PlainTerminalText.h"

// Turns the command line into settings for CClassService and runs it in one of three ways: a
// connection check, a single round, or rounds until the service ends. Run first checks the
// arguments and the configuration file, then sets the environment for libpq, finds the state
// folder and the socket, and only then builds the service. A step that fails prints a sentence to
// stderr and returns a status. Signals reach the service through one shared flag.
const char* const CServiceCommand::STATE_FOLDER = "/var/lib/ombrelux-klassendienst";

const char* const CServiceCommand::HELP =
    "Aufruf: ombrelux-klassendienst [--config DATEI] [--state ORDNER] [--socket PFAD]\n"
    "                               [--once | --check] [--poll-ms MS]\n"
    "\n"
    "Der Klassendienst von Ombrelux: nimmt die Spiele dieses Rechners über\n"
    "seinen Socket an (mit dem Konto, das sie spielt), schickt sie an den\n"
    "Klassenserver der Schule, gibt dem Spiel die besten drei der Klasse und\n"
    "den Verlauf eines Kindes für den Übungsmodus und führt die Löschungen der\n"
    "Lehrkräfte aus. Läuft als systemd-Dienst unter einem eigenen Benutzer;\n"
    "das Spiel selbst verbindet sich nie mit dem Server.\n"
    "\n"
    "  --config DATEI    die Zugangsdaten: eine libpq-Dienstdatei mit dem\n"
    "                    Abschnitt [ombrelux] (Vorgabe /etc/ombrelux/klassendienst.conf);\n"
    "                    nur für den Dienst lesbar\n"
    "  --state ORDNER    der eigene Stand des Dienstes: Kennung und Geheimnis\n"
    "                    dieses Rechners, was schon geschickt ist\n"
    "                    (Vorgabe $STATE_DIRECTORY oder /var/lib/ombrelux-klassendienst)\n"
    "  --socket PFAD     legt den Socket selbst an (Vorgabe: der Socket, den\n"
    "                    systemd übergibt, ombrelux-klassendienst.socket)\n"
    "  --once            eine Runde, dann Ende\n"
    "  --check           nur verbinden und den Rechner anmelden\n"
    "  --poll-ms MS      so oft wird ohne neues Spiel nachgesehen (Vorgabe 1000)\n"
    "  --help            diese Hilfe\n"
    "\n"
    "Rückgabewert: 0 gut, 1 Konfiguration, Stand oder Server nicht nutzbar,\n"
    "2 falsche Angaben.\n";

// A signal handler gets no object to work on, so the flag lives at file level; Run hands its
// address to the service.
static std::atomic<bool> stopRequested{false};

// Does no more than set the flag, because very little is allowed inside a signal handler.
static void OnSignal(int)
{
    stopRequested = true;
}

// Messages can quote arguments, paths and errors from elsewhere, so each passes through
// PlainTerminalText before it reaches the terminal.
static void PrintError(const std::string& message)
{
    std::fprintf(stderr, "%s\n", PlainTerminalText(message).c_str());
}

// Fills options while it reads, so after false they may be half set and must not be used. A
// repeated option takes the later value. An option without its value, or with an empty one, ends
// in the same error as an unknown one, and --help does not excuse a wrong argument after it.
bool CServiceCommand::ParseArguments(int argc, const char* const* argv, Options& options, std::string& error)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h")
            options.help = true;
        else if (argument == "--once")
            options.once = true;
        else if (argument == "--check")
            options.check = true;
        else if ((argument == "--config" || argument == "--state" || argument == "--socket" ||
                  argument == "--poll-ms") &&
                 i + 1 < argc && argv[i + 1][0] != '\0')
        {
            // Moves past the value so that the loop does not read it as an option. The value is
            // taken as it stands: "--config --once" names a file called --once.
            const std::string value = argv[++i];
            if (argument == "--config")
                options.config = value;
            else if (argument == "--state")
                options.state = value;
            else if (argument == "--socket")
                options.socket = value;
            else
            {
                char* end = nullptr;
                const long ms = std::strtol(value.c_str(), &end, 10);
                // Text without digits leaves end at the start, "12x" leaves it at the x, and both
                // are refused. A number too large for long is clamped by strtol and then fails the
                // upper bound. What passes fits into an int.
                if (end == value.c_str() || *end != '\0' || ms < 10 || ms > 3600000)
                {
                    error = "--poll-ms braucht eine Zahl von 10 bis 3600000, nicht " + value;
                    return false;
                }
                options.pollMs = static_cast<int>(ms);
            }
        }
        else
        {
            error = "Unbekannte oder unvollständige Angabe: " + argument +
                    " (ombrelux-klassendienst --help erklärt die Angaben)";
            return false;
        }
    }
    // Checked after the loop, so the order of the two options does not matter.
    if (options.once && options.check)
    {
        error = "--once und --check gehen nicht zusammen";
        return false;
    }
    return true;
}

bool CServiceCommand::CheckConfig(const std::string& path, std::string& error)
{
    struct stat info;
    // lstat looks at the path itself, so a symbolic link is seen as a link and refused by the next
    // check, whatever it points to.
    if (lstat(path.c_str(), &info) != 0)
    {
        error = "Der Klassendienst ist nicht eingerichtet: " + path + " fehlt (" + std::strerror(errno) + ")";
        return false;
    }
    if (!S_ISREG(info.st_mode))
    {
        error = path + " ist keine gewöhnliche Datei";
        return false;
    }
    // The password stands in it: others may neither read nor write it, and
    // the group only when it is not the players' group.
    const group* games = getgrnam("games");
    // Without a group named games there is no players' group, and only the general mode rules
    // below apply.
    const bool playersGroup = games != nullptr && info.st_gid == games->gr_gid;
    // Mode 0640 passes with the service's own group and fails with the group games. 0660 fails
    // with either, since no group may write, and 0644 fails because others may read.
    if ((info.st_mode & (S_IROTH | S_IWOTH)) != 0 || (playersGroup && (info.st_mode & (S_IRGRP | S_IWGRP)) != 0) ||
        (info.st_mode & S_IWGRP) != 0)
    {
        error = path + " ist für andere lesbar oder schreibbar; die Zugangsdaten darf nur der Klassendienst lesen"
                       " (chmod 640, Gruppe des Dienstes)";
        return false;
    }
    return true;
}

int CServiceCommand::Run(int argc, const char* const* argv)
{
    Options options;
    std::string error;
    if (!ParseArguments(argc, argv, options, error))
    {
        PrintError(error);
        return STATUS_USAGE;
    }
    // Comes before the configuration check, so the help also works on a machine that is not set
    // up.
    if (options.help)
    {
        std::fputs(HELP, stdout);
        return STATUS_OK;
    }
    if (!CheckConfig(options.config, error))
    {
        PrintError(error);
        return STATUS_FAILED;
    }
    // libpq reads the service from this file and from nowhere a player
    // could write.
    setenv("PGSERVICEFILE", options.config.c_str(), 1);
    // libpq also looks for a pg_service.conf in this folder when the named file lacks the service;
    // a folder that does not exist offers none. Both variables are set before the service is
    // built, because changing the environment while other threads read it is a data race.
    setenv("PGSYSCONFDIR", "/nonexistent", 1);

    CClassService::Settings settings;
    settings.pollMs = options.pollMs;
    settings.stateFolder = options.state;
    if (settings.stateFolder.empty())
    {
        // systemd names the folder it made; the first of several counts.
        const char* made = std::getenv("STATE_DIRECTORY");
        // An unset and an empty variable both lead to the built-in folder.
        settings.stateFolder = made != nullptr && made[0] != '\0' ? std::string(made) : STATE_FOLDER;
        // "/var/lib/a:/var/lib/b" is cut to "/var/lib/a". A folder given with --state does not
        // come through here and may contain a colon.
        const std::size_t colon = settings.stateFolder.find(':');
        if (colon != std::string::npos)
            settings.stateFolder.resize(colon);
    }

    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    // Writing to a peer that has closed its end then returns an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    struct stat folder;
    if (stat(settings.stateFolder.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
    {
        PrintError("Der eigene Ordner des Klassendienstes " + settings.stateFolder + " fehlt (" +
                   std::strerror(errno) + "); das Paket legt ihn an, sonst: sudo systemd-tmpfiles --create");
        return STATUS_FAILED;
    }
    // The games come over the socket systemd made, or one made here.
    if (!options.check && !options.once)
    {
        // FromSystemd gives -1 when nothing was handed over; then a path must have been named.
        // --check and --once take no games in, so they need neither.
        settings.listening = CGameSocket::FromSystemd();
        settings.socketPath = options.socket;
        if (settings.listening < 0 && options.socket.empty())
        {
            PrintError("Kein Socket: systemd startet den Dienst mit ombrelux-klassendienst.socket, sonst nennt"
                       " --socket PFAD einen");
            return STATUS_FAILED;
        }
    }
    CClassService service(settings, &stopRequested);
    if (!service.Start())
    {
        PrintError(service.error);
        return STATUS_FAILED;
    }
    if (options.check)
    {
        if (!service.Check())
        {
            PrintError("Klassenserver nicht erreichbar: " + service.error);
            return STATUS_FAILED;
        }
        std::printf("Klassenserver erreichbar, dieser Rechner ist angemeldet.\n");
        return STATUS_OK;
    }
    if (options.once)
    {
        const bool done = service.Round();
        const CClassService::Counts& counts = service.counts;
        // Printed after a failed round too, since it may have done part of its work. Deferred and
        // held games appear as one number: 2 and 3 read as 5.
        std::printf("Spiele %lld, abgelehnt %lld, zurückgestellt %lld, Löschungen %lld, Verläufe %lld\n",
                    counts.gamesSent, counts.refused, counts.deferred + counts.held, counts.deletions,
                    counts.histories);
        if (!done)
            PrintError(service.error.empty() ? "Klassenserver nicht erreichbar" : service.error);
        return done ? STATUS_OK : STATUS_FAILED;
    }
    return service.Run();
}
