// SPDX-License-Identifier: GPL-3.0-or-later
// ombrelux_report_bench [--quick] [--class SERVICE]: how long the Lernstand
// report takes for a whole class over a school year. It writes a made-up
// record of 30 children and 50,000 outcomes into a temporary folder, then
// times each step of making the page (reading, judging the facts, the class
// part and the weekly progress, building the HTML, writing the file) and the
// worksheets of the class in this process, and the real ombrelux-report
// beside this program from start to end, for the page and for the
// worksheets. Every figure is the median of several runs; nothing is judged.
//
// With --class SERVICE (a libpq service with a machine's login to an empty
// class database made with class-server.sql, never a school's real one) the
// same school year is split into 30 score files, one per child as if each
// had played on a machine of its own, and each file's backlog is sent by the
// class service; then the times of a service round that brings the class's
// best three, of one child's history for practice mode, and of the
// teacher's class page (--teacher SERVICE, the teacher's login, by default
// ombrelux-lehrer).
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "classroom/ClassMessage.h"
#include "classroom/server/CClassService.h"
#include "classroom/server/CReceivedGames.h"
#include "classroom/server/CServiceState.h"
#include "classroom/server/ReadClassRecord.h"
#include "report/CReportCommand.h"
#include "report/CClassOverview.h"
#include "report/CReportPage.h"
#include "report/CWeeklyProgress.h"
#include "scores/CLearningRecordReader.h"
#include "scores/CSampleRecord.h"

extern char** environ;

namespace
{

long long ClockNs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct Times
{
    std::vector<double> cpuMs;
    std::vector<double> wallMs;
};

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

void Measure(Times& times, const std::function<void()>& step)
{
    const long long cpu = ClockNs(CLOCK_PROCESS_CPUTIME_ID);
    const long long wall = ClockNs(CLOCK_MONOTONIC);
    step();
    times.wallMs.push_back((ClockNs(CLOCK_MONOTONIC) - wall) / 1e6);
    times.cpuMs.push_back((ClockNs(CLOCK_PROCESS_CPUTIME_ID) - cpu) / 1e6);
}

long long FileSize(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// The folder of this program, where the build puts ombrelux-report too.
std::string OwnFolder()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return ".";
    path[length] = '\0';
    std::string folder = path;
    return folder.substr(0, folder.rfind('/'));
}

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "ombrelux_report_bench: %s\n", what.c_str());
    std::exit(1);
}

// Splits the school year of db into one machine per child below folder:
// each child's games handed to that machine's class service as the game
// hands them over its socket (the child's account, the game with each
// struck apple's points). Returns the services' state folders.
std::vector<std::string> SplitByChild(const std::string& db, const std::string& folder)
{
    CLearningRecordReader reader;
    std::vector<RecordedOutcome> rows;
    if (reader.Open(db) != CLearningRecordReader::READ_OK ||
        reader.ReadOutcomes(rows) != CLearningRecordReader::READ_OK)
        Fail(reader.error);
    std::vector<std::string> folders;
    std::size_t at = 0;
    while (at < rows.size())
    {
        const std::string name = rows[at].name;
        std::string account;
        for (char c : name)
            account += c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string machine = folder + "/machine" + std::to_string(folders.size() + 1) + ".dienst";
        mkdir(machine.c_str(), 0700);
        CReceivedGames received;
        if (!received.Open(machine))
            Fail("cannot make " + machine + ": " + received.error);
        while (at < rows.size() && rows[at].name == name)
        {
            GameRecord game;
            game.name = name;
            game.started = rows[at].gameStarted;
            game.ended = game.started + 600;
            game.ending = "gameover";
            const long long id = rows[at].game;
            for (; at < rows.size() && rows[at].game == id; ++at)
            {
                TaskOutcome task = rows[at].task;
                if (task.kind == OUTCOME_ANSWERED)
                {
                    task.points = 300;
                    game.score += 300;
                    if (task.ownSeconds >= 0.0f && task.ownSeconds < classmessage::MIN_OWN_SECONDS)
                        task.ownSeconds = -1.0f;
                }
                game.outcomes.push_back(task);
            }
            if (received.Store(account, name, classmessage::GameRequest(game), game, false, game.ended) !=
                CReceivedGames::STORE_NEW)
                Fail("cannot keep a game in " + machine + ": " + received.error);
        }
        folders.push_back(machine);
    }
    return folders;
}

