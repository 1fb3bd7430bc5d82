// SPDX-License-Identifier: GPL-3.0-or-later
// ombrelux-report run as a child process: its help, its answers to wrong
// arguments and to a missing database, --output and --name, and the default
// way of writing into the cache folder and handing the page to xdg-open
// (a stand-in that notes what it was given, started by the tests' build of
// the program in place of /usr/bin/xdg-open).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "RecordFixture.h"
#include "ReportFixture.h"
#include "TestSupport.h"
#include "report/CReportCommand.h"

namespace
{

std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct ReportRun
{
    int status;
    std::string out;
    std::string err;
};

class ReportCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = test::MakeTempDir();
        db = dir + "/scores.db";
        fakeBin = dir + "/bin";
        ASSERT_EQ(0, mkdir(fakeBin.c_str(), 0755));
    }
    void TearDown() override { test::RemoveTree(dir); }

    // A stand-in for xdg-open that writes its arguments, one a line, to
    // opened.txt and ends with status.
    void FakeXdgOpen(int status)
    {
        const std::string script = fakeBin + "/xdg-open";
        test::WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + Quote(dir + "/opened.txt") +
                                    "\nprintf '%s\\n' \"${LANGUAGE-unset}\" > " + Quote(dir + "/language.txt") +
                                    "\nexit " + std::to_string(status) + "\n");
        ASSERT_EQ(0, chmod(script.c_str(), 0755));
        opener = script;
    }

    // Runs the program with arguments (already quoted) and extra environment
    // settings ("NAME=value ..."), HOME pointing into the test's folder and
    // no language asked for by the environment.
    ReportRun Run(const std::string& arguments, const std::string& environment = "", const std::string& asUser = "")
    {
        const std::string outFile = dir + "/.out";
        const std::string errFile = dir + "/.err";
        const std::string program = opener.empty() ? OMBRELUX_REPORT_EXE : OMBRELUX_REPORT_WITH_OPENER_EXE;
        const std::string command = "env -u XDG_CACHE_HOME -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG HOME=" +
                                    Quote(dir + "/home") + " PATH=" +
                                    Quote(fakeBin + ":/usr/bin:/bin") + " OMBRELUX_TEST_XDG_OPEN=" +
                                    Quote(opener) + " " + environment + " /usr/bin/timeout -s KILL 30 " + asUser +
                                    " " + Quote(program) + " " + arguments + " </dev/null >" +
                                    Quote(outFile) + " 2>" + Quote(errFile);
        const int raw = std::system(command.c_str());
        ReportRun run{-1, test::ReadFile(outFile), test::ReadFile(errFile)};
        if (raw != -1 && WIFEXITED(raw))
            run.status = WEXITSTATUS(raw);
        return run;
    }

    // Games of yesterday: the real program judges as of the real clock.
    void TwoChildren()
    {
        const long long yesterday = static_cast<long long>(std::time(nullptr)) - 86400;
        test::WriteRecordDatabase(db, {{"Anna", yesterday, 7, 'x', 8, "answered", 3.0},
                                       {"Ben", yesterday, 56, ':', 7, "horse", -1}},
                                  {{"Anna", 4200}});
    }

    std::string dir;
    std::string db;
    std::string fakeBin;
    std::string opener; // the stand-in for xdg-open, once there is one
};

TEST_F(ReportCommand, HelpExplainsInGerman)
{
    for (const char* argument : {"--help", "-h"})
    {
        const ReportRun run = Run(argument);
        EXPECT_EQ(0, run.status) << run.err;
        EXPECT_EQ(CReportCommand::HELP, run.out);
        EXPECT_EQ("", run.err);
    }
    for (const char* option : {"--output DATEI", "--name NAME", "--database DATEI", "xdg-open", "lernstand.html"})
        EXPECT_NE(std::string::npos, std::string(CReportCommand::HELP).find(option)) << option;
}

TEST_F(ReportCommand, WrongArgumentsGiveStatusTwo)
{
    struct
    {
        const char* arguments;
        const char* message;
    } const cases[] = {
        {"--bogus", "Unbekannte Angabe: --bogus"},
        {"seite.html", "Unbekannte Angabe: seite.html"},
        {"--output", "Nach --output fehlt der Dateiname."},
        {"--name", "Nach --name fehlt der Name."},
        {"--database=", "Nach --database fehlt der Dateiname."},
    };
    for (const auto& c : cases)
    {
        const ReportRun run = Run(c.arguments);
        EXPECT_EQ(2, run.status) << c.arguments;
        EXPECT_EQ(std::string(c.message), run.err.substr(0, std::string(c.message).size()))
            << "for " << c.arguments << " expected \"" << c.message << "\", got: " << run.err;
        EXPECT_FALSE(test::FileExists(dir + "/home")) << "wrote something despite wrong arguments";
    }
}

