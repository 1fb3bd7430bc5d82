// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

// The command ombrelux-verwalten: what a school or a family needs to keep
// the data-protection duties for the names Ombrelux stores. It works on
// this machine's scores.db and, with the teacher's login (the libpq service
// ombrelux-lehrer), on the class server:
//   auskunft NAME --output ORDNER  a child's access copy (CAccessCopy)
//   loeschen NAME                  deletes the child: first on the class
//                                  server (the other machines' class
//                                  services follow its deletion record),
//                                  then here; each place in one transaction
//   klasse-loeschen                deletes the whole class on the server
//   aufbewahrung                   deletes what the retention period lets go
// Names are cleaned as the game cleans them before they are looked for. A
// deletion asks for confirmation unless --ja is given. Run is the whole
// program; the subcommands are public for the tests.
class CAdminCommand
{
public:
    enum
    {
        STATUS_OK = 0,
        STATUS_FAILED = 1, // a file, the server, an unknown name, or no confirmation
        STATUS_USAGE = 2   // wrong arguments
    };

    enum Command
    {
        NONE,
        ACCESS,
        DELETE_CHILD,
        DELETE_CLASS,
        RETENTION
    };

    struct Options
    {
        Command command = NONE;
        bool help = false;
        std::string name;      // cleaned as the game stores names
        std::string typedName; // as given
        std::string output;   // auskunft: the folder
        std::string database; // empty: the game's own scores.db
        std::string settings; // empty: /etc/ombrelux/aufbewahrung.conf
        bool yes = false;     // --ja: no question
        bool local = false;   // this machine's file only, never the class server
    };

    // False with a German sentence in error for arguments that make no
    // command.
    static bool ParseArguments(int argc, const char* const* argv, Options& options, std::string& error);

    // The whole program: what it did goes to out, errors to err, the
    // confirmation is read from in.
    static int Run(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err);

    static int Access(const Options& options, std::ostream& out, std::ostream& err);
    static int DeleteChild(const Options& options, std::istream& in, std::ostream& out, std::ostream& err);
    static int DeleteClass(const Options& options, std::istream& in, std::ostream& out, std::ostream& err);
    static int Retention(const Options& options, std::ostream& out, std::ostream& err);

    // The help, in German.
    static const char* const HELP;
    // The teacher's service on the class server.
    inline static std::string conninfo = "service=ombrelux-lehrer";
    // Tests only: runs right before the local deletion commits (a test ends
    // the process there, after the server's deletion).
    inline static std::function<void()> beforeLocalCommit;
};
