// SPDX-License-Identifier: GPL-3.0-or-later
#include "classroom/CPgServiceFile.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#ifndef OMBRELUX_PG_SYSCONFDIR
// Finds a service by reading libpq's service files as plain text, the user's before the system's.
// This folder stands in when PGSYSCONFDIR is unset, and a build may define another.
#define OMBRELUX_PG_SYSCONFDIR "/etc/postgresql-common"
#endif

const char* const CPgServiceFile::TEACHER = "ombrelux-lehrer";

// The blanks include \r, so a file with Windows line ends matches too.
static std::string Trim(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The whole trimmed line must match: "[ombrelux-lehrer]" is no hit for "ombrelux". A file that
// can't be opened counts as having no section.
bool CPgServiceFile::FileHasSection(const std::string& file, const std::string& name)
{
    std::ifstream in(file);
    if (!in)
        return false;
    std::string line;
    const std::string wanted = "[" + name + "]";
    while (std::getline(in, line))
        if (Trim(line) == wanted)
            return true;
    return false;
}

std::string CPgServiceFile::UserFile()
{
    const char* named = std::getenv("PGSERVICEFILE");
    // Once set, the variable decides alone, even if its file doesn't exist.
    if (named != nullptr)
        return named;
    // libpq takes the home folder from the password database, not $HOME.
    const passwd* user = getpwuid(geteuid());
    if (user == nullptr || user->pw_dir == nullptr)
        return "";
    return std::string(user->pw_dir) + "/.pg_service.conf";
}

std::string CPgServiceFile::SystemFile()
{
    const char* folder = std::getenv("PGSYSCONFDIR");
    return std::string(folder != nullptr ? folder : OMBRELUX_PG_SYSCONFDIR) + "/pg_service.conf";
}

bool CPgServiceFile::Configured(const std::string& name)
{
    const std::string user = UserFile();
    // Without a user file, the system file is still searched.
    if (!user.empty() && FileHasSection(user, name))
        return true;
    return FileHasSection(SystemFile(), name);
}