TEST_F(ReportCommand, MissingOrBrokenDatabaseGivesStatusOneAndNoPage)
{
    test::WriteFile(dir + "/garbage.db", std::string(4096, 'x'));
    struct
    {
        std::string database;
        const char* message;
    } const cases[] = {
        {db, " gibt es nicht. Wurde Ombrelux auf diesem Rechner schon gespielt?\n"},
        {dir + "/garbage.db", " ist keine Datenbank von Ombrelux (keine SQLite-Datei).\n"},
    };
    for (const auto& c : cases)
    {
        const ReportRun run = Run("--database " + Quote(c.database) + " --output " + Quote(dir + "/page.html"));
        EXPECT_EQ(1, run.status) << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.database + c.message)) << "got: " << run.err;
        EXPECT_FALSE(test::FileExists(dir + "/page.html"));
    }
    EXPECT_FALSE(test::FileExists(db)) << "the report created the database";
}

TEST_F(ReportCommand, UnreadableDatabaseGivesStatusOne)
{
    // Root reads every file, so as root the program runs as the user nobody.
    std::string asUser;
    if (geteuid() == 0)
    {
        if (!test::FileExists("/usr/bin/setpriv"))
            GTEST_SKIP() << "running as root without setpriv (util-linux)";
        asUser = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups";
        ASSERT_EQ(0, chmod(dir.c_str(), 0755));
    }
    TwoChildren();
    ASSERT_EQ(0, chmod(db.c_str(), 0));
    const std::string page = dir + "/page.html";
    const ReportRun run =
        Run("--database " + Quote(db) + " --output " + Quote(page), "", asUser);
    EXPECT_EQ(1, run.status) << run.err;
    EXPECT_EQ("Die Datenbank " + db + " kann nicht gelesen werden: Permission denied\n", run.err);
    EXPECT_FALSE(test::FileExists(page));
    EXPECT_EQ(0, chmod(db.c_str(), 0644));
}

TEST_F(ReportCommand, OutputWritesThePageAndOpensNothing)
{
    TwoChildren();
    FakeXdgOpen(0);
    const std::string page = dir + "/Lernstand Anna & Ben.html";
    const ReportRun run = Run("--database " + Quote(db) + " --output " + Quote(page));
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("", run.err);
    EXPECT_EQ("Lernstand geschrieben: " + page + "\n", run.out);
    const std::string html = test::ReadFile(page);
    EXPECT_NE(std::string::npos, html.find("data-name=\"Anna\""));
    EXPECT_NE(std::string::npos, html.find("data-name=\"Ben\""));
    EXPECT_NE(std::string::npos, html.find("<li>4.200 Punkte</li>"));
    EXPECT_FALSE(test::FileExists(dir + "/opened.txt")) << "--output must not open a browser";
    EXPECT_FALSE(test::FileExists(dir + "/home")) << "--output must not touch the cache folder";

    // A folder that does not exist: status 1 and the reason.
    const ReportRun failed = Run("--database " + Quote(db) + " --output " + Quote(dir + "/nowhere/page.html"));
    EXPECT_EQ(1, failed.status);
    EXPECT_NE(std::string::npos, failed.err.find("Kann die Seite " + dir + "/nowhere/page.html nicht schreiben"))
        << failed.err;
}

TEST_F(ReportCommand, NameLimitsToOneChildSanitisedAsTheGameStoresIt)
{
    TwoChildren();
    const std::string page = dir + "/page.html";
    // Typed with characters the game drops from names.
    ReportRun run = Run("--database " + Quote(db) + " --output " + Quote(page) + " --name 'Ä-B.e!n'");
    EXPECT_EQ(0, run.status) << run.err;
    std::string html = test::ReadFile(page);
    EXPECT_NE(std::string::npos, html.find("data-name=\"Ben\""));
    EXPECT_EQ(std::string::npos, html.find("data-name=\"Anna\"")) << "--name Ben also showed Anna";

    run = Run("--database " + Quote(db) + " --output=" + Quote(page) + " --name=Dora");
    EXPECT_EQ(0, run.status) << run.err;
    html = test::ReadFile(page);
    EXPECT_NE(std::string::npos, html.find("Für „Dora“ ist noch kein Spiel aufgezeichnet.")) << html.size();
    EXPECT_EQ(std::string::npos, html.find("data-name="));
}

