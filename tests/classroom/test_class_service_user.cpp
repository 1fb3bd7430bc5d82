// SPDX-License-Identifier: GPL-3.0-or-later
// The class service as it runs on a school machine: the real program as a
// user of its own in the group games, its credentials and its own state
// readable by it alone. A player of the group games reads neither, and
// the score file they share holds no secret. (As root only: the user ids
// are throwaway ones.)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "ClassroomSupport.h"
#include "TestSupport.h"

using namespace classroom;

namespace
{

const uid_t SERVICE_USER = 64201;
const uid_t PLAYER = 64202;
const long long DAY = 1796774400;

gid_t Games()
{
    const group* games = getgrnam("games");
    return games != nullptr ? games->gr_gid : 60;
}

// Runs check as uid (with its own group and the group games) in a child
// process; true when it returned true.
bool As(uid_t uid, const std::function<bool()>& check)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        const gid_t groups[] = {Games()};
        if (setgroups(1, groups) != 0 || setgid(uid) != 0 || setuid(uid) != 0)
            _exit(2);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool CanOpen(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd >= 0)
        close(fd);
    return fd >= 0;
}

} // namespace

TEST(ClassServiceUser, RunsAsItsOwnUserAndNoPlayerReadsItsCredentials)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the service and a player as users of their own";
    const std::string dir = TempDir();
    // The machine as the package sets it up: the program, /etc/ombrelux,
    // the state folder, the score folder of the group games.
    const std::string program = dir + "/ombrelux-klassendienst";
    ASSERT_EQ(0, std::system(("cp '" + ServiceProgram() + "' '" + program + "'").c_str()));
    const std::string etc = dir + "/etc";
    const std::string score = dir + "/score";
    const std::string database = score + "/scores.db";
    const std::string state = database + ".dienst";
    ASSERT_EQ(0, mkdir(etc.c_str(), 0750));
    ASSERT_EQ(0, chown(etc.c_str(), 0, SERVICE_USER));
    ASSERT_EQ(0, mkdir(score.c_str(), 0775));
    ASSERT_EQ(0, chown(score.c_str(), 0, Games()));
    ASSERT_EQ(0, chmod(score.c_str(), 02775));
    const std::string config = etc + "/klassendienst.conf";
    WriteServiceConfig(config, "rechner_a", "Rechner-A-7x8");
    ASSERT_EQ(0, chown(config.c_str(), 0, SERVICE_USER));
    ASSERT_EQ(0, chmod(config.c_str(), 0640));
    const std::string pia = Unique("Pia");
    {
        // The game's score file, and the game handed to the service.
        LocalFile file(database);
        file.AddGame(pia, DAY, {"7x8", "6x6!"});
    }
    ASSERT_EQ(0, chown(database.c_str(), 0, Games()));
    ASSERT_EQ(0, chmod(database.c_str(), 0664));
    ASSERT_EQ(0, std::system(("chown -R " + std::to_string(SERVICE_USER) + ":" + std::to_string(SERVICE_USER) +
                              " '" + state + "' && chmod 700 '" + state + "'")
                                 .c_str()));

    const pid_t service = StartProgram({program, "--config", config, "--state", state, "--once"}, dir + "/log",
                                       SERVICE_USER, SERVICE_USER);
    ASSERT_EQ(0, WaitProgram(service)) << test::ReadFile(dir + "/log");
    EXPECT_EQ(1, AdminCount("select count(*) from games where name = '" + pia + "'"));
    EXPECT_EQ("rechner_a", AdminValue("select anmeldung from games where name = '" + pia + "'"));

    // What a player of the group games can read: the score file, nothing
    // of the service's.
    const std::string stateFile = state + "/klassendienst.db";
    struct Path
    {
        std::string path;
        bool readable;
    };
    const Path paths[] = {{config, false}, {stateFile, false}, {state + "/received.db", false}, {database, true}};
    for (const Path& path : paths)
        EXPECT_EQ(path.readable, As(PLAYER, [&] { return CanOpen(path.path); })) << path.path;
    EXPECT_TRUE(As(SERVICE_USER, [&] { return CanOpen(config) && CanOpen(stateFile); }));
    // The score file they share holds neither the password nor the
    // machine's secret.
    const std::string shared = test::ReadFile(database);
    EXPECT_EQ(std::string::npos, shared.find("Rechner-A-7x8"));
    const std::string secret = AdminValue("select encode(geheimnis, 'hex') from rechner r join games g"
                                          " on g.machine = r.id where g.name = '" + pia + "'");
    ASSERT_FALSE(secret.empty());
    const std::string ownState = test::ReadFile(stateFile) + test::ReadFile(stateFile + "-wal");
    std::string machine = AdminValue("select machine from games where name = '" + pia + "'");
    EXPECT_NE(std::string::npos, ownState.find(machine)) << "the id is the service's own";
    EXPECT_EQ(std::string::npos, shared.find(machine)) << "no machine id in the shared file";
}

TEST(ClassServiceUser, RefusesCredentialsOthersCouldRead)
{
    const std::string dir = TempDir();
    const std::string config = dir + "/klassendienst.conf";
    WriteServiceConfig(config, "rechner_a", "Rechner-A-7x8");
    struct Case
    {
        const char* what;
        mode_t mode;
        bool games; // the file's group is games
        int status;
    };
    const Case cases[] = {
        {"readable by everyone", 0644, false, 1},
        {"writable by the group", 0660, false, 1},
        {"readable by the players' group", 0640, true, 1},
        {"the service's alone", 0600, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0, chmod(config.c_str(), c.mode));
        if (geteuid() == 0)
            ASSERT_EQ(0, chown(config.c_str(), 0, c.games ? Games() : 0));
        else if (c.games)
            continue;
        const pid_t pid = StartProgram({ServiceProgram(), "--config", config, "--state", TempDir(), "--check"},
                                       dir + "/log");
        EXPECT_EQ(c.status, WaitProgram(pid)) << test::ReadFile(dir + "/log");
        if (c.status != 0)
        {
            EXPECT_NE(std::string::npos, test::ReadFile(dir + "/log").find("nur der Klassendienst"))
                << test::ReadFile(dir + "/log");
        }
    }
    // Missing, it says so: the service is not set up.
    const pid_t pid = StartProgram({ServiceProgram(), "--config", dir + "/missing.conf", "--check"}, dir + "/log");
    EXPECT_EQ(1, WaitProgram(pid));
    EXPECT_NE(std::string::npos, test::ReadFile(dir + "/log").find("nicht eingerichtet"));

    // Each refusal names its cause: a missing state folder, a run without
    // the socket systemd hands over.
    ASSERT_EQ(0, chmod(config.c_str(), 0600));
    if (geteuid() == 0)
    {
        ASSERT_EQ(0, chown(config.c_str(), 0, 0));
    }
    const struct
    {
        std::vector<std::string> args;
        const char* said;
    } refusals[] = {
        {{"--state", dir + "/no-such-folder", "--check"}, "no-such-folder fehlt"},
        {{"--state", TempDir()}, "Kein Socket"},
    };
    for (const auto& refusal : refusals)
    {
        std::vector<std::string> run = {ServiceProgram(), "--config", config};
        run.insert(run.end(), refusal.args.begin(), refusal.args.end());
        const pid_t refused = StartProgram(run, dir + "/log");
        EXPECT_EQ(1, WaitProgram(refused));
        const std::string said = test::ReadFile(dir + "/log");
        EXPECT_NE(std::string::npos, said.find(refusal.said)) << said;
        EXPECT_EQ(std::string::npos, said.find("not an error")) << said;
    }
}
