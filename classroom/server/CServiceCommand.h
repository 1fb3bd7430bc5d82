// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// The command ombrelux-klassendienst: its options, the checks of its
// configuration file (no player may read the credentials in it), and the
// class service's rounds until systemd stops it. Run is the whole program.
class CServiceCommand
{
public:
    enum
    {
        STATUS_OK = 0,
        STATUS_FAILED = 1, // configuration, state or class server not usable
        STATUS_USAGE = 2   // wrong arguments
    };

    struct Options
    {
        bool help = false;
        bool once = false;  // one round, then end
        bool check = false; // connect and register only
        std::string config = "/etc/ombrelux/klassendienst.conf";
        std::string state;    // empty: $STATE_DIRECTORY, else the built-in folder
        std::string socket;   // empty: the socket systemd hands over
        int pollMs = 1000;
    };

    static bool ParseArguments(int argc, const char* const* argv, Options& options, std::string& error);

    // False with a German sentence when the file is missing, no plain file,
    // or others than the service's own group may read it.
    static bool CheckConfig(const std::string& path, std::string& error);

    static int Run(int argc, const char* const* argv);

    static const char* const HELP;
    // The state folder the package makes (systemd-tmpfiles, and systemd's
    // StateDirectory=) when none is named.
    static const char* const STATE_FOLDER;
};