TEST_F(ReportCommand, OldDatabaseGivesThePageWithoutRecord)
{
    test::WriteScoresOnlyDatabase(db, {{"Anna", 100}});
    const std::string page = dir + "/page.html";
    const ReportRun run = Run("--database " + Quote(db) + " --output " + Quote(page));
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, test::ReadFile(page).find("Noch kein Lernstand"));
}

TEST_F(ReportCommand, WithoutOutputWritesIntoTheCacheAndOpensIt)
{
    TwoChildren();
    FakeXdgOpen(0);
    // XDG_CACHE_HOME two folders deep that do not exist yet.
    const std::string cache = dir + "/cache home/deeper";
    ReportRun run = Run("--database " + Quote(db), "XDG_CACHE_HOME=" + Quote(cache));
    const std::string page = cache + "/ombrelux/lernstand.html";
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, test::ReadFile(page).find("data-name=\"Anna\"")) << "no page at " << page;
    EXPECT_EQ(page + "\n", test::ReadFile(dir + "/opened.txt")) << "xdg-open should get exactly the page's path";

    // Without XDG_CACHE_HOME (or with a relative one): ~/.cache.
    std::remove((dir + "/opened.txt").c_str());
    run = Run("--database " + Quote(db), "XDG_CACHE_HOME=relative/cache");
    const std::string homePage = dir + "/home/.cache/ombrelux/lernstand.html";
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_TRUE(test::FileExists(homePage));
    EXPECT_EQ(homePage + "\n", test::ReadFile(dir + "/opened.txt"));
    EXPECT_FALSE(test::FileExists(dir + "/relative"));
}

TEST_F(ReportCommand, BrowserThatFailsOrIsMissingGivesStatusOneAndThePath)
{
    TwoChildren();
    FakeXdgOpen(3);
    const std::string cache = dir + "/cache";
    const std::string page = cache + "/ombrelux/lernstand.html";
    ReportRun run = Run("--database " + Quote(db), "XDG_CACHE_HOME=" + Quote(cache));
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos,
              run.err.find("xdg-open konnte die Seite nicht öffnen (Status 3). Die Seite liegt in " + page))
        << run.err;
    EXPECT_TRUE(test::FileExists(page));

    // No xdg-open where the program looks for it.
    opener = dir + "/nowhere/xdg-open";
    run = Run("--database " + Quote(db), "XDG_CACHE_HOME=" + Quote(cache));
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.err.find("Kann xdg-open nicht starten")) << run.err;
}

// The page in the cache folder is written beside the old one and renamed
// into place: a link put where the page goes is replaced, never followed,
// and a file by the name of the new page is never opened.
TEST_F(ReportCommand, CachePageReplacesALinkAndFollowsNone)
{
    struct Case
    {
        const char* what;
        bool pageIsLink;      // the page's place holds a link to another file
        bool temporaryIsLink; // so does the first name for the new page
    };
    const Case cases[] = {
        {"no page yet", false, false},
        {"a link in the page's place", true, false},
        {"a link by the new page's name", false, true},
    };
    for (const Case& c : cases)
    {
        const std::string folder = dir + "/case";
        test::RemoveTree(folder);
        ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
        const std::string page = folder + "/lernstand.html";
        const std::string other = folder + "/other.txt";
        test::WriteFile(other, "keep me");
        if (c.pageIsLink)
        {
            ASSERT_EQ(0, symlink(other.c_str(), page.c_str()));
        }
        if (c.temporaryIsLink)
        {
            ASSERT_EQ(0, symlink(other.c_str(), (page + ".neu-" + std::to_string(getpid()) + "-0").c_str()));
        }

        std::string error;
        EXPECT_TRUE(CReportCommand::ReplacePage(page, "<html>neu</html>", error)) << c.what << ": " << error;
        struct stat info;
        ASSERT_EQ(0, lstat(page.c_str(), &info)) << c.what;
        EXPECT_TRUE(S_ISREG(info.st_mode)) << c.what << ": expected a plain file in the page's place";
        EXPECT_EQ("<html>neu</html>", test::ReadFile(page)) << c.what;
        EXPECT_EQ("keep me", test::ReadFile(other)) << c.what << ": the link's target changed";
    }

    // A folder that cannot take the new page: the old page stays whole.
    const std::string page = dir + "/case/lernstand.html";
    ASSERT_EQ(0, chmod((dir + "/case").c_str(), 0555));
    std::string error;
    const bool written = CReportCommand::ReplacePage(page, "<html>neuer</html>", error);
    ASSERT_EQ(0, chmod((dir + "/case").c_str(), 0755));
    if (getuid() != 0)
    {
        EXPECT_FALSE(written);
        EXPECT_NE(std::string::npos, error.find("Kann die Seite " + page + " nicht schreiben")) << error;
        EXPECT_EQ("<html>neu</html>", test::ReadFile(page));
    }
}