// The class service of one machine, with its own state folder.
CClassService::Settings ServiceOf(const std::string& folder, const std::string& conninfo)
{
    CClassService::Settings settings;
    settings.conninfo = conninfo;
    settings.stateFolder = folder;
    return settings;
}

// Sends every machine's backlog with its class service, one machine after
// the other; the games sent.
long long SendAll(const std::vector<std::string>& folders, const std::string& conninfo)
{
    long long games = 0;
    for (const std::string& folder : folders)
    {
        CClassService service(ServiceOf(folder, conninfo), nullptr);
        if (!service.Start() || !service.Round())
            Fail("the class service failed for " + folder + ": " + service.error);
        games += service.counts.gamesSent;
    }
    return games;
}

// Runs ombrelux-report beside this program with arguments and adds the
// clock time from its start to its end to times.
void RunReport(Times& times, const std::vector<std::string>& arguments)
{
    const std::string exe = OwnFolder() + "/ombrelux-report";
    std::vector<char*> argv = {const_cast<char*>(exe.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const long long started = ClockNs(CLOCK_MONOTONIC);
    pid_t child = 0;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0 ||
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) != 0)
        Fail("cannot prepare the start of " + exe);
    const int spawned = posix_spawn(&child, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        Fail("cannot start " + exe + ": " + std::strerror(spawned));
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail(exe + " failed");
    times.wallMs.push_back((ClockNs(CLOCK_MONOTONIC) - started) / 1e6);
    times.cpuMs.push_back(0.0);
}

} // namespace

