// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// Finds out whether the school's admin configured the class server on this
// machine, without any connection: the libpq service "ombrelux" is looked
// for where libpq itself looks, in this order: the file named by
// PGSERVICEFILE, else ~/.pg_service.conf; then pg_service.conf in
// PGSYSCONFDIR, else in the folder libpq was built with (on Debian
// /etc/postgresql-common). Without the service the game and the report stay
// what they are on a machine at home.
class CClassService
{
public:
    // The service name the admin writes as [ombrelux].
    static const char* const NAME;

    // True when a service file that libpq would read holds the section.
    static bool Configured();

    // True when file (a pg_service.conf) holds a section named name.
    static bool FileHasSection(const std::string& file, const std::string& name);

    // The file and folder libpq reads, from the environment as it is now.
    static std::string UserFile();
    static std::string SystemFile();
};