TEST_F(ReportCommand, WithoutArgumentsReadsTheGamesOwnDatabase)
{
    // The game's database of this build; present when a game of the test
    // build has stored a score, absent otherwise. Either way the report must
    // read exactly that file.
    const std::string gameDatabase = std::string(OMBRELUX_DATA_DIR) + "/Kvimbo/score/scores.db";
    EXPECT_EQ(gameDatabase, CReportCommand::DefaultDatabase());
    FakeXdgOpen(0);
    const bool there = test::FileExists(gameDatabase);
    const ReportRun run = Run("", "XDG_CACHE_HOME=" + Quote(dir + "/cache"));
    if (there)
    {
        EXPECT_EQ(0, run.status) << run.err;
        EXPECT_EQ(dir + "/cache/ombrelux/lernstand.html\n", test::ReadFile(dir + "/opened.txt"));
    }
    else
    {
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("Die Datenbank " + gameDatabase +
                      " gibt es nicht. Wurde Ombrelux auf diesem Rechner schon gespielt?\n",
                  run.err);
        EXPECT_FALSE(test::FileExists(gameDatabase)) << "the report created the game's database";
    }
}

// The language: --sprache before the environment, an unknown one refused
// in German with the languages the report speaks, every message and the
// page in the language chosen, whatever locales the machine has.
TEST_F(ReportCommand, LanguageFromTheOptionOrTheEnvironment)
{
    TwoChildren();
    const std::string page = dir + "/page.html";
    const std::string languages = "Deutsch (de), Englisch (en), Türkisch (tr), Russisch (ru), Ukrainisch (uk), "
                                  "Polnisch (pl) und Arabisch (ar).";
    struct Case
    {
        const char* what;
        std::string arguments;
        std::string environment;
        int status;
        std::string out; // the start of standard output
        std::string err; // the start of standard error
        const char* lang; // of the page written, nullptr: none
    };
    const Case cases[] = {
        {"unknown code", "--sprache xx --output " + Quote(page), "", 2, "",
         "Unbekannte Sprache: xx. Der Lernstand spricht " + languages + "\n", nullptr},
        {"unknown code, Turkish environment", "--sprache=fr --output " + Quote(page), "LANG=tr_TR.UTF-8", 2, "",
         "Unbekannte Sprache: fr. Der Lernstand spricht " + languages + "\n", nullptr},
        {"code missing", "--sprache", "", 2, "", "Nach --sprache fehlt die Sprache.", nullptr},
        {"option", "--sprache tr --output " + Quote(page), "", 0, "Öğrenme durumu yazıldı: ", "", "tr"},
        {"environment without its locale", "--output " + Quote(page), "LANG=ru_RU.UTF-8", 0,
         "Отчёт об успехах записан: ", "", "ru"},
        {"option before environment", "--output=" + Quote(page) + " --sprache=PL", "LANG=de_DE.UTF-8 LANGUAGE=uk", 0,
         "Zapisano postępy: ", "", "pl"},
        {"German asked for", "--sprache de --output " + Quote(page), "LANGUAGE=ar LANG=ar_SY.UTF-8", 0,
         "Lernstand geschrieben: ", "", "de"},
        {"a wrong option in the language asked for", "--sprache ar --bogus", "", 2, "",
         "خيار غير معروف: --bogus", nullptr},
        {"help", "--sprache en --help", "", 0, "Usage: ombrelux-report [--output FILE]", "", nullptr},
    };
    for (const Case& c : cases)
    {
        std::remove(page.c_str());
        const ReportRun run = Run("--database " + Quote(db) + " " + c.arguments, c.environment);
        EXPECT_EQ(c.status, run.status) << c.what << ": " << run.err;
        EXPECT_EQ(c.out, run.out.substr(0, c.out.size())) << c.what;
        EXPECT_EQ(c.err, run.err.substr(0, c.err.size())) << c.what;
        if (c.lang == nullptr)
        {
            EXPECT_FALSE(test::FileExists(page)) << c.what;
            continue;
        }
        EXPECT_NE(std::string::npos, test::ReadFile(page).find(std::string("<html lang=\"") + c.lang + "\""))
            << c.what;
    }
}

