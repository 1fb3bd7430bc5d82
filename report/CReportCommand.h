// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "report/ChildRecord.h"

// The command ombrelux-report: reads the game's database, writes the
// Lernstand page and, without --output, opens it in the desktop's browser;
// on request also the table for a spreadsheet and worksheets to print, in
// German or one of the parents' languages (CReportLanguage).
// In a school with a class server it reads the whole class from the server
// plus this machine's games not sent yet; --local keeps to this machine.
// Its steps are public so the tests and the benchmark run the same code as
// the program; Run is the whole program and the only step that prints.
class CReportCommand
{
public:
    enum
    {
        STATUS_OK = 0,
        STATUS_FAILED = 1, // the database, the page file or the browser failed
        STATUS_USAGE = 2   // wrong arguments
    };

    struct Options
    {
        bool help = false;
        std::string output;   // empty: the cache folder, then open it
        std::string name;     // sanitised as the game stores names; empty: everyone
        std::string database; // empty: the game's own database
        std::string csv;      // not empty: also write the table for a spreadsheet
        bool local = false;   // this machine's file only, never the class server
        std::string language;   // --sprache: empty for the environment's
        std::string worksheets; // not empty: also write the worksheets
        bool answers = false;   // the worksheets with the answers beside each task
    };

    // False with a sentence in error for an unknown or incomplete argument.
    static bool ParseArguments(int argc, const char* const* argv, Options& options, std::string& error);

    // The language the program speaks: --sprache CODE (the last one given),
    // or the environment's. False with a German sentence naming the
    // languages for a code the report does not speak.
    static bool SelectLanguage(int argc, const char* const* argv, std::string& error, std::string& warning);

    // The database the game itself uses, below the machine-wide data folder.
    static std::string DefaultDatabase();

    // Reads database and makes the page (the record of name only, when not
    // empty). STATUS_FAILED with a German sentence in error when the
    // database cannot be read or the page does not fit in memory; a
    // database without any record gives a page that says so.
    static int MakePage(const std::string& database, const std::string& name, std::time_t now, std::string& html,
                        std::string& error);

    // Reads the record of database (name's only, when not empty) into
    // children, with their best scores and every fact judged at now. With useClass the whole class comes
    // from the class server plus the file's unsent games; a server that
    // cannot be asked leaves classError set and gives the file's record.
    // STATUS_FAILED with a German sentence in error when the file cannot be
    // read (with the class: only when the server cannot be asked either; a
    // teacher's machine where nobody played has no file).
    // Children beyond what one page holds are counted in childrenLeftOut.
    static int ReadChildren(const std::string& database, const std::string& name, bool useClass, std::time_t now,
                            std::vector<ChildRecord>& children, std::size_t& childrenLeftOut, std::string& error,
                            std::string& classError);

    // The page of children (an empty record's page when there are none),
    // with a line on the children left out.
    static std::string BuildPage(const std::string& database, const std::string& name, std::time_t now,
                                 const std::vector<ChildRecord>& children, std::size_t childrenLeftOut = 0);

    // One row per child and fact that came on an apple: name, task (7x8,
    // 56:7), state (practice, learning, mastered, due), apples, struck,
    // missed, seconds of the latest struck apple; UTF-8 with a header line
    // in the chosen language.
    static std::string BuildCsv(const std::vector<ChildRecord>& children);

    // The worksheets of children (of name alone when not empty: a child
    // with no record gets a sheet from the easy tables, as does a page
    // without any child), dated now.
    static std::string BuildWorksheets(const std::vector<ChildRecord>& children, const std::string& name,
                                       std::time_t now, bool answersBeside);

    // Writes html to path, replacing it. False with a German sentence in error.
    static bool WritePage(const std::string& path, const std::string& html, std::string& error);

    // Writes html into a new file beside path (opened without following a
    // link, never an existing file) and renames it to path once it is
    // complete: the page in the cache folder is either the old one or the
    // new one, and a link put in its place is replaced, not followed.
    static bool ReplacePage(const std::string& path, const std::string& html, std::string& error);

    // The page's place in the user's cache folder: $XDG_CACHE_HOME (or
    // ~/.cache) /ombrelux/lernstand.html; makes the folders that are missing.
    static bool CachePath(std::string& path, std::string& error);

    // Starts xdgOpen with path (no shell, no search of PATH) and waits for it.
    static bool OpenInBrowser(const std::string& path, std::string& error);

    // The whole program: status STATUS_OK, STATUS_FAILED or STATUS_USAGE.
    static int Run(int argc, const char* const* argv);

    // The help in German; --help shows it in the chosen language.
    static const char* const HELP;
    // The browser starter: /usr/bin/xdg-open (the tests' own build of the
    // program points it at a stand-in).
    inline static const char* xdgOpen = "/usr/bin/xdg-open";
};