int main(int argc, char** argv)
{
    bool quick = false;
    std::string classService;
    std::string teacherService = "ombrelux-lehrer";
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--class") == 0 && i + 1 < argc)
            classService = argv[++i];
        else if (std::strcmp(argv[i], "--teacher") == 0 && i + 1 < argc)
            teacherService = argv[++i];
        else
        {
            std::fprintf(stderr, "usage: %s [--quick] [--class SERVICE [--teacher SERVICE]]\n", argv[0]);
            return 2;
        }
    }
    const int runs = quick ? 3 : 9;

    char folderTemplate[] = "/tmp/ombrelux-report-bench.XXXXXX";
    if (mkdtemp(folderTemplate) == nullptr)
        Fail(std::string("no temporary folder: ") + std::strerror(errno));
    const std::string folder = folderTemplate;
    const std::string db = folder + "/scores.db";
    const std::string page = folder + "/lernstand.html";
    const std::string sheetsPage = folder + "/arbeitsblaetter.html";

    CSampleRecord sample; // 30 children, 50,000 outcomes, 190 school days
    // The class server takes no game from the future: a school year that
    // ended a few weeks ago.
    if (!classService.empty())
        sample.firstDay = (static_cast<long long>(std::time(nullptr)) / 86400 - 290) * 86400;
    std::string error;
    if (!sample.Write(db, error))
        Fail(error);

    Times read, judge, classPart, build, write, whole, program, worksheets, worksheetsProgram;
    std::size_t pageBytes = 0;
    std::size_t rowsRead = 0;
    for (int run = 0; run < runs; ++run)
    {
        std::vector<RecordedOutcome> rows;
        std::map<std::string, std::vector<int>> best;
        std::vector<ChildRecord> children;
        std::string html;
        Measure(read, [&] {
            CLearningRecordReader reader;
            if (reader.Open(db) != CLearningRecordReader::READ_OK ||
                reader.ReadOutcomes(rows) != CLearningRecordReader::READ_OK)
                Fail(reader.error);
            std::vector<std::string> names;
            for (const RecordedOutcome& row : rows)
                if (names.empty() || names.back() != row.name)
                    names.push_back(row.name);
            if (reader.ReadBestScores(names, 5, best) != CLearningRecordReader::READ_OK)
                Fail(reader.error);
        });
        rowsRead = rows.size();
        Measure(judge, [&] { children = GroupByChild(rows, std::time(nullptr)); });
        // What the class part counts (the page's build below does it again).
        Measure(classPart, [&] {
            const CClassOverview overview(children);
            const CWeeklyProgress weekly(children, static_cast<long long>(std::time(nullptr)));
            if (overview.Children() != children.size() || weekly.Weeks().empty())
                Fail("no class to count");
        });
        Measure(build, [&] { html = CReportPage(std::time(nullptr), db).Build(children); });
        Measure(write, [&] {
            if (!CReportCommand::WritePage(page, html, error))
                Fail(error);
        });
        pageBytes = html.size();

        // The whole of it as the program does it, in this process.
        Measure(whole, [&] {
            if (CReportCommand::MakePage(db, "", std::time(nullptr), html, error) != CReportCommand::STATUS_OK ||
                !CReportCommand::WritePage(page, html, error))
                Fail(error);
        });

        // The worksheets of the whole class, from the children read.
        Measure(worksheets, [&] {
            const std::string sheets = CReportCommand::BuildWorksheets(children, "", std::time(nullptr), false);
            if (!CReportCommand::WritePage(sheetsPage, sheets, error))
                Fail(error);
        });

        // The real program, from its start to its end (only the clock: its
        // processor time is not this process's).
        RunReport(program, {"--database", db, "--output", page});
        RunReport(worksheetsProgram, {"--database", db, "--arbeitsblaetter", sheetsPage});
    }

    std::printf("Lernstand report: %d children, %zu outcomes over %d school days\n", sample.children, rowsRead,
                sample.schoolDays);
    std::printf("database %.1f MB, page %.1f MB; median of %d runs\n\n", FileSize(db) / 1e6, pageBytes / 1e6, runs);
    std::printf("%-34s %9s %9s\n", "step", "cpu ms", "wall ms");
    const struct
    {
        const char* name;
        const Times* times;
    } lines[] = {
        {"read the record (read-only)", &read},
        {"judge every fact", &judge},
        {"class part and weekly progress", &classPart},
        {"build the page (all of it)", &build},
        {"write the file", &write},
        {"whole page, in process", &whole},
        {"worksheets of the class", &worksheets},
    };
    for (const auto& line : lines)
        std::printf("%-34s %9.1f %9.1f\n", line.name, Median(line.times->cpuMs), Median(line.times->wallMs));
    std::printf("%-34s %9s %9.1f\n", "ombrelux-report, own process", "-", Median(program.wallMs));
    std::printf("%-34s %9s %9.1f\n", "  --arbeitsblaetter, own process", "-", Median(worksheetsProgram.wallMs));

    if (!classService.empty())
    {
        const std::string conninfo = "service=" + classService;
        std::vector<std::string> files;
        Times split, send, best, history, classPage, classSheets;
        Measure(split, [&] { files = SplitByChild(db, folder); });
        long long games = 0;
        Measure(send, [&] { games = SendAll(files, conninfo); });

        // A machine whose games are all on the server: a round that brings
        // the class's best three (as every minute), and one child's history
        // as the service asks the server for it.
        CClassService::Settings settings = ServiceOf(files.front(), conninfo);
        settings.refreshMs = 0;
        CClassService service(settings, nullptr);
        if (!service.Start())
            Fail(service.error);
        std::size_t historyRows = 0;
        std::string busiest;
        std::size_t busiestRows = 0;
        {
            std::map<std::string, std::size_t> perChild;
            CLearningRecordReader reader;
            std::vector<RecordedOutcome> rows;
            if (reader.Open(db) != CLearningRecordReader::READ_OK ||
                reader.ReadOutcomes(rows) != CLearningRecordReader::READ_OK)
                Fail(reader.error);
            for (const RecordedOutcome& row : rows)
                ++perChild[row.name];
            for (const auto& child : perChild)
                if (child.second > busiestRows)
                {
                    busiest = child.first;
                    busiestRows = child.second;
                }
        }
        for (int run = 0; run < runs; ++run)
        {
            Measure(best, [&] {
                if (!service.Round() || !service.counts.bestWritten)
                    Fail("the class's best three did not come: " + service.error);
            });
            // The busiest child's history (its account), as the service
            // asks for it when practice mode wants it.
            std::string account;
            for (char c : busiest)
                account += c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            ServerHistory rows;
            Measure(history, [&] {
                CClassServer server(conninfo, "ombrelux_report_bench", 5000);
                MachineIdentity me;
                CServiceState state;
                std::string status;
                std::string classId;
                if (!state.Open(files.front()) || !state.Identity(me) || !server.Connect(5000) ||
                    !server.Register(me, status, classId, 5000) || !server.ReadHistory(me, account, rows, 5000))
                    Fail("the history did not come: " + server.error + state.error);
            });
            historyRows = rows.rows.size();
        }
        // The class from the server with the teacher's login, plus this
        // machine's file (the teacher's machine, where nobody played), as the
        // report reads it.
        const std::string teacherFile = folder + "/lehrer.db";
        {
            CSampleRecord none;
            none.children = 0;
            if (!none.Write(teacherFile, error))
                Fail(error);
        }
        const auto readClass = [&] {
            CLearningRecordReader reader;
            if (reader.Open(teacherFile) != CLearningRecordReader::READ_OK)
                Fail(reader.error);
            std::vector<RecordedOutcome> rows;
            std::map<std::string, std::vector<int>> bestScores;
            std::size_t leftOut = 0;
            if (!ReadClassRecord(reader.Connection(), "", 5, rows, bestScores, leftOut, error,
                                 "service=" + teacherService))
                Fail("class server: " + error);
            std::vector<ChildRecord> children = GroupByChild(rows, std::time(nullptr));
            for (ChildRecord& child : children)
                child.bestScores = bestScores[child.name];
            return children;
        };
        std::size_t classChildren = 0;
        for (int run = 0; run < runs; ++run)
        {
            Measure(classPage, [&] {
                const std::vector<ChildRecord> children = readClass();
                classChildren = children.size();
                const std::string html = CReportPage(std::time(nullptr), teacherFile).Build(children);
                if (!CReportCommand::WritePage(page, html, error))
                    Fail(error);
            });
            // The worksheets of the class from the server.
            Measure(classSheets, [&] {
                const std::string sheets =
                    CReportCommand::BuildWorksheets(readClass(), "", std::time(nullptr), false);
                if (!CReportCommand::WritePage(sheetsPage, sheets, error))
                    Fail(error);
            });
        }
        std::printf("\nClass server (%s, teacher %s): %zu machines, %lld games sent\n", classService.c_str(),
                    teacherService.c_str(), files.size(), games);
        std::printf("%-34s %9s %9s\n", "step", "cpu ms", "wall ms");
        std::printf("%-34s %9.1f %9.1f\n", "hand to 30 machines' services", Median(split.cpuMs), Median(split.wallMs));
        std::printf("%-34s %9.1f %9.1f\n", "send all 30 (class service)", Median(send.cpuMs), Median(send.wallMs));
        std::printf("%-34s %9.1f %9.1f  (median of %d)\n", "round with the best three", Median(best.cpuMs),
                    Median(best.wallMs), runs);
        std::printf("%-34s %9.1f %9.1f  (%s, %zu outcomes, median of %d)\n", "one child's history", Median(history.cpuMs),
                    Median(history.wallMs), busiest.c_str(), historyRows, runs);
        std::printf("%-34s %9.1f %9.1f  (%zu children, median of %d)\n", "class page (teacher's login)",
                    Median(classPage.cpuMs), Median(classPage.wallMs), classChildren, runs);
        std::printf("%-34s %9.1f %9.1f  (median of %d)\n", "worksheets from the server", Median(classSheets.cpuMs),
                    Median(classSheets.wallMs), runs);
        for (const std::string& machine : files)
            if (std::system(("rm -rf '" + machine + "'").c_str()) != 0)
                std::fprintf(stderr, "could not remove %s\n", machine.c_str());
        std::remove(teacherFile.c_str());
    }

    std::remove(page.c_str());
    std::remove(sheetsPage.c_str());
    std::remove(db.c_str());
    rmdir(folder.c_str());
    return 0;
}