TEST_F(ReportCommand, TableHeaderInTheLanguageStatesAsKeys)
{
    TwoChildren();
    const std::string table = dir + "/klasse.csv";
    const ReportRun run = Run("--database " + Quote(db) + " --csv " + Quote(table) + " --sprache ru");
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("Таблица записана: " + table + "\n", run.out);
    EXPECT_EQ("имя,пример,состояние,яблоки,сбито,пропущено,последние секунды\r\n"
              "\"Anna\",7x8,learning,1,1,0,3.0\r\n"
              "\"Ben\",56:7,practice,1,0,1,\r\n",
              test::ReadFile(table));
    // German as it always was.
    ASSERT_EQ(0, Run("--database " + Quote(db) + " --csv " + Quote(table)).status);
    EXPECT_EQ(0u, test::ReadFile(table).find("name,task,state,apples,struck,missed,latest seconds\r\n"));
}

TEST_F(ReportCommand, WorksheetsForTheClassOrOneChild)
{
    TwoChildren();
    const std::string sheets = dir + "/blaetter.html";
    const std::string page = dir + "/page.html";
    ReportRun run = Run("--database " + Quote(db) + " --arbeitsblaetter " + Quote(sheets));
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("Arbeitsblätter geschrieben: " + sheets + "\n", run.out);
    std::string html = test::ReadFile(sheets);
    EXPECT_EQ(2u, test::Count(html, "<section class=\"sheet\""));
    EXPECT_NE(std::string::npos, html.find("<section class=\"sheet\" data-name=\"Anna\">"));
    EXPECT_NE(std::string::npos, html.find("<section class=\"key\">"));
    EXPECT_FALSE(test::FileExists(dir + "/home")) << "the worksheets alone: no page in the cache folder";
    EXPECT_FALSE(test::FileExists(dir + "/opened.txt"));

    // One child who never played, with the answers beside the tasks, and the page too.
    run = Run("--database " + Quote(db) + " --arbeitsblaetter=" + Quote(sheets) + " --name Dora --loesungen --output " +
              Quote(page));
    EXPECT_EQ(0, run.status) << run.err;
    html = test::ReadFile(sheets);
    EXPECT_EQ(1u, test::Count(html, "<section class=\"sheet\""));
    EXPECT_NE(std::string::npos, html.find("Name: <b>Dora</b>"));
    EXPECT_EQ(20u, test::Count(html, "<span class=\"answer\">"));
    EXPECT_EQ(std::string::npos, html.find("<section class=\"key\">"));
    EXPECT_NE(std::string::npos, test::ReadFile(page).find("Für „Dora“ ist noch kein Spiel aufgezeichnet."));

    // The answers need worksheets; a file that cannot be written is said.
    run = Run("--database " + Quote(db) + " --loesungen --output " + Quote(page));
    EXPECT_EQ(2, run.status);
    EXPECT_EQ("--loesungen gehört zu --arbeitsblaetter DATEI.\n", run.err);
    run = Run("--database " + Quote(db) + " --arbeitsblaetter " + Quote(dir + "/nowhere/blaetter.html"));
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.err.find("Kann die Seite " + dir + "/nowhere/blaetter.html nicht schreiben"))
        << run.err;
}

// The browser starts in the desktop's own language, whatever the page's.
TEST_F(ReportCommand, BrowserKeepsTheDesktopsLanguage)
{
    TwoChildren();
    FakeXdgOpen(0);
    const std::string cache = "XDG_CACHE_HOME=" + Quote(dir + "/cache");
    struct
    {
        std::string environment;
        const char* seen;
    } const cases[] = {
        {cache + " LANG=de_DE.UTF-8 LANGUAGE=fr:de", "fr:de\n"},
        {cache, "unset\n"},
    };
    for (const auto& c : cases)
    {
        const ReportRun run = Run("--database " + Quote(db) + " --sprache uk", c.environment);
        EXPECT_EQ(0, run.status) << run.err;
        EXPECT_EQ(c.seen, test::ReadFile(dir + "/language.txt")) << c.environment;
    }
}

} // namespace
